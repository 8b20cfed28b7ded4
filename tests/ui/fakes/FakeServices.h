#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "common/MessageService.h"
#include "tests/ui/fakes/FakeWindowView.h"
#include "tests/ui/fakes/MemorySettings.h"
#include "ui/Graph.h"
#include "ui/UiServices.h"

namespace trelvin::test {

// Timers by id: records starts and stops; Running() tells which run now.
class FakeTimers final : public ui::TimerService {
public:
    explicit FakeTimers(Journal* journal = nullptr) : journal_(journal) {}
    void StartTimer(int id, int periodMs) override;
    void StopTimer(int id) override;
    bool Running(int id) const { return running_.count(id) != 0; }
    int Period(int id) const;
    struct Call {
        bool start;
        int id, periodMs;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;

private:
    Journal* journal_;
    std::map<int, int> running_;
};

// A UI-thread wait in virtual time. `during`, when set, runs inside each wait
// (after the clock has advanced): it stands for whatever the window system
// delivers while the program waits, so a test can push a tick or a result in
// the middle of a handler.
class FakeUiWait final : public ui::UiWait {
public:
    explicit FakeUiWait(VirtualClock& clock, Journal* journal = nullptr) : clock_(clock), journal_(journal) {}
    void WaitMs(uint32_t ms) override;
    uint32_t TickMs() override { return clock_.TickMs(); }
    std::function<void(uint32_t ms)> during;
    std::vector<uint32_t> waits;

private:
    VirtualClock& clock_;
    Journal* journal_;
};

class FakeWaitCursor final : public ui::WaitCursor {
public:
    void Begin() override { ++depth; ++begins; }
    void End() override { --depth; }
    int depth = 0;
    int begins = 0;
};

// Answers every dialog with the preset answer and records the requests.
class FakeFileDialogs final : public ui::FileDialogs {
public:
    std::optional<std::string> OpenFile(const std::string& title, const std::string& filter,
                                        const std::string& initialPath) override;
    std::optional<std::string> SaveFile(const std::string& title, const std::string& filter,
                                        const std::string& proposedName) override;
    std::optional<std::string> answer;
    std::vector<std::string> requests;  // "open <title>" / "save <title>"
    std::string lastFilter, lastProposedName;  // of the last save dialog
};

// Records documents opened and files printed; answers with `failure`
// ("" = success) and, after a failed print, `printError`.
class FakeShell final : public ui::Shell {
public:
    std::string OpenDocument(const std::string& path) override;
    std::string PrintFile(const std::string& path) override;
    int LastPrintError() const override { return printError; }
    std::vector<std::string> opened, printed;
    std::string failure;
    int printError = -1;
};

// Records every box (into the journal as "box <text>") and answers with the
// preset answer.
class JournalMessageService final : public MessageService {
public:
    explicit JournalMessageService(Journal* journal = nullptr) : journal_(journal) {}
    MessageAnswer Show(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons) override;
    struct Box {
        std::string text, caption;
        MessageIcon icon;
        MessageButtons buttons;
    };
    std::vector<Box> boxes;
    std::vector<std::string> Texts() const;
    MessageAnswer answer = MessageAnswer::Ok;

private:
    Journal* journal_;
};

// A graph that records the calls made on it (as "CreateChart", "Reset",
// "SetYTitle <title>", "SetScale <code>", ...).
class FakeGraph final : public ui::Graph {
public:
    explicit FakeGraph(Journal* journal = nullptr) : journal_(journal) {}
    void CreateChart(const ui::Rect& area) override;
    void Resize(int32_t bufferSize) override { Note("Resize " + std::to_string(bufferSize)); }
    void Reset() override { Note("Reset"); points.clear(); }
    void AddPoint(double value) override { points.push_back(value); }
    void SetYTitle(const std::string& text) override { Note("SetYTitle " + text); title = text; }
    void SetScale(double autoscaleOrCode, double yMin = 0.0, double yMax = 0.0) override;
    int32_t GetScaleSettings(double& yMin, double& yMax) override;
    const double* GetPoints(int32_t& count) override;
    std::vector<std::string> calls;
    std::vector<double> points;
    std::string title;
    std::optional<ui::Rect> chartArea;

private:
    void Note(const std::string& call);
    Journal* journal_;
};

// Every fake a window's logic needs, wired together, with one journal and a
// virtual clock.
struct FakeUi {
    Journal journal;
    VirtualClock clock;
    FakeWindowView view{&journal};
    FakeTimers timers{&journal};
    FakeUiWait wait{clock, &journal};
    FakeWaitCursor cursor;
    FakeFileDialogs files;
    FakeShell shell;
    JournalMessageService messages{&journal};
    MemorySettings settings;
    FakeGraph graph{&journal};
    ui::UiServices services{timers, wait, cursor, files, shell, messages, settings};
};

}  // namespace trelvin::test
