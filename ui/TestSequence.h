#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/LiveDisplay.h"
#include "ui/SensorRequests.h"

namespace trelvin::ui {

class MainTestWindow;

// The test engine of the main test window: Start, Stop, the identification
// of the sensor, the event-driven stream or synchronous readings, the
// preparation that reads resolution and transmission type, and the live
// display. It never waits on the bus: each step puts one request to the
// connection and goes on when the connection's result reaches the window.
//
// The window's TestState carries the fields other parts of the window set
// too (phase, step, transmission type, sync countdown, sample tick counter,
// special sensor flag); the rest of the test state lives here. Attach wires
// one engine to a window's start, stop, timer-1 and connection-result hooks;
// the desktop program and the console run the same engine that way.
class TestSequence {
public:
    explicit TestSequence(MainTestWindow& window);
    TestSequence(const TestSequence&) = delete;
    TestSequence& operator=(const TestSequence&) = delete;

    // Builds an engine for `window` and sets the window's start, stop,
    // updateTimer and connectionResult hooks to it. The hooks hold the engine,
    // so it lives as long as the window's hooks; the answer lets the caller
    // adjust it (tests: requests, time stamp).
    static std::shared_ptr<TestSequence> Attach(MainTestWindow& window);

    // Enters the preparation at `step`: 13 reads the resolution (item 4)
    // first, 12 the transmission type (item 17). The start-up check and a
    // successful sensor search end with this.
    static void EnterPreparation(MainTestWindow& window, int step);

    // ---- Window events -----------------------------------------------------
    void Start();                       // button 1011
    void Stop();                        // button 1012: the Stop routine
    void OnUpdateTimer();               // timer 1
    void OnResult(uintptr_t result);    // a connection result

    // ---- Adjustments (set before use) --------------------------------------
    // Where the requests go; the default forwards to the window's connection.
    void SetRequests(std::shared_ptr<SensorRequests> requests) { requests_ = std::move(requests); }
    // The local date and time for the time stamp line.
    void SetTimestampSource(std::function<std::string()> source) { timestamp_ = std::move(source); }

    // ---- State, for the window's other parts and for tests ------------------
    int GetRetryCounter() const { return retryCounter_; }
    double GetPositionScale() const { return positionScale_; }
    bool IsSamplePending() const { return samplePending_; }
    bool IsStopRequested() const { return stopRequested_; }
    bool IsWaitCursorShown() const { return cursorShown_; }
    bool IsUpdateTimerRunning() const { return timerRunning_; }
    int GetMinimumPosition() const { return minimumPosition_; }
    int GetMaximumPosition() const { return maximumPosition_; }
    int GetPgn() const { return pgn_; }
    const std::string& GetMessageText() const { return messageText_; }
    const LiveDisplay& GetDisplay() const { return display_; }

    // The caption of Start in synchronous mode for `count` presses left.
    static std::string SyncCaption(int count);
    // The local date and time as the time stamp line shows it.
    static std::string LocalTimestamp();
    // Millimetres per count for a resolution read from the sensor.
    static double ScaleOfResolution(uint32_t resolution);
    // A transmission type the preparation takes as read.
    static bool AcceptedTransmissionType(int type) { return type >= 1 && type <= 255; }

    static constexpr const char* kInvalidTypeAtStart =
        "Invalid Transmittion Type, please make sure you have selected the correct protocol.";
    static constexpr const char* kInvalidTypeAtIdentify =
        "Invalid Transmittion Type, Please make sure you have the correct Protocol selected";

private:
    bool EventDriven() const;
    void Say(const std::string& text);
    void SetMessageText(const std::string& text) { messageText_ = text; }
    void Read(uint32_t item);
    void StopRoutine();
    void ShowWaitCursor();
    void EndWaitCursor();
    void StartUpdateTimer();
    void StopUpdateTimer();
    void SynchronousStart();
    void UpdateDisplay();
    void Identify(uintptr_t result);
    void IdentifyStep(int step);
    void IdentifyTransmissionType();
    void Stream(uintptr_t result);
    void Prepare();
    void ShowStartCaption();

    MainTestWindow& window_;
    std::shared_ptr<SensorRequests> requests_;
    std::function<std::string()> timestamp_;
    LiveDisplay display_;

    int retryCounter_ = 0;
    double positionScale_ = 1.0;
    bool samplePending_ = false;
    bool stopRequested_ = false;
    int minimumPosition_ = 0;
    int maximumPosition_ = 0;
    int pgn_ = 0;
    std::string messageText_;
    bool cursorShown_ = false;
    bool timerRunning_ = false;
    // Results still to come of requests put ahead of the sequence (the X51
    // write at Start), taken without moving a step.
    int resultsToAbsorb_ = 0;
};

}  // namespace trelvin::ui
