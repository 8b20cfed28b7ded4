/*
 * Runs a sensor test as a chain of steps, each sending one request to the connection and waiting
 * for its result. Attach routes the window's start, stop, timer-1 and connection-result hooks to
 * Start, Stop, OnUpdateTimer and OnResult. Start checks the node id, writes the header lines and
 * sends a stream stop, whose result opens the identification. OnResult then passes each later
 * result to Identify, Stream or Prepare according to the phase in the window's TestState. Each
 * handler reads the step it was entered at and sets the step the next result will run. The
 * transmission type read during identification picks between the event-driven stream (types above
 * 240) and synchronous readings, where Start must be pressed a countdown of times.
 */
#include "ui/TestSequence.h"

#include <ctime>
#include <utility>

#include "common/MessageCatalogue.h"
#include "common/MessageService.h"
#include "sensor/ConnectionFactory.h"
#include "ui/ControlIds.h"
#include "ui/EntryText.h"
#include "ui/MainTestWindow.h"

namespace trelvin::ui {

namespace {

// Phases of the test state.
constexpr int kPhaseIdentify = 0;
constexpr int kPhaseStream = 1;
constexpr int kPhasePrepare = 3;
// No case label in IdentifyStep, Stream or Prepare matches this step, so later results in those
// phases take only their default paths until Start resets the step to 0.
constexpr int kNoStep = 999;

// Parameter items the sequence reads and writes.
constexpr uint32_t kItemSerial = 0;
constexpr uint32_t kItemRevision = 1;
constexpr uint32_t kItemResolution = 4;
constexpr uint32_t kItemModel = 7;
constexpr uint32_t kItemConnection = 9;
constexpr uint32_t kItemVoltage = 10;
constexpr uint32_t kItemOutput = 11;
constexpr uint32_t kItemOffset = 12;
constexpr uint32_t kItemCycleTime = 15;
constexpr uint32_t kItemTransmission = 17;
constexpr uint32_t kItemSafetyWrite = 19;
constexpr uint32_t kItemPgn = 21;
constexpr uint32_t kItemMinimum = 22;
constexpr uint32_t kItemMaximum = 23;

// Types 0..240 are synchronous and driven by the Start countdown, while anything higher is
// event-driven. kHighestValidType caps the types the two IsCanOpen protocols accept: a read of 300
// stops the test there but runs event-driven on other protocols.
constexpr int kHighestSynchronousType = 240;
constexpr int kHighestValidType = 255;
constexpr uint32_t kSerialReadPauseMs = 100;

// The controls Start takes from the operator during an event-driven test.
constexpr int kTestLockedControls[] = {ctl::kSearchSensor, ctl::kModifyParameters, ctl::kPrint,
                                       ctl::kPrintPdf,     ctl::kProtocolList,     ctl::kBaudList};

// An item's value as four characters, lowest byte first, "_" read as a
// space, blanks at both ends removed.
std::string CodeText(uint32_t value) {
    // Example: 0x5F425A41 gives the bytes 'A', 'Z', 'B', '_', so "AZB " is built and trimmed to
    // "AZB".
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((value >> (8 * i)) & 0xFF);
        text.push_back(c == '_' ? ' ' : c);
    }
    // Only spaces, including those made from '_', are trimmed, and a value made only of them gives
    // an empty string.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// These are the protocols whose transmission type is checked against kHighestValidType and whose
// "Transmission Type" line is shown.
bool IsCanOpen(int protocolIndex) { return protocolIndex == kProtocolQ51 || protocolIndex == kProtocolX51; }

// Failure texts of the identification, by test step.
int IdentifyFailureMessage(int step) {
    // A step outside 0..8 gives 0, and Identify then repeats the last text kept in messageText_
    // instead of a new one.
    switch (step) {
        case 0: return 46;
        case 1: return 63;
        case 2: return 95;
        case 3: return 96;
        case 4: return 97;
        case 5: return 98;
        case 6: return 94;
        case 7: return 38;
        case 8: return 41;
        default: return 0;
    }
}

}  // namespace

// The default requests go to the window's connection and the time stamp comes from the local
// clock. Tests replace both through SetRequests and SetTimestampSource.
TestSequence::TestSequence(MainTestWindow& window)
    : window_(window), requests_(std::make_shared<SensorRequests>()), timestamp_(&TestSequence::LocalTimestamp) {}

// Each hook captures the shared pointer, so the engine lives as long as any of the window's hooks
// holds it.
std::shared_ptr<TestSequence> TestSequence::Attach(MainTestWindow& window) {
    auto engine = std::make_shared<TestSequence>(window);
    MainTestWindow::Hooks& hooks = window.GetHooks();
    hooks.start = [engine](MainTestWindow&) { engine->Start(); };
    hooks.stop = [engine](MainTestWindow&) { engine->Stop(); };
    hooks.updateTimer = [engine](MainTestWindow&) { engine->OnUpdateTimer(); };
    hooks.connectionResult = [engine](MainTestWindow&, uintptr_t result) { engine->OnResult(result); };
    return engine;
}

// Static so the start-up check and the sensor search can use it without an engine. Only step 13
// reads the resolution, and any other step reads the transmission type. The next result then runs
// Prepare at that step.
void TestSequence::EnterPreparation(MainTestWindow& window, int step) {
    MainTestWindow::TestState& state = window.GetTestState();
    state.phase = kPhasePrepare;
    state.step = step;
    if (SensorConnection* connection = window.GetConnection())
        connection->RequestRead(step == 13 ? kItemResolution : kItemTransmission);
}

std::string TestSequence::SyncCaption(int count) {
    return FormatText("Start \rRemaining Sync Requests: %d", count);
}

// Builds a 12-hour time with AM/PM; the formatted line is 22 characters, well within the 64-byte
// buffer.
std::string TestSequence::LocalTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64] = {};
    std::strftime(text, sizeof text, "%m/%d/%Y %I:%M:%S %p", &local);
    return text;
}

