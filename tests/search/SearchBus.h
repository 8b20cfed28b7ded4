#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "can/CanAdapter.h"
#include "sensor/NotifyTarget.h"
#include "sensor/SensorConnection.h"
#include "ui/SensorSearchDialog.h"

namespace trelvin::test {

// An adapter without a bus: records each rate change and receive reset
// ("baud N", "reset"), refuses the rates in `refused`.
class SearchAdapter final : public CanAdapter {
public:
    int GetKind() override { return kAdapterPeak; }
    int Open() override { return 1; }
    int SetBaudRate(uint32_t baudCode) override;
    int ResetReceive() override;
    std::vector<std::string> Calls() const;
    std::set<uint32_t> refused;

    // Revision reads (item 1) answered so far by the connections on this
    // adapter, and a wait (at most 5 s) until there are `count` of them.
    void NoteRevisionRead();
    bool WaitRevisionReads(std::size_t count);

private:
    mutable std::mutex mutex_;
    std::condition_variable read_;
    std::vector<std::string> calls_;
    std::size_t revisionReads_ = 0;
};

// A sensor on the simulated bus: it talks at one rate, answers probes at its
// node, and answers the revision request (item 1) of any node at its rate.
struct BusSensor {
    uint32_t baudCode = 0;
    uint32_t node = 0;
    std::string revision;
};

// A connection whose worker really runs and whose reads are answered by the
// sensors on the bus at the adapter's current rate. Each read is recorded as
// "read ITEM @CODE node HEX".
class SearchConnection final : public SensorConnection {
public:
    // `j1939`: addresses 0-255, first identification item 3, 250 kbit/s
    // only; otherwise CANopen: 1-127, item 0, every rate.
    SearchConnection(SearchAdapter& adapter, bool j1939, std::vector<BusSensor> sensors);
    ~SearchConnection() override;

    void GetAddressRange(uint32_t& lowest, uint32_t& highest) override;
    uint32_t GetFirstIdentifyItem() override { return j1939_ ? 3 : 0; }
    void GetProtocolName(std::string& text) override { text = j1939_ ? "J1939 fake" : "CANopen fake"; }
    int ReadParameter(uint32_t item) override;

    std::vector<std::string> Reads() const;
    std::size_t ReadCount() const;

private:
    SearchAdapter& bus_;
    bool j1939_;
    std::vector<BusSensor> sensors_;
    mutable std::mutex mutex_;
    std::vector<std::string> reads_;
};

// A notify target that queues what the worker posts.
class PostedResults final : public NotifyTarget {
public:
    struct Message {
        uint32_t message = 0;
        uintptr_t wParam = 0;
    };
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    // Waits (at most 5 s) for the next message and takes it; false when none came.
    bool Take(Message& out);
    std::size_t Queued();

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Message> queue_;
};

// A search dialog view that keeps the controls' state and records the status
// texts in the order shown.
class FakeSearchView final : public ui::SensorSearchView {
public:
    struct Entry {
        std::string text;
        int data = 0;
    };
    void SetCaption(const std::string& text) override { caption = text; }
    void SetText(int id, const std::string& text) override;
    void SetEnabled(int id, bool enabled) override { enabled_[id] = enabled; }
    void ClearList(int id) override { lists_[id].clear(); }
    int AddListEntry(int id, const std::string& text, int itemData) override;
    int ListCount(int id) const override;
    int ListItemData(int id, int index) const override;
    int GetSelection(int id) const override;
    void SetSelection(int id, int index) override { selections_[id] = index; }
    void SetProgressRange(int id, int maximum) override;
    void SetProgressPosition(int id, int position) override;
    void SetBackColor(int id, ui::Rgb colour) override { back_[id] = colour; }
    void SetTextColor(int id, ui::Rgb colour) override { textColour_[id] = colour; }

    std::string Text(int id) const;
    bool Enabled(int id) const;
    ui::Rgb Back(int id) const;
    ui::Rgb TextColour(int id) const;
    const std::vector<Entry>& List(int id) const;

    std::string caption;
    std::vector<std::string> statusTexts;
    int progressMaximum = -1;
    int progressPosition = -1;
    int highestPosition = 0;

private:
    std::map<int, std::string> texts_;
    std::map<int, bool> enabled_;
    std::map<int, std::vector<Entry>> lists_;
    std::map<int, int> selections_;
    std::map<int, ui::Rgb> back_;
    std::map<int, ui::Rgb> textColour_;
};

}  // namespace trelvin::test
