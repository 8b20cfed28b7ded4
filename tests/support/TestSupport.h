#pragma once

#include <set>
#include <string>
#include <vector>

#include "common/MessageService.h"

namespace trelvin::test {

// A scratch folder under $TMPDIR (or /tmp), removed with everything in it
// when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A private virtual bus for one test: sets TRELVIN_VBUS to a fresh folder and
// restores the previous value afterwards, so parallel tests never meet.
class ScopedBus {
public:
    ScopedBus();
    ~ScopedBus();
    const std::string& Path() const { return dir_.Path(); }

private:
    TempDir dir_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// Sets (or, with nullptr, clears) one environment variable for a test and
// restores its previous state afterwards.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// Records every message box and answers with a preset answer.
class RecordingMessageService final : public MessageService {
public:
    struct Box {
        std::string text, caption;
        MessageIcon icon;
        MessageButtons buttons;
    };
    MessageAnswer Show(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons) override {
        boxes.push_back({text, caption, icon, buttons});
        return answer;
    }
    std::vector<Box> boxes;
    MessageAnswer answer = MessageAnswer::Ok;
};

std::string ReadFile(const std::string& path);
// Every name in a folder, so a test sees any file left over.
std::set<std::string> FileNames(const std::string& dir);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace trelvin::test