// Only 5000 and 10000 are recognised (0.005 and 0.01 mm per count); any other resolution, 0
// included, gives 0.1.
double TestSequence::ScaleOfResolution(uint32_t resolution) {
    if (resolution == 5000) return 0.005;
    if (resolution == 10000) return 0.01;
    return 0.1;
}

// This includes types above 255, so a forced type of 254 or an out-of-range read both run
// event-driven.
bool TestSequence::EventDriven() const { return window_.GetTestState().transmissionType > kHighestSynchronousType; }

// The text is kept so that a later failure, whose step has no message of its own, can show it
// again.
void TestSequence::Say(const std::string& text) {
    messageText_ = text;
    window_.AddMessage(messageText_);
}

// Without a connection nothing is sent, so no result arrives and the sequence stays at its step.
void TestSequence::Read(uint32_t item) {
    if (SensorConnection* connection = window_.GetConnection()) requests_->Read(*connection, item);
}

// ---- Start and Stop ------------------------------------------------------------

void TestSequence::Start() {
    CanAdapter* adapter = window_.GetAdapter();
    SensorConnection* connection = window_.GetConnection();
    // Without an adapter and a connection, a press does nothing at all, not even the countdown.
    if (!adapter || !connection) return;
    MainTestWindow::TestState& state = window_.GetTestState();
    WindowView& view = window_.View();

    if (state.transmissionType <= kHighestSynchronousType) {
        if (state.transmissionType >= 1) {
            // Each press counts down; the press that reaches 0 runs the test.
            // A countdown already at 0 or below (a protocol change cleared it)
            // counts as reached rather than never reaching it.
            --state.syncCountdown;
            if (state.syncCountdown > 0) {
                view.SetText(ctl::kStart, SyncCaption(state.syncCountdown));
                return;
            }
            // Example with type 3: presses take the countdown 3→2 and 2→1 while showing the count,
            // and the press that reaches 0 runs the test and restores 3.
            state.syncCountdown = state.transmissionType;
            view.SetText(ctl::kStart, SyncCaption(state.syncCountdown));
        } else {
            // No countdown can start from a type of 0 or below: every press
            // runs the test.
            state.syncCountdown = state.transmissionType;
            // The caption shows 1 while the countdown keeps the type itself.
            view.SetText(ctl::kStart, SyncCaption(1));
        }
    } else if (state.transmissionType > kHighestValidType && IsCanOpen(window_.GetProtocolIndex())) {
        window_.Services().messages.Show(kInvalidTypeAtStart, kBoxCaption, MessageIcon::Warning, MessageButtons::Ok);
    }

    // Safety write of item 19 = 1 for X51; OnResult swallows its result through resultsToAbsorb_.
    if (window_.GetProtocolIndex() == kProtocolX51) {
        connection->SetParameter(kItemSafetyWrite, 1);
        requests_->Write(*connection, kItemSafetyWrite);
        // Its result comes ahead of the identification's first one.
        resultsToAbsorb_ = 1;
    }

    const std::string nodeText = view.GetText(ctl::kNodeIdEdit);
    window_.ClearMessages();
    view.SelectTab(ctl::kTabs, 0);
    window_.SetCurrentTab(0);

    // With no node id, the operator is warned, focus moves to the edit and no test starts.
    if (nodeText.empty()) {
        window_.Services().messages.Show(Msg(32), kBoxCaption, MessageIcon::Warning, MessageButtons::Ok);
        view.SetFocus(ctl::kNodeIdEdit, true);
        return;
    }
    const uint32_t nodeId = TrailingHexValue(nodeText);
    // The defaults accept every 32-bit id if GetAddressRange leaves them as they are.
    uint32_t lowest = 0;
    uint32_t highest = 0xFFFFFFFF;
    connection->GetAddressRange(lowest, highest);
    if (nodeId < lowest || nodeId > highest) {
        window_.Services().messages.Show(FormatText(Msg(33), nodeId, lowest, highest), kBoxCaption,
                                         MessageIcon::Warning, MessageButtons::Ok);
        return;
    }

    adapter->ResetReceive();
    // Only an event-driven test locks the controls; a synchronous one keeps Start enabled for the
    // countdown presses.
    if (EventDriven()) {
        view.SetEnabled(ctl::kStart, false);
        view.SetEnabled(ctl::kStop, true);
        for (int id : kTestLockedControls) view.SetEnabled(id, false);
    }

    Say(FormatText(Msg(29), timestamp_().c_str()));
    std::string protocolName;
    connection->GetProtocolName(protocolName);
    Say(FormatText(Msg(30), protocolName.c_str()));
    std::string baudText;
    adapter->GetBaudRateText(baudText);
    Say(FormatText(Msg(31), baudText.c_str()));
    Say(FormatText(Msg(34), nodeId));
    Say(Msg(35));

    window_.GetGraph().Reset();
    display_.Forget();
    if (EventDriven()) view.SetText(ctl::kPositionDisplay, "");
    view.SetText(ctl::kVelocityDisplay, "");

    // The test state must be reset before the stream stop goes out, because its result enters
    // Identify at step 0 in the identification phase.
    samplePending_ = true;
    stopRequested_ = false;
    state.step = 0;
    state.phase = kPhaseIdentify;

    connection->SetNodeId(nodeId);
    requests_->StopStream(*connection, 0);
}

