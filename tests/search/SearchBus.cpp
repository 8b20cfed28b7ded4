#include "tests/search/SearchBus.h"

#include <chrono>
#include <utility>

#include "common/MessageCatalogue.h"

namespace trelvin::test {

int SearchAdapter::SetBaudRate(uint32_t baudCode) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The call is recorded before the refusal check, so a refused rate still appears in Calls(). A
    // refused rate returns 0 and leaves the current code unchanged.
    calls_.push_back("baud " + std::to_string(baudCode));
    if (refused.count(baudCode) != 0) return 0;
    baudCode_ = baudCode;
    return 1;
}

int SearchAdapter::ResetReceive() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("reset");
    return 1;
}

std::vector<std::string> SearchAdapter::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so callers can walk it while the worker goes on recording.
    return calls_;
}

void SearchAdapter::NoteRevisionRead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The count changes under the lock the waiter's predicate uses. The notify comes after the
        // lock is released.
        ++revisionReads_;
    }
    read_.notify_all();
}

bool SearchAdapter::WaitRevisionReads(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate form also accepts reads made before the wait began, and ignores spurious
    // wakeups. It returns false after 5 s.
    return read_.wait_for(lock, std::chrono::seconds(5), [&] { return revisionReads_ >= count; });
}

SearchConnection::SearchConnection(SearchAdapter& adapter, bool j1939, std::vector<BusSensor> sensors)
    : SensorConnection(adapter), bus_(adapter), j1939_(j1939), sensors_(std::move(sensors)) {
    // J1939 fakes start at node 0xAB and support only code 16. CANopen fakes start at 0x7F with
    // rate mask 0x1FF.
    nodeId_.store(j1939 ? 0xAB : 0x7F);
    supportedBauds_.store(j1939 ? 16 : 0x1FF);
    scale_[1].store(1.0);
}

SearchConnection::~SearchConnection() { StopWorker(); }

void SearchConnection::GetAddressRange(uint32_t& lowest, uint32_t& highest) {
    lowest = j1939_ ? 0 : 1;
    highest = j1939_ ? 255 : 127;
}

// A revision request (item 1) is answered by the first sensor at the current rate, whatever its
// node. Any other item is answered only by a sensor at that rate whose node matches the
// connection's node. For example, sensor {16, 0x7F} answers an item 4 read at code 16 and node
// 0x7F, but not at code 8.
int SearchConnection::ReadParameter(uint32_t item) {
    const uint32_t baud = adapter_.GetBaudRate();
    const uint32_t node = nodeId_.load();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reads_.push_back(FormatText("read %u @%u node %02X", item, baud, node));
    }
    int result = 0;
    // Clearing the text first means a silent bus leaves an empty revision, not the previous
    // sensor's.
    if (item == 1) SetRevisionText("");
    for (const BusSensor& sensor : sensors_) {
        if (sensor.baudCode != baud) continue;
        if (item == 1) {
            SetRevisionText(sensor.revision);
            result = 1;
            break;
        }
        if (sensor.node == node) {
            result = 1;
            break;
        }
    }
    // The note comes after the revision text is set, so a waiter woken by the count sees the new
    // text.
    if (item == 1) bus_.NoteRevisionRead();
    return result;
}

std::vector<std::string> SearchConnection::Reads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
}

std::size_t SearchConnection::ReadCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_.size();
}

void PostedResults::Post(uint32_t message, uintptr_t wParam, intptr_t) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back({message, wParam});
    }
    // Notifies after releasing the lock; the lParam argument is dropped.
    posted_.notify_all();
}

bool PostedResults::Take(Message& out) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns false if nothing is queued within 5 s. Otherwise messages come out in the order they
    // were posted.
    if (!posted_.wait_for(lock, std::chrono::seconds(5), [this] { return !queue_.empty(); })) return false;
    out = queue_.front();
    queue_.pop_front();
    return true;
}

std::size_t PostedResults::Queued() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

void FakeSearchView::SetText(int id, const std::string& text) {
    texts_[id] = text;
    // Every status text is recorded, empty ones included, in the order it was set.
    if (id == ui::ctl::search::kStatus) statusTexts.push_back(text);
}

int FakeSearchView::AddListEntry(int id, const std::string& text, int itemData) {
    lists_[id].push_back({text, itemData});
    // Returns the index of the new entry.
    return static_cast<int>(lists_[id].size()) - 1;
}

int FakeSearchView::ListCount(int id) const {
    auto it = lists_.find(id);
    return it == lists_.end() ? 0 : static_cast<int>(it->second.size());
}

int FakeSearchView::ListItemData(int id, int index) const {
    auto it = lists_.find(id);
    // An unknown list or an index out of range gives 0.
    if (it == lists_.end() || index < 0 || index >= static_cast<int>(it->second.size())) return 0;
    return it->second[static_cast<std::size_t>(index)].data;
}

int FakeSearchView::GetSelection(int id) const {
    auto it = selections_.find(id);
    // A list never selected reports -1.
    return it == selections_.end() ? -1 : it->second;
}

void FakeSearchView::SetProgressRange(int, int maximum) { progressMaximum = maximum; }

void FakeSearchView::SetProgressPosition(int, int position) {
    progressPosition = position;
    // Keeps the highest position reached, even after the position moves back.
    if (position > highestPosition) highestPosition = position;
}

std::string FakeSearchView::Text(int id) const {
    auto it = texts_.find(id);
    return it == texts_.end() ? "" : it->second;
}

bool FakeSearchView::Enabled(int id) const {
    auto it = enabled_.find(id);
    // A control never set counts as enabled.
    return it == enabled_.end() ? true : it->second;
}

ui::Rgb FakeSearchView::Back(int id) const {
    auto it = back_.find(id);
    // A control never coloured reports {1, 2, 3}.
    return it == back_.end() ? ui::Rgb{1, 2, 3} : it->second;
}

ui::Rgb FakeSearchView::TextColour(int id) const {
    auto it = textColour_.find(id);
    return it == textColour_.end() ? ui::Rgb{1, 2, 3} : it->second;
}

const std::vector<FakeSearchView::Entry>& FakeSearchView::List(int id) const {
    // The static empty vector keeps the returned reference valid for unknown ids.
    static const std::vector<Entry> none;
    auto it = lists_.find(id);
    return it == lists_.end() ? none : it->second;
}

}  // namespace trelvin::test
