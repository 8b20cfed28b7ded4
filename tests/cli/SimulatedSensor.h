#pragma once

#include <signal.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/ProgramRunner.h"
#include "tests/support/TestSupport.h"

namespace trelvin::test {

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The profile of the runs: the Systec stand-in at the simulator's 250 kbit/s.
constexpr const char* kSystecProfile = "[CANSetup]\nInterface=0\nBaudRate=16\n";

// A simulated sensor running in its own process, with the environment a
// trelvin-cli run against it needs.
class SimulatedSensor {
public:
    explicit SimulatedSensor(std::vector<std::string> simArgs,
                             const std::string& profile = kSystecProfile) {
        std::filesystem::create_directory(Bus());
        env_ = {{"TRELVIN_VBUS", Bus()}, {"TRELVIN_INI", dir_.File("Trelvin.ini")}};
        SetProfile(profile);
        sim_ = std::make_unique<BackgroundProgram>("trelvin-sim", simArgs, env_, dir_.Path());
        EXPECT_TRUE(WaitForSockets(Bus(), 1)) << sim_->Err();
    }
    ~SimulatedSensor() {
        // trelvin-sim ends cleanly on SIGTERM.
        EXPECT_EQ(sim_->Stop(SIGTERM), 0) << sim_->Err();
    }
    ProgramResult Cli(const std::vector<std::string>& args) const {
        return RunProgram("trelvin-cli", args, env_);
    }
    ProgramResult CliWithStdout(const std::vector<std::string>& args,
                                const std::string& stdoutPath) const {
        return RunProgramWithStdout("trelvin-cli", args, env_, stdoutPath);
    }
    std::unique_ptr<BackgroundProgram> CliInBackground(const std::vector<std::string>& args) {
        return std::make_unique<BackgroundProgram>("trelvin-cli", args, env_, dir_.Path());
    }
    // A second simulator on the same bus (another node, a flooding one).
    std::unique_ptr<BackgroundProgram> AnotherSim(const std::vector<std::string>& args) {
        return std::make_unique<BackgroundProgram>("trelvin-sim", args, env_, dir_.Path());
    }
    std::string Bus() const { return dir_.Path() + "/bus"; }
    void SetProfile(const std::string& text) const { WriteFile(dir_.File("Trelvin.ini"), text); }
    std::string File(const std::string& name) const { return dir_.File(name); }

private:
    TempDir dir_;
    std::map<std::string, std::string> env_;
    std::unique_ptr<BackgroundProgram> sim_;
};

}  // namespace trelvin::test