void TestSequence::Stop() { StopRoutine(); }

// Re-enables the controls and only flags the stop. The next timer tick stops the timer, sets step
// 2 and sends StopStream(1), and Stream's step 2 ends the wait cursor.
void TestSequence::StopRoutine() {
    WindowView& view = window_.View();
    view.SetEnabled(ctl::kStart, true);
    view.SetEnabled(ctl::kStop, false);
    for (int id : kTestLockedControls) view.SetEnabled(id, true);
    // The cursor waits for the stream's end; with no stream running nothing
    // follows that would end it, so it is not shown.
    if (timerRunning_) ShowWaitCursor();
    stopRequested_ = true;
}

// The flag pairs each Begin with one End, however often a stop or a stream end repeats.
void TestSequence::ShowWaitCursor() {
    if (cursorShown_) return;
    window_.Services().waitCursor.Begin();
    cursorShown_ = true;
}

void TestSequence::EndWaitCursor() {
    if (!cursorShown_) return;
    window_.Services().waitCursor.End();
    cursorShown_ = false;
}

// timerRunning_ lets StopRoutine tell whether a tick will come to finish the stop.
void TestSequence::StartUpdateTimer() {
    window_.Services().timers.StartTimer(kTimerUpdate, window_.GetUpdatePeriod());
    timerRunning_ = true;
}

