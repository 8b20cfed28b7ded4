#pragma once

#include <sys/types.h>

#include <string>

namespace trelvin::drive {

// A private Xvfb server for one test, benchmark or headless run: started on
// the first free display number (Xvfb chooses it), stopped with the object.
class XvfbServer {
public:
    // Starts "Xvfb -displayfd ... -screen 0 <screen>"; check Running().
    explicit XvfbServer(const std::string& screen = "1920x1200x24");
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Running() const { return pid_ > 0 && !display_.empty(); }
    // ":N"
    const std::string& Display() const { return display_; }
    const std::string& Error() const { return error_; }

    // True when an Xvfb program can be found on PATH.
    static bool Available();

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};

}  // namespace trelvin::drive
