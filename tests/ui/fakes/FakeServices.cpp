/*
 * Implements the recording UI fakes. Each call is appended to its own list and, when a journal was
 * given, to the shared journal, and then the preset answer is returned. Timers keep a map of
 * running ids to periods. The wait advances the virtual clock before it runs the during hook, so
 * the hook sees the later time.
 */
#include "tests/ui/fakes/FakeServices.h"

namespace trelvin::test {

void FakeTimers::StartTimer(int id, int periodMs) {
    // Starting an id that is already running just replaces its period.
    running_[id] = periodMs;
    calls.push_back({true, id, periodMs});
    if (journal_) journal_->push_back("start timer " + std::to_string(id));
}

void FakeTimers::StopTimer(int id) {
    running_.erase(id);
    calls.push_back({false, id, 0});
    if (journal_) journal_->push_back("stop timer " + std::to_string(id));
}

int FakeTimers::Period(int id) const {
    auto it = running_.find(id);
    // A stopped or never-started id reports period 0.
    return it == running_.end() ? 0 : it->second;
}

void FakeUiWait::WaitMs(uint32_t ms) {
    waits.push_back(ms);
    if (journal_) journal_->push_back("wait " + std::to_string(ms));
    clock_.Sleep(ms);
    // "wait end" is journaled after the hook, so entries made inside the hook fall between "wait
    // N" and "wait end".
    if (during) during(ms);
    if (journal_) journal_->push_back("wait end");
}

std::optional<std::string> FakeFileDialogs::OpenFile(const std::string& title, const std::string&,
                                                     const std::string&) {
    requests.push_back("open " + title);
    return answer;
}

std::optional<std::string> FakeFileDialogs::SaveFile(const std::string& title, const std::string& filter,
                                                     const std::string& proposedName) {
    requests.push_back("save " + title);
    lastFilter = filter;
    lastProposedName = proposedName;
    return answer;
}

std::string FakeShell::OpenDocument(const std::string& path) {
    opened.push_back(path);
    return failure;
}

std::string FakeShell::PrintFile(const std::string& path) {
    printed.push_back(path);
    return failure;
}

MessageAnswer JournalMessageService::Show(const std::string& text, const std::string& caption,
                                          MessageIcon icon, MessageButtons buttons) {
    boxes.push_back({text, caption, icon, buttons});
    if (journal_) journal_->push_back("box " + text);
    return answer;
}

std::vector<std::string> JournalMessageService::Texts() const {
    std::vector<std::string> texts;
    for (const Box& box : boxes) texts.push_back(box.text);
    return texts;
}

void FakeGraph::Note(const std::string& call) {
    calls.push_back(call);
    if (journal_) journal_->push_back("graph " + call);
}

void FakeGraph::CreateChart(const ui::Rect& area) {
    chartArea = area;
    Note("CreateChart");
}

void FakeGraph::SetScale(double autoscaleOrCode, double yMin, double yMax) {
    // The settings code is journaled under the fixed text "SetScale 99". Other codes print with
    // std::to_string's six decimals, so 1 becomes "1.000000".
    if (autoscaleOrCode == ui::Graph::kScaleFromSettings)
        Note("SetScale 99");
    else
        Note("SetScale " + std::to_string(autoscaleOrCode) + " " + std::to_string(yMin) + " " +
             std::to_string(yMax));
}

int32_t FakeGraph::GetScaleSettings(double& yMin, double& yMax) {
    // Always reports 0..0 with result 1.
    yMin = 0.0;
    yMax = 0.0;
    return 1;
}

const double* FakeGraph::GetPoints(int32_t& count) {
    count = static_cast<int32_t>(points.size());
    // The pointer stays valid only until points is next changed.
    return points.data();
}

}  // namespace trelvin::test