void TestSequence::StopUpdateTimer() {
    window_.Services().timers.StopTimer(kTimerUpdate);
    timerRunning_ = false;
}

// Starts three timed refreshes for a synchronous test. Step kNoStep leaves later stream results
// without a case, and the caption shows at least 1.
void TestSequence::SynchronousStart() {
    MainTestWindow::TestState& state = window_.GetTestState();
    StartUpdateTimer();
    if (CanAdapter* adapter = window_.GetAdapter()) adapter->BeginStream();
    state.phase = kPhaseStream;
    window_.View().SetText(ctl::kStart, SyncCaption(state.syncCountdown >= 1 ? state.syncCountdown : 1));
    state.step = kNoStep;
    samplePending_ = true;
    EndWaitCursor();
}

// ---- Timer 1 and the display -------------------------------------------------------

void TestSequence::OnUpdateTimer() {
    MainTestWindow::TestState& state = window_.GetTestState();
    SensorConnection* connection = window_.GetConnection();
    // A pending stop wins over sampling on the same tick.
    if (stopRequested_) {
        StopUpdateTimer();
        state.step = 2;
        // Step 2 makes the result of this stream stop land in Stream's step 2.
        if (connection) requests_->StopStream(*connection, 1);
        return;
    }
    // In event-driven mode this flag keeps one sample request outstanding: it is cleared here and
    // set again by Stream's step 1 when the result arrives.
    if (!samplePending_) return;
    if (EventDriven()) {
        samplePending_ = false;
        if (connection) requests_->Sample(*connection);
        return;
    }
    // Synchronous: three refreshes, then the timer rests until the next test.
    const int ticks = state.sampleTickCounter++;
    if (ticks >= 2) {
        StopUpdateTimer();
        state.sampleTickCounter = 0;
    }
    UpdateDisplay();
}

void TestSequence::UpdateDisplay() {
    LiveDisplay::Mode mode;
    mode.eventDriven = EventDriven();
    mode.specialSensor = window_.GetTestState().specialSensor != 0;
    mode.positionScale = positionScale_;
    display_.Update(window_, *requests_, mode);
}

// ---- Results ----------------------------------------------------------------------------

void TestSequence::OnResult(uintptr_t result) {
    // Results of requests sent ahead of the sequence are swallowed here without touching phase or
    // step.
    if (resultsToAbsorb_ > 0) {
        --resultsToAbsorb_;
        return;
    }
    // Prepare ignores the result value and reads what the connection holds.
    switch (window_.GetTestState().phase) {
        case kPhaseIdentify: Identify(result); break;
        case kPhaseStream: Stream(result); break;
        case kPhasePrepare: Prepare(); break;
        default: break;
    }
}

void TestSequence::Identify(uintptr_t result) {
    MainTestWindow::TestState& state = window_.GetTestState();
    if (result != 1) {
        if (const int id = IdentifyFailureMessage(state.step)) messageText_ = Msg(id);
        window_.AddMessage(messageText_);
        StopRoutine();
        return;
    }
    // The step is advanced before IdentifyStep runs, so a case that sets state.step itself
    // overrides the +1.
    const int step = state.step;
    state.step = step + 1;
    IdentifyStep(step);
}

