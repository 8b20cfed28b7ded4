#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "can/CanAdapter.h"
#include "sensor/SensorConnection.h"
#include "ui/UiServices.h"

namespace trelvin::ui {

class MainTestWindow;
class PleaseWaitView;

// Fixed texts of protocol detection.
inline constexpr const char* kBaudSetErrorText = "Error Setting Baud rate.";
inline constexpr const char* kDetectedQuestionText =
    "Successfully determined %s\rWould you like to search for the sensor Node ID?";
inline constexpr const char* kNotDeterminedText =
    "Could not successfully determine the sensor protocol.Please make\r"
    "sure the sensor is powered and the USB CAN device connected.";
// The wait after each revision request.
inline constexpr uint32_t kRevisionWaitMs = 1000;
// The period of timer 4, which opens the sensor search after a detection.
inline constexpr int kSearchTimerPeriodMs = 1000;

// What the rate scan found: the first rate at which the sensor gave a
// firmware revision text.
struct RevisionScan {
    // False when the adapter refused a rate (the scan stopped there).
    bool baudSet = true;
    // True when the caller stopped the scan (onRate answered false).
    bool stopped = false;
    // The rate that answered, 0 when none did.
    uint32_t baudCode = 0;
    std::string revision;
};

// Tries every rate from 1 Mbit/s down to 10 kbit/s (codes 1, 2, 4 ... 256):
// resets the receive queue, sets the rate, waits `baudWaitMs`, resets the
// queue again, asks for item 1 (the firmware revision) and after 1000 ms
// takes the revision text; stops at the first rate that gave one, or at a
// rate the adapter refused. `onRate` (may be empty) hears each rate before it
// is tried and may stop the scan there by answering false. All waits go
// through `wait`.
RevisionScan ScanRevisionByRate(CanAdapter& adapter, SensorConnection& connection, UiWait& wait,
                                uint32_t baudWaitMs, const std::function<bool(uint32_t baudCode)>& onRate = {});

// Protocol detection of the main test window: the please-wait box, the baud
// list refilled from the connection, the rate scan, the part number, the
// protocol list's selection and the operator's answer (Yes starts timer 4,
// the sensor search). Answers the protocol index 0-4 determined, or
// kProtocolUndetermined. Needs the window's adapter and connection (answers
// kProtocolUndetermined at once without them).
int DetermineProtocol(MainTestWindow& window, PleaseWaitView& pleaseWait);

// The protocol detection button (1025): index 0 and its connection, the
// detection, and the connection of the variant found.
void RunDetectionButton(MainTestWindow& window, PleaseWaitView& pleaseWait);

}  // namespace trelvin::ui
