// The application object: command line, adapter choice and ownership,
// restart after a driver update, exit codes, the settings key table.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/ProgramRestart.h"
#include "app/SensorTestApp.h"
#include "can/LibraryLoader.h"
#include "can/SystecAdapter.h"
#include "common/MessageCatalogue.h"
#include "common/SettingsKeys.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/fakes/FakeAdapter.h"
#include "tests/ui/fakes/FakeServices.h"
#include "tests/ui/fakes/MemorySettings.h"

namespace trelvin {
namespace {

using test::FakeAdapter;
using test::JournalMessageService;
using test::MemorySettings;

// ---- Command line ------------------------------------------------------------

struct LayoutCase {
    const char* name;
    std::string commandLine;
    int layout;
};

class LayoutRule : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutRule, ChoosesTheLayout) {
    // The cases below expect display-only wherever a slash is directly followed by d or D, in
    // either case and anywhere in the string (so "--x/dummy" and "/data/report.txt" match), and
    // standard for "-D", a bare "D", "/ D" and "/X".
    EXPECT_EQ(SensorTestApp::ChooseLayout(GetParam().commandLine), GetParam().layout);
}

// The name lambda turns each case's name into the test-name suffix, so every name must be unique
// and contain only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, LayoutRule,
    testing::Values(LayoutCase{"Empty", "", kLayoutStandard},
                    LayoutCase{"Blank", " ", kLayoutStandard},
                    LayoutCase{"UpperSlashD", "/D", kLayoutDisplayOnly},
                    LayoutCase{"LowerSlashD", "/d", kLayoutDisplayOnly},
                    LayoutCase{"InsideLongerArgument", "--x/dummy", kLayoutDisplayOnly},
                    LayoutCase{"PathArgument", "/data/report.txt", kLayoutDisplayOnly},
                    LayoutCase{"AfterOtherArguments", "-v /D", kLayoutDisplayOnly},
                    LayoutCase{"DashD", "-D", kLayoutStandard},
                    LayoutCase{"BareD", "D", kLayoutStandard},
                    LayoutCase{"SlashThenBlank", "/ D", kLayoutStandard},
                    LayoutCase{"OtherSlashOption", "/X", kLayoutStandard}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// CommandLineOf drops argv[0] and joins the remaining arguments with single blanks; with only the
// program's path the result is empty, and that gives the standard layout.
TEST(CommandLine, IsTheArgumentsAfterTheProgramName) {
    // The program's own path never counts, even when it holds "/d".
    const char* onlyProgram[] = {"/home/dave/bin/Trelvin"};
    EXPECT_EQ(SensorTestApp::CommandLineOf(1, onlyProgram), "");
    EXPECT_EQ(SensorTestApp::ChooseLayout(SensorTestApp::CommandLineOf(1, onlyProgram)), kLayoutStandard);

    // "/opt/d/Trelvin" contains "/d", but as argv[0] it is dropped; the result "a /d" chooses
    // display-only because of the third argument.
    const char* withArguments[] = {"/opt/d/Trelvin", "a", "/d"};
    EXPECT_EQ(SensorTestApp::CommandLineOf(3, withArguments), "a /d");
    // Arguments are joined with a blank: "/" and "D" apart never make "/D".
    EXPECT_EQ(SensorTestApp::CommandLineOf(std::vector<std::string>{"/", "D"}), "/ D");
    // {"/", "D"} joins to "/ D", where the blank separates the slash from the D, so the layout
    // stays standard.
    EXPECT_EQ(SensorTestApp::ChooseLayout(SensorTestApp::CommandLineOf(std::vector<std::string>{"/", "D"})),
              kLayoutStandard);
}

// ---- Start-up and shut-down --------------------------------------------------

// Runs the application with fakes and records what happened.
struct AppRun {
    MemorySettings settings;
    JournalMessageService messages;
    // Every createAdapter call appends here, including calls for unknown kinds that return
    // nullptr, so a test can check that exactly one adapter was asked for.
    std::vector<int> kindsAsked;
    std::vector<std::string> interfacesAsked;
    // Observer only: once the app deletes the adapter this pointer dangles, so tests read
    // madeDeleted instead of dereferencing it.
    FakeAdapter* made = nullptr;  // the adapter handed out (owned by the app)
    // Set through the FakeAdapter's deleted pointer when the adapter is destroyed, so it stays
    // readable after the app has freed the object.
    bool madeDeleted = false;
    int makeKindAnswer = -1;      // GetKind of the adapter made; -1: the kind asked for
    // Copied into each FakeAdapter made; tests set 0 to make Open fail.
    int openResult = 1;
    bool driverUpdated = false;
    bool restartedBefore = false;
    bool windowResult = true;
    int windowRuns = 0;
    // Non-null sentinel that is never dereferenced; it lets a test tell runWindow receiving
    // nullptr apart from runWindow never being called.
    CanAdapter* windowAdapter = reinterpret_cast<CanAdapter*>(1);
    int windowLayout = 0;
    bool adapterOpenWhileWindowRan = false;

    // The hooks capture this, so the AppRun must outlive the app that uses them; Run keeps both in
    // the same scope.
    SensorTestApp::Hooks Hooks() {
        SensorTestApp::Hooks hooks;
        hooks.createAdapter = [this](int kind, const AdapterOptions& options) -> std::unique_ptr<CanAdapter> {
            kindsAsked.push_back(kind);
            interfacesAsked.push_back(options.socketCanInterface);
            // Kinds outside 0..3 give no adapter, matching what the app's own factory does for
            // kind 7 in RealFactoryMakesNoAdapterForAnUnknownKind.
            if (kind < 0 || kind > 3) return nullptr;
            // makeKindAnswer lets the adapter report a different kind from the one asked for; -1
            // means it echoes the kind requested.
            auto adapter = std::make_unique<FakeAdapter>(makeKindAnswer < 0 ? kind : makeKindAnswer);
            adapter->openResult = openResult;
            adapter->deleted = &madeDeleted;
            // The box is shown through the adapter's own Messages();
            // StartUp.AdapterBoxesGoThroughTheProgramsMessageService expects it to land in this
            // run's journal.
            adapter->onOpen = [](FakeAdapter& a) {
                a.Messages().Show("adapter says", "Trelvin", MessageIcon::Warning, MessageButtons::Ok);
            };
            // The raw pointer is taken before the unique_ptr is returned, because ownership then
            // moves into the app.
            made = adapter.get();
            return adapter;
        };
        hooks.driverUpdated = [this](CanAdapter&) { return driverUpdated; };
        hooks.restartedBefore = restartedBefore;
        hooks.runWindow = [this](CanAdapter* adapter, int layout) {
            ++windowRuns;
            windowAdapter = adapter;
            windowLayout = layout;
            // True only if an adapter exists, has not been deleted and has not been closed yet,
            // which shows that the app keeps the adapter open for the whole window run and closes
            // it afterwards.
            adapterOpenWhileWindowRan = made != nullptr && !madeDeleted && made->closes == 0;
            return windowResult;
        };
        return hooks;
    }

    // Each call builds a fresh SensorTestApp. The restart flag and the adapter kind are copied out
    // before the app is destroyed at the end of this scope. A false frameworkReady exercises the
    // start-up failure path.
    int Run(const std::string& commandLine = "", bool frameworkReady = true) {
        SensorTestApp app(settings, messages, Hooks());
        const int code = app.Run(commandLine, frameworkReady);
        restartRequested = app.RestartRequested();
        kindAtExit = app.GetAdapterKind();
        return code;
    }
    bool restartRequested = false;
    // -99 is a sentinel showing that Run has not yet stored a kind.
    int kindAtExit = -99;
};

struct KindCase {
    const char* name;
    const char* interfaceValue;  // nullptr: no "CANSetup" section at all
    // The kind expected at the single createAdapter call, which can differ from interfaceValue
    // when that value is missing or not a number.
    int kindAsked;
    bool adapterMade;
};

class AdapterChoice : public testing::TestWithParam<KindCase> {};

TEST_P(AdapterChoice, CreatesTheAdapterOfTheStoredKind) {
    const KindCase& c = GetParam();
    AppRun run;
    // With a null interfaceValue the section is left out entirely, so the app must fall back to
    // its default.
    if (c.interfaceValue) run.settings.Set("CANSetup", "Interface", c.interfaceValue);
    EXPECT_EQ(run.Run(), kExitNormal);
    EXPECT_EQ(run.kindsAsked, std::vector<int>{c.kindAsked});
    EXPECT_EQ(run.windowRuns, 1);
    if (c.adapterMade) {
        ASSERT_NE(run.made, nullptr);
        EXPECT_EQ(run.windowAdapter, run.made);
        EXPECT_TRUE(run.adapterOpenWhileWindowRan);
        EXPECT_TRUE(run.madeDeleted);  // deleted at exit
    } else {
        EXPECT_EQ(run.windowAdapter, nullptr);
    }
    // The kind is only read; nothing is written back.
    EXPECT_TRUE(run.settings.writes.empty());
}

// A missing section and the non-numeric "peak" both fall back to kAdapterPeak. "7" and "-1" are
// passed unchanged to the factory, which returns nullptr, and the window then runs without an
// adapter.
INSTANTIATE_TEST_SUITE_P(
    Interface, AdapterChoice,
    testing::Values(KindCase{"NoCanSetupSection", nullptr, kAdapterPeak, true},
                    KindCase{"Systec", "0", kAdapterSystec, true}, KindCase{"Peak", "1", kAdapterPeak, true},
                    KindCase{"NiCan", "2", kAdapterNiCan, true},
                    KindCase{"SocketCan", "3", kAdapterSocketCan, true},
                    KindCase{"Seven", "7", 7, false}, KindCase{"Negative", "-1", -1, false},
                    KindCase{"Garbage", "peak", kAdapterPeak, true}),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// createAdapter is left unset, so the app uses its own factory; runWindow is the only hook
// supplied.
TEST(AdapterChoice, RealFactoryMakesNoAdapterForAnUnknownKind) {
    MemorySettings settings;
    settings.Set("CANSetup", "Interface", "7");
    JournalMessageService messages;
    // The sentinel starts non-null so that the later check for nullptr proves that runWindow
    // actually received a null adapter.
    CanAdapter* seen = reinterpret_cast<CanAdapter*>(1);
    SensorTestApp::Hooks hooks;
    hooks.runWindow = [&](CanAdapter* adapter, int) {
        seen = adapter;
        return true;
    };
    SensorTestApp app(settings, messages, hooks);
    EXPECT_EQ(app.Run(""), kExitNormal);
    EXPECT_EQ(seen, nullptr);
    // With no adapter to ask, the kind read from the settings (7) is kept; compare ShutDown below,
    // where the adapter's own answer replaces it.
    EXPECT_EQ(app.GetAdapterKind(), 7);
}

// Without a SocketCanInterface key, the AdapterOptions carry the table default "can0"; a stored
// value is passed through unchanged.
TEST(AdapterChoice, SocketCanInterfaceComesFromTheSettings) {
    AppRun run;
    run.settings.Set("CANSetup", "Interface", "3");
    run.Run();
    AppRun configured;
    configured.settings.Set("CANSetup", "Interface", "3");
    configured.settings.Set("CANSetup", "SocketCanInterface", "vcan5");
    configured.Run();
    EXPECT_EQ(run.interfacesAsked, std::vector<std::string>{"can0"});
    EXPECT_EQ(configured.interfacesAsked, std::vector<std::string>{"vcan5"});
}

TEST(StartUp, CommandLineChoosesTheWindowLayout) {
    AppRun standard, displayOnly;
    standard.Run("-D");
    displayOnly.Run("x/d");
    EXPECT_EQ(standard.windowLayout, kLayoutStandard);
    EXPECT_EQ(displayOnly.windowLayout, kLayoutDisplayOnly);
}

TEST(StartUp, AdapterBoxesGoThroughTheProgramsMessageService) {
    AppRun run;
    run.Run();
    EXPECT_EQ(run.messages.Texts(), std::vector<std::string>{"adapter says"});
}

// Open returns 0, so the app deletes the adapter itself and runs the window with nullptr. No
// restart follows because the driverUpdated hook still answers false.
TEST(StartUp, FailedOpenLeavesTheProcessWithoutAnAdapter) {
    AppRun run;
    run.openResult = 0;
    EXPECT_EQ(run.Run(), kExitNormal);
    EXPECT_EQ(run.windowRuns, 1);
    EXPECT_EQ(run.windowAdapter, nullptr);
    EXPECT_TRUE(run.madeDeleted);  // the failed object was not handed on
    EXPECT_FALSE(run.restartRequested);
}

// With the framework not ready, Run returns before any adapter is created or any window is run.
TEST(StartUp, FrameworkFailureRunsNothingAndFails) {
    AppRun run;
    EXPECT_EQ(run.Run("", false), kExitStartupFailed);
    EXPECT_TRUE(run.kindsAsked.empty());
    EXPECT_EQ(run.windowRuns, 0);
}

// A failing window still goes through adapter clean-up, so the adapter is deleted on the failure
// exit as well.
TEST(StartUp, WindowThatCannotRunFailsStartUpAndStillDeletesTheAdapter) {
    AppRun run;
    run.windowResult = false;
    EXPECT_EQ(run.Run(), kExitStartupFailed);
    EXPECT_EQ(run.windowRuns, 1);
    EXPECT_TRUE(run.madeDeleted);
}

// Without a runWindow hook, start-up fails even though a createAdapter hook is supplied.
TEST(StartUp, NoWindowRunnerFailsStartUp) {
    MemorySettings settings;
    JournalMessageService messages;
    SensorTestApp::Hooks hooks;
    hooks.createAdapter = [](int, const AdapterOptions&) { return std::unique_ptr<CanAdapter>(); };
    SensorTestApp app(settings, messages, hooks);
    EXPECT_EQ(app.Run(""), kExitStartupFailed);
}

TEST(ShutDown, AdapterKindBecomesTheAdaptersOwnAnswerAndTheAdapterIsClosedAndDeleted) {
    AppRun run;
    // The kind reported at exit comes from the adapter's GetKind, not from the settings.
    run.makeKindAnswer = kAdapterNiCan;  // asked for PEAK (default), the adapter says NI-CAN
    EXPECT_EQ(run.Run(), kExitNormal);
    EXPECT_EQ(run.kindAtExit, kAdapterNiCan);
    EXPECT_TRUE(run.madeDeleted);
    // The kind learned from the adapter is not written back to the profile.
    EXPECT_FALSE(run.settings.Has("CANSetup", "Interface"));
}

TEST(ShutDown, ExitCodeIsZeroAfterANormalClose) {
    // With an adapter, without one, and after a failed Open alike.
    for (const char* kind : {"1", "7"}) {
        AppRun run;
        run.settings.Set("CANSetup", "Interface", kind);
        EXPECT_EQ(run.Run(), kExitNormal) << kind;
    }
    AppRun failedOpen;
    failedOpen.openResult = 0;
    EXPECT_EQ(failedOpen.Run(), kExitNormal);
}

// ---- Restart after the Systec driver update ------------------------------------

TEST(DriverUpdate, RestartsInsteadOfShowingTheWindow) {
    // A restart needs both a failed Open and a true answer from the driverUpdated hook. The window
    // is then skipped and the exit code stays normal.
    AppRun run;
    run.settings.Set("CANSetup", "Interface", "0");
    run.openResult = 0;
    run.driverUpdated = true;
    EXPECT_EQ(run.Run(), kExitNormal);
    EXPECT_TRUE(run.restartRequested);
    EXPECT_EQ(run.windowRuns, 0);
    EXPECT_TRUE(run.madeDeleted);  // the old driver is released before the new copy starts
}

TEST(DriverUpdate, RestartedCopyDoesNotRestartAgain) {
    AppRun run;
    run.settings.Set("CANSetup", "Interface", "0");
    run.openResult = 0;
    run.driverUpdated = true;
    // restartedBefore stops a restart loop: the second copy runs the window without an adapter
    // instead of restarting again.
    run.restartedBefore = true;
    EXPECT_EQ(run.Run(), kExitNormal);
    EXPECT_FALSE(run.restartRequested);
    EXPECT_EQ(run.windowRuns, 1);
    EXPECT_EQ(run.windowAdapter, nullptr);
}

TEST(DriverUpdate, OtherOpenFailuresDoNotRestart) {
    AppRun run;
    run.settings.Set("CANSetup", "Interface", "0");
    run.openResult = 0;
    EXPECT_EQ(run.Run(), kExitNormal);
    EXPECT_FALSE(run.restartRequested);
    EXPECT_EQ(run.windowRuns, 1);
}

// driverUpdated is left unset, so the app's default check decides whether a driver update
// happened.
TEST(DriverUpdate, DefaultCheckAsksOnlyASystecAdapter) {
    // A PEAK adapter whose Open fails is never taken for a driver update.
    MemorySettings settings;
    settings.Set("CANSetup", "Interface", "1");
    JournalMessageService messages;
    SensorTestApp::Hooks hooks;
    hooks.createAdapter = [](int kind, const AdapterOptions&) -> std::unique_ptr<CanAdapter> {
        auto adapter = std::make_unique<FakeAdapter>(kind);
        adapter->openResult = 0;
        return adapter;
    };
    int runs = 0;
    // The runner counts its calls and always returns true.
    hooks.runWindow = [&](CanAdapter*, int) { return ++runs > 0; };
    SensorTestApp app(settings, messages, hooks);
    EXPECT_EQ(app.Run(""), kExitNormal);
    EXPECT_FALSE(app.RestartRequested());
    EXPECT_EQ(runs, 1);
}

TEST(DriverUpdate, OutdatedSystecDriverIsReplacedAndTheProgramRestarts) {
    // The Systec stand-in reporting an old driver, with the newer copy
    // delivered beside the program.
    test::ScopedBus bus;
    test::TempDir program;
    // The environment variable makes the library in the test folder report an older driver
    // version.
    test::ScopedEnv oldDriver("TRELVIN_USBCAN_VERSION", "0x030A");
    // The library and its driver copy are copied from the test executable's folder into the temp
    // folder; the ASSERT stops the test if either file is missing there.
    for (const char* name : {SystecAdapter::kLibraryName, SystecAdapter::kDriverCopyName}) {
        const std::string bytes = test::ReadFile(ExecutableFolder() + "/" + name);
        ASSERT_FALSE(bytes.empty()) << name;
        test::WriteFile(program.File(name), bytes);
    }
    MemorySettings settings;
    settings.Set("CANSetup", "Interface", "0");
    JournalMessageService messages;
    SensorTestApp::Hooks hooks;
    // libraryFolder is pointed at the temp folder, so replacing the driver touches only the copies
    // made above.
    hooks.createAdapter = [&](int kind, AdapterOptions options) {
        options.libraryFolder = program.Path();
        return CreateAdapter(kind, options);
    };
    int windowRuns = 0;
    hooks.runWindow = [&](CanAdapter*, int) { return ++windowRuns > 0; };
    SensorTestApp app(settings, messages, hooks);
    EXPECT_EQ(app.Run(""), kExitNormal);
    EXPECT_TRUE(app.RestartRequested());
    EXPECT_EQ(windowRuns, 0);
    ASSERT_FALSE(messages.boxes.empty());
    EXPECT_EQ(messages.boxes[0].text, FormatText(Msg(82), 10));
    // After the run the library file holds the driver copy's bytes, which shows that the
    // replacement was written.
    EXPECT_EQ(test::ReadFile(program.File(SystecAdapter::kLibraryName)),
              test::ReadFile(program.File(SystecAdapter::kDriverCopyName)));
}

// Run only as the restarted copy of the test program (below): reports that
// it is running with the restart mark in its environment.
TEST(ProgramRestart, DISABLED_RestartedCopy) {
    // _Exit ends the process at once without running the test framework's teardown, so the parent
    // receives 42 when the restart mark is present and 43 when it is not.
    std::_Exit(SensorTestApp::RestartedFromEnvironment() ? 42 : 43);
}

TEST(ProgramRestart, StartsTheRunningProgramAgainWithTheRestartMark) {
    // Precondition: the test runner itself must not carry the restart mark, otherwise the last
    // check would prove nothing.
    ASSERT_FALSE(SensorTestApp::RestartedFromEnvironment());
    // RestartProgram runs in a forked child so that whatever it does to the process stays out of
    // the test runner.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The filter and the flag make the restarted copy run only the disabled RestartedCopy
        // test.
        const int error = RestartProgram("ui_logic_test", {"--gtest_filter=ProgramRestart.DISABLED_RestartedCopy",
                                                           "--gtest_also_run_disabled_tests"});
        // Reached only if RestartProgram returns. error & 0x7F is 0..127, so the exit status lands
        // in 100..227 and cannot be mistaken for 42 or 43.
        std::_Exit(100 + (error & 0x7F));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_FALSE(SensorTestApp::RestartedFromEnvironment());  // this process is untouched
}

// ---- Settings keys -----------------------------------------------------------------

TEST(SettingsKeys, EveryKeyWithItsSectionAndDefault) {
    struct Expected {
        const char* section;
        const char* key;
        const char* defaultValue;
    };
    // The profile's keys as installations know them (the checksum tool's
    // name sits in the section spelled "Fimrware").
    const std::vector<Expected> expected = {
        {"CANSetup", "Interface", "1"},
        {"CANSetup", "Protocol", "0"},
        {"CANSetup", "BaudRate", "8"},
        {"CANSetup", "NodeID", "0"},
        {"CANSetup", "UpdateTimerPeriod", "100"},
        {"CANSetup", "BaudRateWaitTime", "1000"},
        {"CANSetup", "FixedY64Address", "0"},
        {"CANSetup", "ShowFactory", "0"},
        {"CANSetup", "UnlockCode", ""},
        {"CANSetup", "SocketCanInterface", "can0"},
        {"Y63Protocol", "DataCycleTimeout", "500"},
        {"GraphSetup", "GraphChannel", "0"},
        {"GraphSetup", "GraphBufferSize", "2500"},
        {"GraphSetup", "AutoScaleY", "1"},
        {"GraphSetup", "YMax", "0.0"},
        {"GraphSetup", "YMin", "0.0"},
        {"GraphSetup", "GraphBufferSizeVel", "2500"},
        {"GraphSetup", "AutoScaleYVel", "1"},
        {"GraphSetup", "YMaxVel", "0.0"},
        {"GraphSetup", "YMinVel", "0.0"},
        {"Firmware", "LastFile", ""},
        {"Firmware", "ShellUtilityArgs", "%s -bff0000 -effffff -cfffbfe -x"},
        {"Firmware", "ShellUtilityArgs56F83xx", "%s -b0000 -e3fff -c3fff -x"},
        {"Fimrware", "ShellUtilityEXE", "romtally"},
        {"Firmware", "ShellUtilityEXE56F83xx", "romtally_56F83xx"},
    };
    // An empty store makes every Read return its default, so the sorted comparison checks each
    // section, key and default, and flags any entry that is missing or extra.
    MemorySettings empty;
    std::vector<std::string> found;
    // Int settings are printed with to_string, which can never produce "0.0"; keys with that
    // default must therefore be text settings.
    for (const IntSetting& s : setting::kAllInt)
        found.push_back(std::string(s.section) + "/" + s.key + "=" + std::to_string(s.Read(empty)));
    for (const TextSetting& s : setting::kAllText)
        found.push_back(std::string(s.section) + "/" + s.key + "=" + s.Read(empty));
    std::vector<std::string> wanted;
    for (const Expected& e : expected) wanted.push_back(std::string(e.section) + "/" + e.key + "=" + e.defaultValue);
    std::sort(found.begin(), found.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(found, wanted);
}

// A value under "Firmware" is ignored; kShellUtilityExe reads only the "Fimrware" section.
TEST(SettingsKeys, ChecksumToolNameIsReadFromTheFimrwareSection) {
    MemorySettings settings;
    settings.Set("Firmware", "ShellUtilityEXE", "wrong");
    settings.Set("Fimrware", "ShellUtilityEXE", "mytally");
    EXPECT_EQ(setting::kShellUtilityExe.Read(settings), "mytally");
}

TEST(SettingsKeys, WritersStoreAtTheirKey) {
    MemorySettings settings;
    // Writes are recorded in order, with int values stored as decimal text, so 1 becomes "1".
    ASSERT_TRUE(setting::kGraphChannel.Write(settings, 1));
    ASSERT_TRUE(setting::kLastFile.Write(settings, "/tmp/fw.s"));
    EXPECT_EQ(settings.writes, (std::vector<MemorySettings::Write>{{"GraphSetup", "GraphChannel", "1"},
                                                                  {"Firmware", "LastFile", "/tmp/fw.s"}}));
    // failWrites makes the store refuse writes, and Write reports that refusal as false.
    settings.failWrites = true;
    EXPECT_FALSE(setting::kNodeId.Write(settings, 3));
}

}  // namespace
}  // namespace trelvin