// Each case handles the result of the read sent by the previous case, reports that value and sends
// the next read. Without identify details, case 1 jumps to step 6 so the model is reported next.
void TestSequence::IdentifyStep(int step) {
    MainTestWindow::TestState& state = window_.GetTestState();
    SensorConnection* connection = window_.GetConnection();
    if (!connection) return;
    const bool y61 = window_.GetProtocolIndex() == kProtocolY61;
    switch (step) {
        case 0:
            if (CanAdapter* adapter = window_.GetAdapter()) adapter->ResetReceive();
            Read(connection->GetFirstIdentifyItem());
            break;
        case 1:
            Say(Msg(42));
            if (!connection->HasIdentifyDetails()) state.step = 6;
            Read(y61 ? kItemMinimum : kItemModel);
            break;
        case 2:
            if (y61) minimumPosition_ = static_cast<int>(connection->GetParameter(kItemMinimum));
            Read(kItemConnection);
            break;
        case 3:
            Say(FormatText(Msg(91), CodeText(connection->GetParameter(kItemConnection)).c_str()));
            Read(kItemVoltage);
            break;
        case 4:
            Say(FormatText(Msg(92), CodeText(connection->GetParameter(kItemVoltage)).c_str()));
            Read(kItemOutput);
            break;
        case 5:
            Say(FormatText(Msg(93), CodeText(connection->GetParameter(kItemOutput)).c_str()));
            Read(kItemModel);
            break;
        case 6:
            Say(FormatText(Msg(89), CodeText(connection->GetParameter(kItemModel)).c_str()));
            Read(kItemSerial);
            break;
        // Special sensors skip the revision and go straight to the resolution at step 13.
        case 7: {
            const uint32_t serial = connection->GetParameter(kItemSerial);
            Say(FormatText(Msg(39), serial));
            window_.SetSerialText(FormatText("%08X", serial));
            if (state.specialSensor == 0) {
                Read(kItemRevision);
            } else {
                state.step = 13;
                Read(kItemResolution);
            }
            // Results that arrive during this pause are delivered after it, in order.
            window_.Services().wait.WaitMs(kSerialReadPauseMs);
            break;
        }
        case 8: {
            std::string revision;
            connection->GetRevisionText(1, revision);
            Say(FormatText(Msg(40), revision.c_str()));
            if (y61) {
                state.step = 9;
                Read(kItemPgn);
            } else {
                state.step = 12;
                Read(kItemTransmission);
            }
            break;
        }
        case 9:
            if (!y61) break;
            pgn_ = static_cast<int>(connection->GetParameter(kItemPgn));
            connection->SetPgn(static_cast<uint32_t>(pgn_));
            Say(FormatText("PGN Number = %04X hex", static_cast<unsigned>(pgn_)));
            state.step = 11;
            Read(kItemMaximum);
            break;
        case 10:
            Say(FormatText("Cycle Time = %d ms", static_cast<int>(connection->GetParameter(kItemCycleTime))));
            state.step = 12;
            Read(kItemOffset);
            break;
        // Reads the cycle time for step 10 first, then reports in tenths: min 100 and max 5100
        // show 10 mm, 510 mm and a 500 mm stroke.
        case 11:
            if (!y61) break;
            state.step = 10;
            maximumPosition_ = static_cast<int>(connection->GetParameter(kItemMaximum));
            Read(kItemCycleTime);
            Say(FormatText("Min Position %0.0f mm", minimumPosition_ * 0.1));
            Say(FormatText("Max Position %0.0f mm", maximumPosition_ * 0.1));
            Say(FormatText("Sensor Stroke Length = %0.0f mm", (maximumPosition_ - minimumPosition_) * 0.1));
            break;
        case 12:
            IdentifyTransmissionType();
            break;
        // Reached from case 7 by a special sensor, which goes on through step 12, or after
        // IdentifyTransmissionType read the resolution for a standard sensor, which starts
        // synchronous readings.
        case 13:
            positionScale_ = ScaleOfResolution(connection->GetParameter(kItemResolution));
            if (state.specialSensor != 0) {
                state.step = 12;
                Read(kItemOffset);
            } else {
                SynchronousStart();
            }
            break;
        default:
            break;
    }
}

// The connection is not checked here because only IdentifyStep calls this, after its own check.
// The step is already 13 from Identify, so the resolution read below returns to case 13.
void TestSequence::IdentifyTransmissionType() {
    MainTestWindow::TestState& state = window_.GetTestState();
    SensorConnection* connection = window_.GetConnection();
    const int type = static_cast<int>(connection->GetParameter(kItemTransmission));
    state.transmissionType = type;
    // The countdown starts at the type, so a synchronous test needs that many Start presses.
    state.syncCountdown = type;
    state.sampleTickCounter = 0;
    messageText_ = FormatText("Transmission Type = %d", type);
    const bool canOpen = IsCanOpen(window_.GetProtocolIndex());
    if (canOpen) window_.AddMessage(messageText_);

    if (type > kHighestValidType && canOpen) {
        state.step = kNoStep;
        window_.Services().messages.Show(kInvalidTypeAtIdentify, kBoxCaption, MessageIcon::Warning,
                                         MessageButtons::Ok);
        StopRoutine();
        return;
    }
    // An event-driven type starts the stream at step 0, and its confirmation arrives in Stream's
    // case 0.
    if (type > kHighestSynchronousType) {
        Say(Msg(43));
        state.phase = kPhaseStream;
        state.step = 0;
        requests_->StartStream(*connection);
        return;
    }
    if (state.specialSensor == 0)
        Read(kItemResolution);
    else
        SynchronousStart();
}

