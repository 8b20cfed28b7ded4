/*
 * Finds which sensor variant is attached by stepping the CAN adapter through its baud rates until
 * a firmware revision text arrives, then matching that text's part number. DetermineProtocol wraps
 * the scan in the please-wait box, refills and reselects the window's baud list, records the
 * detected rate and asks whether to start the node search. RunDetectionButton moves the window to
 * protocol index 0 and its connection before detecting, then rebuilds the connection for the
 * variant found.
 */
#include "ui/ProtocolDetection.h"

#include "can/BaudRate.h"
#include "common/MessageCatalogue.h"
#include "common/MessageService.h"
#include "sensor/ConnectionFactory.h"
#include "ui/ControlIds.h"
#include "ui/MainTestWindow.h"
#include "ui/PartNumbers.h"
#include "ui/PleaseWait.h"

namespace trelvin::ui {

RevisionScan ScanRevisionByRate(CanAdapter& adapter, SensorConnection& connection, UiWait& wait,
                                uint32_t baudWaitMs, const std::function<bool(uint32_t baudCode)>& onRate) {
    RevisionScan scan;
    // Each code is a single bit, so shifting left visits the header's codes 1, 2, 4 ... 256 once
    // each, from the fastest rate to the slowest.
    for (uint32_t code = kBaud1M; code <= kBaud10k; code <<= 1) {
        if (onRate && !onRate(code)) {
            scan.stopped = true;
            return scan;
        }
        // The receive queue is cleared before the rate change and again after the settle wait.
        // Frames queued before or during the switch are therefore gone when the revision request
        // goes out.
        adapter.ResetReceive();
        const int set = adapter.SetBaudRate(code);
        wait.WaitMs(baudWaitMs);
        adapter.ResetReceive();
        // Only a return of 1 counts as success. Any other value ends the scan at once with baudSet
        // false and baudCode 0.
        if (set != 1) {
            scan.baudSet = false;
            return scan;
        }
        connection.RequestRead(1);
        wait.WaitMs(kRevisionWaitMs);
        std::string text;
        connection.GetRevisionText(1, text);
        // An empty text means no reply at this rate, and the loop tries the next, slower one. If
        // no rate answers, the scan returns baudSet true and baudCode 0.
        if (!text.empty()) {
            scan.baudCode = code;
            scan.revision = std::move(text);
            return scan;
        }
    }
    return scan;
}

int DetermineProtocol(MainTestWindow& window, PleaseWaitView& pleaseWaitView) {
    CanAdapter* adapter = window.GetAdapter();
    SensorConnection* connection = window.GetConnection();
    if (adapter == nullptr || connection == nullptr) return kProtocolUndetermined;
    WindowView& view = window.View();
    UiServices& services = window.Services();
    auto box = [&services](const std::string& text, MessageIcon icon, MessageButtons buttons) {
        return services.messages.Show(text, kBoxCaption, icon, buttons);
    };

    // The box is declared before every early return, so its destructor closes it on all paths. The
    // explicit Close calls make the box disappear before a message box appears.
    PleaseWaitBox pleaseWait(pleaseWaitView);

    view.ClearList(ctl::kBaudList);
    const uint32_t mask = connection->GetSupportedBauds();
    // Only rates whose bit is set in the supported mask are listed, each with its code as the
    // entry's data.
    for (uint32_t code = kBaud1M; code <= kBaud10k; code <<= 1) {
        if ((mask & code) != 0) view.AddListEntry(ctl::kBaudList, BaudCodeText(code), static_cast<int>(code));
    }
    // The window's current rate is selected again only if the refilled list still holds it.
    if (window.SelectBaudEntry(static_cast<uint32_t>(window.GetBaudCode())) >= 0) window.ApplyBaudSelection();

    // -1 marks that no rate has been detected until the scan finds one.
    window.SetDetectedBaud(-1);

    const RevisionScan scan = ScanRevisionByRate(*adapter, *connection, services.wait,
                                                 static_cast<uint32_t>(window.GetBaudWait()));
    if (!scan.baudSet) {
        pleaseWait.Close();
        box(kBaudSetErrorText, MessageIcon::Error, MessageButtons::Ok);
        return kProtocolUndetermined;
    }
    // For example, if the sensor answers at the 250 kbit/s code, that code becomes both the
    // window's rate and its detected rate. The list then follows the adapter's actual rate.
    if (scan.baudCode != 0) {
        window.SetBaudCode(static_cast<int>(scan.baudCode));
        window.SetDetectedBaud(static_cast<int>(scan.baudCode));
        window.SelectBaudEntry(adapter->GetBaudRate());
    } else {
        view.SetSelection(ctl::kProtocolList, -1);
    }

    // MatchPartNumber is called without the special sensor, so it gives 0-4 or kPartUnknown. The
    // range check rejects anything else as well.
    const int index = scan.baudCode != 0 ? MatchPartNumber(scan.revision) : kPartUnknown;
    if (index < 0 || index >= kProtocolCount) {
        pleaseWait.Close();
        box(kNotDeterminedText, MessageIcon::Error, MessageButtons::Ok);
        return kProtocolUndetermined;
    }
    // Only the X51 variant sets the connection's safety variant to 1.
    if (index == kProtocolX51) connection->SetSafetyVariant(1);

    view.SetSelection(ctl::kProtocolList, index);
    pleaseWait.Close();
    const MessageAnswer answer = box(FormatText(kDetectedQuestionText, ProtocolName(index).c_str()),
                                     MessageIcon::Question, MessageButtons::YesNo);
    // The answer only decides whether timer 4 starts the search; the detected index is returned
    // either way.
    if (answer == MessageAnswer::Yes) services.timers.StartTimer(kTimerSearch, kSearchTimerPeriodMs);
    return index;
}

void RunDetectionButton(MainTestWindow& window, PleaseWaitView& pleaseWait) {
    if (window.GetAdapter() == nullptr) return;
    // Detection always runs on the connection of protocol index 0. If detection fails, the index
    // is left at kProtocolUndetermined and the connection is not rebuilt again.
    window.SetProtocolIndex(0);
    window.RebuildConnection();
    const int index = DetermineProtocol(window, pleaseWait);
    window.SetProtocolIndex(index);
    if (index != kProtocolUndetermined) window.RebuildConnection();
}

}  // namespace trelvin::ui
