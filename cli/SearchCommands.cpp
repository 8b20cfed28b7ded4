// trelvin-cli search and detect: the window's sensor search and protocol
// detection, run on the console.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>

#include "can/BaudRate.h"
#include "cli/CliSession.h"
#include "cli/ConsoleSearchView.h"
#include "common/MessageCatalogue.h"
#include "common/SettingsKeys.h"
#include "sensor/ConnectionFactory.h"
#include "ui/PartNumbers.h"
#include "ui/ProtocolDetection.h"
#include "ui/SensorSearchDialog.h"

namespace trelvin::cli {

namespace {

// The fixed waits of the search and detection: sleeps in short slices that
// end early once the run is to stop.
class ConsoleWait final : public ui::UiWait {
public:
    // Each wait ends early once `stop` answers true.
    explicit ConsoleWait(std::function<bool()> stop) : stop_(std::move(stop)) {}
    void WaitMs(uint32_t ms) override {
        while (ms > 0 && !stop_()) {
            // Sleeps in slices of at most 50 ms, so a stop is noticed within about 50 ms; e.g. 120
            // ms sleeps 50, 50 and 20.
            const uint32_t slice = ms < 50 ? ms : 50;
            SystemClock().Sleep(slice);
            ms -= slice;
        }
    }
    uint32_t TickMs() override { return SystemClock().TickMs(); }

private:
    std::function<bool()> stop_;
};

// The search's probe results, handed from the worker to the main thread.
class ProbeResults final : public NotifyTarget {
public:
    // Only the push is made under the lock, and waiters are notified after it is released; the
    // last argument is not kept.
    void Post(uint32_t message, uintptr_t wParam, intptr_t) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back({message, wParam});
        }
        posted_.notify_all();
    }
    bool WaitFor(uint32_t& message, uintptr_t& result, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate guards against spurious wakeups; on a timeout with nothing queued the
        // answer is false and nothing changes.
        if (!posted_.wait_for(lock, timeout, [this] { return !queue_.empty(); })) return false;
        // Results come out in the order they were posted.
        message = queue_.front().first;
        result = queue_.front().second;
        queue_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::pair<uint32_t, uintptr_t>> queue_;
};

// Line breaks become blanks, so the text prints as a single line.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

}  // namespace

int CliSession::Search() {
    namespace id = ui::ctl::search;
    // The live counter is drawn only when output goes to the real standard error and that is a
    // terminal; redirected output gets plain lines.
    const bool live = &err_ == &std::cerr && ::isatty(STDERR_FILENO) == 1;
    ConsoleSearchView view(err_, live);
    ConsoleWait wait([this] { return ShouldStop(); });
    auto results = std::make_shared<ProbeResults>();
    // The preset is either the all-rates entry or the baud code of the run's bit rate.
    const int preset = options_.allRates ? ui::kAllRatesData
                                         : static_cast<int>(BaudCodeFromBitsPerSecond(run_.bitsPerSecond));
    bool found = false;
    {
        // The dialog exists only inside this block, so it is destroyed before the result is
        // printed.
        ui::SensorSearchDialog dialog(view, wait, *adapter_, *connection_, run_.protocol, preset, results);
        dialog.Open();
        if (options_.allRates) view.SelectData(ui::kAllRatesData);
        // Start is pressed as the window's button would be; results then arrive through `results`.
        dialog.OnCommand(id::kStart);
        bool stopping = false;
        while (dialog.IsSearching()) {
            uint32_t message = 0;
            uintptr_t result = 0;
            // Every 100 ms without a result, the stop request is checked.
            if (results->WaitFor(message, result, std::chrono::milliseconds(100))) {
                dialog.OnMessage(message, result, 0);
            } else if (!stopping && ShouldStop()) {
                // Stop Search: the search ends at the outstanding probe's result.
                stopping = true;
                interrupted_ = true;
                // Stop is sent only once; the loop keeps running until the outstanding probe's
                // result ends the search.
                dialog.OnCommand(id::kStop);
            }
        }
        // A stop requested just as the search ended still counts as an interruption.
        if (!stopping && ShouldStop()) interrupted_ = true;
        found = dialog.WasFound();
    }
    view.EndLine();
    std::string name;
    connection_->GetProtocolName(name);
    result_["protocol"] = name;
    result_["variant"] = ProtocolShortName(run_.protocol);
    result_["found"] = found;
    // An interrupted search that found nothing ends as failed without a further message.
    if (interrupted_ && !found) return kExitFailed;
    if (!found) return Fail(Msg(63));
    Line(view.Status());
    // The bit rate reported is the one the adapter is left at after the search.
    result_["bitrate"] = BaudCodeBitsPerSecond(adapter_->GetBaudRate());
    result_["node_id"] = connection_->GetNodeId();
    return kExitOk;
}

int CliSession::Detect() {
    ConsoleWait wait([this] { return ShouldStop(); });
    // Zero or negative wait settings pass as 0 ms.
    const int baudWait = setting::kBaudRateWaitTime.Read(profile_);
    const ui::RevisionScan scan = ui::ScanRevisionByRate(
        *adapter_, *connection_, wait, baudWait > 0 ? static_cast<uint32_t>(baudWait) : 0, [this](uint32_t code) {
            if (ShouldStop()) {
                interrupted_ = true;
                return false;
            }
            err_ << "trelvin-cli: trying " << BaudCodeText(code) << "..." << std::endl;
            return true;
        });
    // A stopped scan ends as failed without a message.
    if (scan.stopped) return kExitFailed;
    if (!scan.baudSet) return Fail(ui::kBaudSetErrorText);
    // Baud code 0 means no rate gave a revision, so no rate or revision is reported.
    if (scan.baudCode != 0) {
        Line(FormatText(Msg(31), BaudCodeText(scan.baudCode)));
        result_["bitrate"] = BaudCodeBitsPerSecond(scan.baudCode);
        result_["firmware_revision"] = scan.revision;
    }
    // The part number is matched only when a rate answered; otherwise the index stays unknown.
    const int index = scan.baudCode != 0 ? ui::MatchPartNumber(scan.revision) : ui::kPartUnknown;
    // Any index outside the protocol range, including the unknown one, fails with the one-line
    // not-determined text.
    if (index < 0 || index >= kProtocolCount) return Fail(OneLine(ui::kNotDeterminedText));
    const std::string name = ui::ProtocolName(index);
    Line(FormatText("Successfully determined %s", name.c_str()));
    result_["protocol"] = name;
    result_["variant"] = ProtocolShortName(index);
    result_["protocol_index"] = index;
    return kExitOk;
}

}  // namespace trelvin::cli