// Success moves the stream on: step 0 starts the timer and the adapter's stream, step 1 refreshes
// and allows the next sample, and step 2 confirms the stop. A standard sensor then gets one more
// stream stop, whose result at step 3 does nothing.
void TestSequence::Stream(uintptr_t result) {
    MainTestWindow::TestState& state = window_.GetTestState();
    if (result == 1) {
        switch (state.step) {
            case 0:
                Say(Msg(42));
                Say(Msg(45));
                StartUpdateTimer();
                state.step = 1;
                if (CanAdapter* adapter = window_.GetAdapter()) adapter->BeginStream();
                break;
            case 1:
                UpdateDisplay();
                samplePending_ = true;
                break;
            case 2:
                Say(Msg(48));
                EndWaitCursor();
                if (state.specialSensor == 0) {
                    if (SensorConnection* connection = window_.GetConnection())
                        requests_->StopStream(*connection, 0);
                }
                state.step = 3;
                break;
            default:
                break;
        }
        return;
    }
    switch (state.step) {
        case 0:
            messageText_ = Msg(44);
            StopRoutine();
            window_.AddMessage(messageText_);
            break;
        case 1:
            messageText_ = Msg(47);
            StopRoutine();
            window_.AddMessage(messageText_);
            break;
        // A stop is already under way here, so only the cursor ends.
        case 2:
            messageText_ = Msg(46);
            EndWaitCursor();
            window_.AddMessage(messageText_);
            break;
        default:
            window_.AddMessage(messageText_);
            break;
    }
}

// ---- Preparation ---------------------------------------------------------------------------

void TestSequence::Prepare() {
    // Resolution check: a read of 0 counts a retry. The first two zeros re-read, and the third
    // moves on to the transmission type anyway, as any nonzero read does.
    MainTestWindow::TestState& state = window_.GetTestState();
    SensorConnection* connection = window_.GetConnection();
    if (!connection) return;
    if (state.step == 13) {
        const uint32_t resolution = connection->GetParameter(kItemResolution);
        retryCounter_ = resolution == 0 ? retryCounter_ + 1 : 0;
        if (retryCounter_ == 1 || retryCounter_ == 2) {
            state.step = 13;
            Read(kItemResolution);
        } else {
            state.step = 12;
            Read(kItemTransmission);
            retryCounter_ = 0;
        }
        // The scale is set from every read, so a 0 resolution gives 0.1.
        positionScale_ = ScaleOfResolution(resolution);
        return;
    }
    if (state.step != 12) return;
    const int type = static_cast<int>(connection->GetParameter(kItemTransmission));
    state.transmissionType = type;
    state.syncCountdown = type;
    state.sampleTickCounter = 0;
    // Only types 1..255 are accepted. Any other read forces 254, which runs event-driven, and is
    // re-read up to twice: a type 0 read three times ends the preparation at 254.
    if (AcceptedTransmissionType(type)) {
        retryCounter_ = 0;
    } else {
        state.transmissionType = 254;
        ++retryCounter_;
    }
    if (retryCounter_ == 1 || retryCounter_ == 2) {
        state.step = 12;
        Read(kItemTransmission);
    } else {
        state.step = kNoStep;
        samplePending_ = true;
        // The next preparation counts its re-reads afresh.
        retryCounter_ = 0;
    }
    ShowStartCaption();
}

// Types 0..240 show the sync countdown, including a countdown of 0, and any other type gets the
// fixed caption.
void TestSequence::ShowStartCaption() {
    const MainTestWindow::TestState& state = window_.GetTestState();
    if (state.transmissionType >= 0 && state.transmissionType <= kHighestSynchronousType)
        window_.View().SetText(ctl::kStart, SyncCaption(state.syncCountdown));
    else
        window_.View().SetText(ctl::kStart, Msg(23));
}

}  // namespace trelvin::ui
