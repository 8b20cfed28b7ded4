/*
 * Drives the sensor search as a small state machine fed by posted results. StartSearch sets the
 * rate, waits and sends the first probe; each kMsgDialogResult in OnMessage then stops the search
 * (abort or answer), probes the next node ID, or, when scanning all rates, moves to the next rate
 * and restarts at the lowest node. Only one probe is outstanding at a time, and searching_ guards
 * both the buttons and the message handler. The connection's notification target belongs to the
 * dialog for its whole lifetime.
 */
#include "ui/SensorSearchDialog.h"

#include <utility>

#include "can/BaudRate.h"
#include "common/MessageCatalogue.h"

namespace trelvin::ui {

namespace id = ctl::search;

namespace {

// The rates offered, in list order after "All Baud Rates" (615 kbit/s is not).
constexpr uint32_t kSearchRates[] = {kBaud250k, kBaud500k, kBaud125k, kBaud1M,
                                     kBaud800k, kBaud50k,  kBaud20k,  kBaud10k};

}  // namespace

SensorSearchDialog::SensorSearchDialog(SensorSearchView& view, UiWait& wait, CanAdapter& adapter,
                                       SensorConnection& connection, int protocolIndex, int presetBaudCode,
                                       std::weak_ptr<NotifyTarget> self)
    : view_(view),
      wait_(wait),
      adapter_(adapter),
      connection_(connection),
      protocolIndex_(protocolIndex),
      presetBaud_(presetBaudCode) {
    // The previous target is saved before it is replaced, so the destructor can hand results back
    // to whoever received them before.
    savedTarget_ = connection_.GetNotifyTarget();
    connection_.SetNotifyTarget(std::move(self), kMsgDialogResult);
    // The node range and the probe item are read from the connection once; every search at every
    // rate reuses them.
    connection_.GetAddressRange(lowest_, highest_);
    probeItem_ = connection_.GetFirstIdentifyItem();
}

SensorSearchDialog::~SensorSearchDialog() { connection_.SetNotifyTarget(savedTarget_); }

void SensorSearchDialog::Open() {
    view_.SetCaption(Msg(24));
    view_.SetText(id::kClose, Msg(58));
    view_.SetText(id::kRateLabel, Msg(62));
    view_.SetText(id::kStart, Msg(60));
    view_.SetText(id::kStop, Msg(61));
    view_.SetEnabled(id::kStop, false);
    view_.SetText(id::kStatus, "");

    view_.ClearList(id::kRateList);
    view_.AddListEntry(id::kRateList, Msg(59), kAllRatesData);
    for (uint32_t code : kSearchRates) {
        const char* text = BaudCodeText(code);
        // A code without text is left out, so list positions need not match positions in
        // kSearchRates.
        if (text == nullptr || *text == '\0') continue;
        view_.AddListEntry(id::kRateList, text, static_cast<int>(code));
    }
    const int count = view_.ListCount(id::kRateList);
    // The count includes "All Baud Rates": with at least two rates, entry 0 (all rates) is
    // selected; otherwise entry 1, the only rate.
    view_.SetSelection(id::kRateList, count > 2 ? 0 : 1);
    // Protocol indexes 1 to 3 select entry 1, the first rate listed, instead.
    if (protocolIndex_ >= 1 && protocolIndex_ <= 3) view_.SetSelection(id::kRateList, 1);
    if (presetBaud_ != kAllRatesData) {
        for (int i = 0; i < count; ++i) {
            // A preset code overrides both choices; if several entries carried it, the last one
            // would win.
            if (view_.ListItemData(id::kRateList, i) == presetBaud_) view_.SetSelection(id::kRateList, i);
        }
    }

    progress_ = 0;
    // The range counts node steps, not nodes: for 1 to 127 it is 126, reached when the last node
    // is probed.
    view_.SetProgressRange(id::kProgress, static_cast<int>(highest_ - lowest_));
    view_.SetProgressPosition(id::kProgress, 0);
}

bool SensorSearchDialog::OnCommand(int controlId) {
    switch (controlId) {
        case id::kStart:
            if (!searching_) StartSearch();
            return true;
        case id::kStop:
            // The search stops at the next probe's result.
            if (searching_) abort_ = true;
            return true;
        default:
            return false;
    }
}

std::string SensorSearchDialog::RateText() const {
    const char* text = BaudCodeText(static_cast<uint32_t>(currentBaud_));
    return text ? text : "";
}

void SensorSearchDialog::StartSearch() {
    view_.SetEnabled(id::kStart, false);
    view_.SetEnabled(id::kClose, false);
    view_.SetEnabled(id::kStop, true);
    view_.SetBackColor(id::kStatus, kYellow);
    view_.SetTextColor(id::kStatus, kBlack);
    abort_ = false;
    found_ = false;
    searching_ = true;

    currentEntry_ = view_.GetSelection(id::kRateList);
    if (currentEntry_ < 0) currentEntry_ = 0;
    currentBaud_ = view_.ListItemData(id::kRateList, currentEntry_);
    // An all-rates search starts at entry 1, the first real rate, because entry 0 carries
    // kAllRatesData rather than a rate.
    allRates_ = currentBaud_ == kAllRatesData;
    if (allRates_) {
        currentEntry_ = 1;
        currentBaud_ = view_.ListItemData(id::kRateList, currentEntry_);
    }

    view_.SetText(id::kStatus, FormatText(Msg(65), RateText().c_str()));
    progress_ = 0;
    view_.SetProgressPosition(id::kProgress, 0);

    // The search does not look at the adapter's answer: a rate it cannot set
    // simply finds nobody.
    adapter_.SetBaudRate(static_cast<uint32_t>(currentBaud_));
    // These waits block the caller through UiWait before the first probe goes out.
    wait_.WaitMs(kSearchBaudWaitMs);
    adapter_.ResetReceive();
    wait_.WaitMs(kSearchResetWaitMs);

    currentNode_ = lowest_;
    Probe();
}

void SensorSearchDialog::Probe() {
    connection_.SetNodeId(currentNode_);
    connection_.RequestRead(probeItem_);
}

void SensorSearchDialog::ShowIdle() {
    searching_ = false;
    view_.SetEnabled(id::kStart, true);
    view_.SetEnabled(id::kClose, true);
    view_.SetEnabled(id::kStop, false);
}

void SensorSearchDialog::OnMessage(uint32_t message, uintptr_t wParam, intptr_t /*lParam*/) {
    // Only the outstanding probe's result moves the search; anything else
    // (a result of a request made before the dialog opened) is not ours.
    if (message != kMsgDialogResult || !searching_) return;

    // Stop takes effect only here, at the next result, because the outstanding probe cannot be
    // recalled; found_ stays false.
    if (abort_) {
        view_.SetText(id::kStatus, Msg(66));
        progress_ = 0;
        view_.SetProgressPosition(id::kProgress, 0);
        ShowIdle();
        return;
    }
    // A wParam of 1 is taken as an answer to the probe; the adapter's rate and the connection's
    // node now hold the sensor's.
    if (wParam == 1) {
        found_ = true;
        view_.SetText(id::kStatus, FormatText(Msg(64), RateText().c_str(), currentNode_));
        view_.SetBackColor(id::kStatus, kGreen);
        ShowIdle();
        return;
    }
    // No answer: the next node is probed. For example, with a range of 1 to 127, a failed probe of
    // node 127 falls through to the rate step below.
    if (currentNode_ != highest_) {
        ++currentNode_;
        ++progress_;
        view_.SetProgressPosition(id::kProgress, progress_);
        Probe();
        return;
    }
    // Only in all-rates mode, and only while a later list entry exists, does the search switch
    // rate and restart at the lowest node with the progress bar at zero.
    if (allRates_ && currentEntry_ < view_.ListCount(id::kRateList) - 1) {
        ++currentEntry_;
        currentBaud_ = view_.ListItemData(id::kRateList, currentEntry_);
        adapter_.SetBaudRate(static_cast<uint32_t>(currentBaud_));
        view_.SetText(id::kStatus, FormatText(Msg(65), RateText().c_str()));
        wait_.WaitMs(kSearchBaudWaitMs);
        progress_ = 0;
        view_.SetProgressPosition(id::kProgress, 0);
        currentNode_ = lowest_;
        adapter_.ResetReceive();
        Probe();
        return;
    }
    // Every node at every rate offered was tried without an answer.
    view_.SetText(id::kStatus, Msg(63));
    ShowIdle();
    view_.SetBackColor(id::kStatus, kRed);
}

}  // namespace trelvin::ui
