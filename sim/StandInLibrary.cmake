# trelvin_stand_in_library(<target> <output name> <source> <omit define> [<entry point>])
# One build of a stand-in vendor library: a shared library on the virtual bus
# that exports only its own entry points. With <entry point> the build leaves
# that one out (the source tests <omit define>_<entry point>), for tests that
# show what an adapter does when a function is missing.
function(trelvin_stand_in_library target output source omit_define)
  add_library(${target} SHARED ${source})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE trelvin_vbus)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
  # No STB_GNU_UNIQUE symbols (std::make_shared makes one): they pin a library
  # in memory, and Close must be able to release it as a vendor library is.
  target_compile_options(${target} PRIVATE -fno-gnu-unique)
  if(ARGC GREATER 4)
    target_compile_definitions(${target} PRIVATE ${omit_define}_${ARGV4})
  endif()
endfunction()
