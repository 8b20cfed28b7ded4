#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "can/CanAdapter.h"
#include "sensor/NotifyTarget.h"
#include "sensor/SensorConnection.h"
#include "ui/UiServices.h"
#include "ui/WindowView.h"

namespace trelvin::ui {

// Controls of the Search For Sensor dialog (dialog 104).
namespace ctl::search {
inline constexpr int kDialogId = 104;
inline constexpr int kClose = 1;       // OK button, caption "Close"
inline constexpr int kRateLabel = 1024;
inline constexpr int kRateList = 1025;
inline constexpr int kStart = 1026;
inline constexpr int kStop = 1027;     // starts disabled
inline constexpr int kProgress = 1028;
inline constexpr int kStatus = 1029;   // a colour indicator
}  // namespace ctl::search

// The list entry "All Baud Rates" carries this item datum.
inline constexpr int kAllRatesData = -1;
// Fixed waits of a search: after a rate is set, after the receive queue is
// reset.
inline constexpr uint32_t kSearchBaudWaitMs = 2000;
inline constexpr uint32_t kSearchResetWaitMs = 100;

// What the search dialog's logic sees of its window.
class SensorSearchView {
public:
    virtual ~SensorSearchView() = default;
    virtual void SetCaption(const std::string& text) = 0;
    virtual void SetText(int id, const std::string& text) = 0;
    virtual void SetEnabled(int id, bool enabled) = 0;
    // The rate list: entries keep their order, each with an item datum.
    virtual void ClearList(int id) = 0;
    virtual int AddListEntry(int id, const std::string& text, int itemData) = 0;
    virtual int ListCount(int id) const = 0;
    virtual int ListItemData(int id, int index) const = 0;
    virtual int GetSelection(int id) const = 0;
    virtual void SetSelection(int id, int index) = 0;
    // The progress bar: range 0..maximum, position.
    virtual void SetProgressRange(int id, int maximum) = 0;
    virtual void SetProgressPosition(int id, int position) = 0;
    // The status field's colours.
    virtual void SetBackColor(int id, Rgb colour) = 0;
    virtual void SetTextColor(int id, Rgb colour) = 0;
};

// The Search For Sensor dialog's behaviour, without the window system: scans
// one baud rate or all of them and, at each rate, every node ID of the
// protocol's range, one probe (a read of the connection's first
// identification item) at a time, until a sensor answers.
//
// Construction takes over the connection's notifications (the dialog's own
// target `self` with kMsgDialogResult); destruction hands them back. The
// window calls Open once its controls exist, forwards button presses to
// OnCommand and the connection's posted results to OnMessage. The fixed
// waits go through `wait`.
class SensorSearchDialog {
public:
    SensorSearchDialog(SensorSearchView& view, UiWait& wait, CanAdapter& adapter, SensorConnection& connection,
                       int protocolIndex, int presetBaudCode, std::weak_ptr<NotifyTarget> self);
    ~SensorSearchDialog();
    SensorSearchDialog(const SensorSearchDialog&) = delete;
    SensorSearchDialog& operator=(const SensorSearchDialog&) = delete;

    // Texts, the rate list and its selection, the progress range.
    void Open();
    // Start Search (1026) or Stop Search (1027); false for any other control
    // (Close is the window's own).
    bool OnCommand(int controlId);
    // A posted message; kMsgDialogResult carries a probe's result.
    void OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    // True when the last search ended with a sensor found: the adapter's
    // GetBaudRate is then the rate found and the connection's GetNodeId the
    // node.
    bool WasFound() const { return found_; }
    // True while a probe is outstanding (only Stop Search is enabled; the
    // dialog must not close).
    bool IsSearching() const { return searching_; }
    bool AllRates() const { return allRates_; }
    bool Aborted() const { return abort_; }
    uint32_t CurrentNode() const { return currentNode_; }
    int CurrentBaud() const { return currentBaud_; }
    uint32_t Lowest() const { return lowest_; }
    uint32_t Highest() const { return highest_; }
    uint32_t ProbeItem() const { return probeItem_; }
    int ProgressPosition() const { return progress_; }

private:
    void StartSearch();
    void Probe();
    void ShowIdle();
    std::string RateText() const;

    SensorSearchView& view_;
    UiWait& wait_;
    CanAdapter& adapter_;
    SensorConnection& connection_;
    int protocolIndex_;
    int presetBaud_;
    NotifyBinding savedTarget_;
    uint32_t lowest_ = 1;
    uint32_t highest_ = 127;
    uint32_t probeItem_ = 0;
    uint32_t currentNode_ = 0;
    int currentBaud_ = 0;
    int currentEntry_ = 0;
    int progress_ = 0;
    bool allRates_ = false;
    bool abort_ = false;
    bool found_ = false;
    bool searching_ = false;
};

}  // namespace trelvin::ui
