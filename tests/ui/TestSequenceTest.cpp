// The test engine against a scripted sensor: every request the engine puts
// to the connection is recorded and answered by the test, in order, so each
// step runs without a worker thread and every fixed wait in virtual time.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "can/CanAdapter.h"
#include "sensor/ConnectionFactory.h"
#include "sensor/NotifyTarget.h"
#include "tests/ui/fakes/FakeServices.h"
#include "ui/ControlIds.h"
#include "ui/MainTestWindow.h"
#include "ui/TestSequence.h"

namespace trelvin::ui {
namespace {

// Fixed text returned by the engine's timestamp source, so the first line of every opening, as
// built by Opening, can be compared exactly.
constexpr const char* kStamp = "12/13/2026 09:30:00 AM";

// An item's code text as the sensor holds it: four characters, lowest byte
// first.
constexpr uint32_t Code(const char (&text)[5]) {
    // Each character is cast to uint8_t before widening so a character above 0x7F cannot
    // sign-extend over the higher bytes; for example Code("ABCD") gives 0x44434241, with 'A' in
    // the lowest byte.
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

// Counts the texts written into each control, so a repaint can be seen.
class CountingView final : public test::FakeWindowView {
public:
    using FakeWindowView::FakeWindowView;
    // Every call is counted, even one that writes the same text again, and is then passed on so
    // the base view still holds the text that GetText reads back.
    void SetText(int id, const std::string& text) override {
        ++textSets[id];
        FakeWindowView::SetText(id, text);
    }
    // Keyed by control id; operator[] starts an unseen id at 0, so a test can read a count before
    // any text was written.
    std::map<int, int> textSets;
};

// Adapter with no bus behind it: it reports kAdapterPeak, records the baud code it is given and
// counts resets and stream starts for the tests to check.
class EngineAdapter final : public CanAdapter {
public:
    int GetKind() override { return kAdapterPeak; }
    // The code is stored and 1 is returned for any value.
    int SetBaudRate(uint32_t code) override {
        baudCode_ = code;
        return 1;
    }
    int ResetReceive() override {
        ++resets;
        return 1;
    }
    // The count is taken before the base call runs, and the identification tests expect exactly
    // one stream start per run.
    void BeginStream() override {
        ++beginStreams;
        CanAdapter::BeginStream();
    }
    int resets = 0;
    int beginStreams = 0;
};

// A connection of one variant without a worker: the test answers for it.
class EngineConnection final : public SensorConnection {
public:
    // The J1939 range relies on kProtocolY63 through kProtocolY61 being adjacent indices; those
    // get node 0xF8 and baud mask 16, the rest 0x7F and 0x1FF, which is where the "F8h" and "7Fh"
    // of the expected opening lines come from.
    EngineConnection(CanAdapter& adapter, int index) : SensorConnection(adapter), index_(index) {
        const bool j1939 = index >= kProtocolY63 && index <= kProtocolY61;
        nodeId_.store(j1939 ? 0xF8 : 0x7F);
        supportedBauds_.store(j1939 ? 16 : 0x1FF);
        identifyDetails_.store(j1939 ? 1 : 0);
        // Slot 1 of the scale is 0.0 only for Y63; the test of an empty velocity display runs on
        // that variant.
        scale_[1].store(index == kProtocolY63 ? 0.0 : 1.0);
        if (index == kProtocolY61) SetAltVariant(1);
    }
    // Reports success without starting a thread; every request is answered instead by Bench::Pump
    // on the test's own thread.
    int StartWorker() override { return 1; }
    void StopWorker() override {}
    // J1939 variants allow 0 to 255 and the others 1 to 127, which is why "80" is rejected for Q51
    // but accepted for Y64 in the node ID cases.
    void GetAddressRange(uint32_t& lowest, uint32_t& highest) override {
        const bool j1939 = index_ >= kProtocolY63 && index_ <= kProtocolY61;
        lowest = j1939 ? 0 : 1;
        highest = j1939 ? 255 : 127;
    }
    // Supplies the text after "CAN Protocol: " in the opening, e.g. index 0 gives "Variant 0".
    void GetProtocolName(std::string& text) override { text = "Variant " + std::to_string(index_); }
    // J1939 identification starts at item 3, CANopen at item 0, matching the first read after
    // "stop 0" in the expected request lists.
    uint32_t GetFirstIdentifyItem() override { return index_ >= kProtocolY63 && index_ <= kProtocolY61 ? 3 : 0; }
    // The PGN is recorded before being passed on, so IdentificationY61 can check that the value
    // read from item 21 arrived here.
    void SetPgn(uint32_t pgn) override {
        pgnSet = pgn;
        SensorConnection::SetPgn(pgn);
    }
    // Holds the five live values a sample answer leaves behind: position, velocity and, in slots 2
    // to 4, the status bytes.
    void SetLive(const std::array<double, 5>& values) {
        for (std::size_t i = 0; i < values.size(); ++i) liveValues_[i].store(values[i]);
    }
    void SetRevision(std::string text) { SetRevisionText(std::move(text)); }
    uint32_t pgnSet = 0;

private:
    // Kept so GetAddressRange and GetFirstIdentifyItem can tell the J1939 variants apart after
    // construction.
    int index_;
};

// Records the requests in the order the engine puts them.
class RecordingRequests final : public SensorRequests {
public:
    // Each override only records text; nothing reaches the connection, so parameter and live
    // values change only when Bench::Apply answers the request.
    void Read(SensorConnection&, uint32_t item) override { Put("read " + std::to_string(item)); }
    void Write(SensorConnection&, uint32_t item) override { Put("write " + std::to_string(item)); }
    void StartStream(SensorConnection&) override { Put("start"); }
    void Sample(SensorConnection&) override { Put("sample"); }
    void StopStream(SensorConnection&, uint32_t flag) override { Put("stop " + std::to_string(flag)); }
    // queue is consumed by Bench::AnswerOne while all keeps the full history, so RequestsSince can
    // still list requests that were already answered.
    void Put(const std::string& request) {
        queue.push_back(request);
        all.push_back(request);
    }
    std::deque<std::string> queue;
    std::vector<std::string> all;
};

// A main window of one variant with the engine attached, a scripted sensor
// behind it and every service faked.
class Bench {
public:
    // runPreparation false lets a test change the sensor's answers before Prepare reads the
    // resolution and transmission type.
    explicit Bench(int protocol, bool runPreparation = true) {
        // Protocol and, for J1939, baud code 16 are stored before the window is built and opened,
        // so they are already in place when it opens.
        settings.Set("CANSetup", "Protocol", std::to_string(protocol));
        // The J1939 variants run at 250 kbit/s only.
        if (protocol >= kProtocolY63 && protocol <= kProtocolY61) settings.Set("CANSetup", "BaudRate", "16");
        // The adapter is passed by address; Start.DoesNothingWithoutAnAdapter passes nullptr here
        // instead.
        window = std::make_unique<MainTestWindow>(view, services, graph, &adapter, kMainLayoutStandard);
        // Whatever index the window picks, it gets an EngineConnection, which Connection() casts
        // back to without a check.
        window->SetConnectionMaker([](int index, CanAdapter& a) -> std::unique_ptr<SensorConnection> {
            return std::make_unique<EngineConnection>(a, index);
        });
        window->Open();
        // The engine is attached only after Open, and the recorder and the fixed timestamp are set
        // before any request or message can be produced.
        engine = TestSequence::Attach(*window);
        engine->SetRequests(requests);
        engine->SetTimestampSource([] { return std::string(kStamp); });
        // The sensor's answers.
        values = {{0, {0x00012345}}, {4, {5000}},        {7, {Code("Q51_")}}, {9, {Code("_M12")}},
                  {10, {Code("24V_")}}, {11, {Code("CAN_")}}, {12, {0}},   {15, {50}},
                  {17, {254}},          {18, {0}},           {21, {0xFF53}}, {22, {100}},
                  {23, {2600}}};
        Connection().SetRevision("0102");
        // By default every test begins with the resolution and transmission type already read:
        // 5000 from item 4 gives scale 0.005, and 254 from item 17 leaves the Start caption plain.
        if (runPreparation) Prepare();
    }

    // The static_cast relies on the connection maker set in the constructor being the only source
    // of connections.
    EngineConnection& Connection() { return *static_cast<EngineConnection*>(window->GetConnection()); }
    MainTestWindow::TestState& State() { return window->GetTestState(); }

    // What the start-up check ends with: phase 3, step 13 and a read of the
    // resolution; then the preparation runs to its end.
    void Prepare() {
        // Puts the engine where its start-up check would leave it, then queues that check's
        // pending "read 4" by hand so its answer drives the preparation to step 999, after a total
        // of "read 4" and "read 17".
        State().phase = 3;
        State().step = 13;
        requests->Put("read 4");
        Pump();
    }

    // Answers every request outstanding, in order, and those the answers
    // bring, until none is left.
    void Pump() {
        // The guard caps a run at 1000 answers; if requests keep coming, the ASSERT fails, which
        // ends Pump but not the calling test.
        for (int guard = 0; guard < 1000 && !requests->queue.empty(); ++guard) AnswerOne();
        ASSERT_TRUE(requests->queue.empty()) << "the engine keeps asking";
    }
    // The ordinal counts every answer since the Bench was built, the preparation's two included,
    // so tests key failAt on b.answered plus an offset: after preparation answered is 2, and
    // failAt[3] = 0 fails Q51's "read 0", the second request after Start.
    void AnswerOne() {
        const std::string request = requests->queue.front();
        requests->queue.pop_front();
        const int ordinal = answered++;
        const auto fail = failAt.find(ordinal);
        const int result = fail != failAt.end() ? fail->second : 1;
        // A failed request is not applied, so the connection keeps its earlier value and the
        // engine sees only the result passed as the message's first parameter.
        if (result == 1) Apply(request);
        window->OnMessage(kMsgConnectionResult, static_cast<uintptr_t>(result), 0);
    }
    // For a read, the front value is applied and popped only if another value follows, so the last
    // one sticks: {0, 0, 5000} answers 0, 0, 5000, 5000 and so on. An item with no entry still
    // succeeds but leaves the parameter as it was.
    void Apply(const std::string& request) {
        // rfind with position 0 is a prefix test for "read ".
        if (request.rfind("read ", 0) == 0) {
            const uint32_t item = static_cast<uint32_t>(std::stoul(request.substr(5)));
            auto it = values.find(item);
            if (it == values.end() || it->second.empty()) return;
            Connection().SetParameter(item, it->second.front());
            if (it->second.size() > 1) it->second.pop_front();
        } else if (request == "sample" && !samples.empty()) {
            Connection().SetLive(samples.front());
            samples.pop_front();
        }
    }

    void Press(int id) { window->OnCommand(id); }
    // Starts the test and answers everything up to the running stream.
    void StartAndPump() {
        Press(ctl::kStart);
        Pump();
    }
    // One tick of timer 1 while it runs, then the answers.
    bool Tick() {
        // Returns false without firing once the engine has stopped timer 1, so while (b.Tick())
        // ends when the engine ends its ticks.
        if (!timers.Running(kTimerUpdate)) return false;
        window->OnTimer(kTimerUpdate);
        Pump();
        return true;
    }
    std::vector<std::string> Messages() const { return window->GetMessageStore(); }
    // Requests from the test's Start on (the preparation's are left out).
    std::vector<std::string> RequestsSince(std::size_t from) const {
        // from must not exceed the size of all; tests take it from requests->all.size() just
        // before Start.
        return {requests->all.begin() + static_cast<std::ptrdiff_t>(from), requests->all.end()};
    }

    // Members are built in declaration order: journal and clock must come before the fakes that
    // take them, and services after the fakes it refers to, while window and engine are made in
    // the constructor body once all of these exist.
    test::Journal journal;
    VirtualClock clock;
    CountingView view{&journal};
    test::FakeTimers timers{&journal};
    test::FakeUiWait wait{clock, &journal};
    test::FakeWaitCursor cursor;
    test::FakeFileDialogs files;
    test::FakeShell shell;
    test::JournalMessageService messages{&journal};
    test::MemorySettings settings;
    test::FakeGraph graph{&journal};
    UiServices services{timers, wait, cursor, files, shell, messages, settings};
    EngineAdapter adapter;
    std::unique_ptr<MainTestWindow> window;
    // Created in the member initialiser, so it exists before the constructor body hands it to the
    // engine.
    std::shared_ptr<RecordingRequests> requests = std::make_shared<RecordingRequests>();
    std::shared_ptr<TestSequence> engine;
    std::map<uint32_t, std::deque<uint32_t>> values;
    // An ordinal with no entry is answered with 1.
    std::map<int, int> failAt;  // request ordinal -> result
    std::deque<std::array<double, 5>> samples;
    int answered = 0;
};

// The five lines the engine writes before the first answer, e.g. Opening("Variant 0", "500
// kbit/sec", "7Fh") for Q51.
std::vector<std::string> Opening(const std::string& protocol, const std::string& rate, const std::string& node) {
    return {std::string("Sensor Test Timestamp : ") + kStamp, "CAN Protocol: " + protocol, "Baud Rate: " + rate,
            "Node ID: " + node, "Attempting communications with sensor"};
}

// a is taken by value, so nested Join calls build a new list without changing their arguments.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The lines that follow once the start request succeeds, ending with the prompt to click Stop.
const std::vector<std::string> kStreamLines = {"Starting sensor data stream", "Success",
                                               "Streaming sensor data, click Stop to end"};

// ---- Whole identifications ------------------------------------------------------

struct VariantCase {
    // Used as the generated test's name suffix.
    const char* name;
    int protocol;
    std::vector<std::string> messages;
    std::vector<std::string> requests;
};

class Identification : public testing::TestWithParam<VariantCase> {};

TEST_P(Identification, AddsTheVariantsLinesAndStartsTheStream) {
    const VariantCase& k = GetParam();
    Bench b(k.protocol);
    // Measured after the preparation, so RequestsSince covers only the requests that Start causes.
    const std::size_t before = b.requests->all.size();
    b.StartAndPump();
    EXPECT_EQ(b.Messages(), k.messages);
    EXPECT_EQ(b.RequestsSince(before), k.requests);
    // After the start succeeds the engine is at phase 1, step 1, with timer 1 running at a period
    // of 100.
    EXPECT_EQ(b.State().phase, 1);
    EXPECT_EQ(b.State().step, 1);
    EXPECT_TRUE(b.timers.Running(kTimerUpdate));
    EXPECT_EQ(b.timers.Period(kTimerUpdate), 100);
    EXPECT_EQ(b.adapter.beginStreams, 1);
    // Item 0's answer 0x00012345 is shown as eight hexadecimal digits.
    EXPECT_EQ(b.window->GetSerialText(), "00012345");
    // An event-driven test takes the controls from the operator.
    EXPECT_FALSE(b.view.IsEnabled(ctl::kStart));
    EXPECT_TRUE(b.view.IsEnabled(ctl::kStop));
    for (int id : {ctl::kSearchSensor, ctl::kModifyParameters, ctl::kPrint, ctl::kPrintPdf, ctl::kProtocolList,
                   ctl::kBaudList})
        EXPECT_FALSE(b.view.IsEnabled(id)) << id;
    EXPECT_TRUE(b.messages.boxes.empty());
}

// "Q51" comes from item 7's Code("Q51_") and 254 from item 17; as expected here the padding
// underscore does not appear in the text.
const std::vector<std::string> kCanOpenLines = {"Success", "Sensor Model: Q51", "Sensor Serial Number: 00012345",
                                                "Sensor Firmware Revision: 0102", "Transmission Type = 254"};
// Connection, input voltage and output type come from items 9, 10 and 11; "_M12" is expected to
// show as "M12" and "24V_" as "24V".
const std::vector<std::string> kJ1939Lines = {"Success",
                                              "Sensor Connection: M12",
                                              "Sensor Input Voltage Code: 24V",
                                              "Sensor Output Type: CAN",
                                              "Sensor Model: Q51",
                                              "Sensor Serial Number: 00012345",
                                              "Sensor Firmware Revision: 0102"};
// Each J1939 variant except Y61 reads item 3 first, item 7 twice and item 17 last before "start".
const std::vector<std::string> kJ1939Requests = {"stop 0",  "read 3",  "read 7",  "read 9", "read 10",
                                                 "read 11", "read 7",  "read 0",  "read 1", "read 17",
                                                 "start"};

// Y61 reads item 22 where the others read 7 and adds items 21, 23, 15 and 12; its expected lines
// show 0xFF53 as "FF53 hex", the raw 100 and 2600 as 10 and 260 mm, their difference as the 250 mm
// stroke, and item 15's 50 as the cycle time.
INSTANTIATE_TEST_SUITE_P(
    Variants, Identification,
    testing::Values(
        VariantCase{"Q51", kProtocolQ51,
                    Join(Join(Opening("Variant 0", "500 kbit/sec", "7Fh"), kCanOpenLines), kStreamLines),
                    {"stop 0", "read 0", "read 7", "read 0", "read 1", "read 17", "start"}},
        // The safety variant's write goes ahead; its own result moves no step.
        VariantCase{"X51", kProtocolX51,
                    Join(Join(Opening("Variant 4", "500 kbit/sec", "7Fh"), kCanOpenLines), kStreamLines),
                    {"write 19", "stop 0", "read 0", "read 7", "read 0", "read 1", "read 17", "start"}},
        VariantCase{"Y63", kProtocolY63,
                    Join(Join(Opening("Variant 1", "250 kbit/sec", "F8h"), kJ1939Lines), kStreamLines),
                    kJ1939Requests},
        VariantCase{"Y64", kProtocolY64,
                    Join(Join(Opening("Variant 2", "250 kbit/sec", "F8h"), kJ1939Lines), kStreamLines),
                    kJ1939Requests},
        VariantCase{"Y61", kProtocolY61,
                    Join(Join(Join(Opening("Variant 3", "250 kbit/sec", "F8h"), kJ1939Lines),
                              {"PGN Number = FF53 hex", "Min Position 10 mm", "Max Position 260 mm",
                               "Sensor Stroke Length = 250 mm", "Cycle Time = 50 ms"}),
                         kStreamLines),
                    {"stop 0", "read 3", "read 22", "read 9", "read 10", "read 11", "read 7", "read 0", "read 1",
                     "read 21", "read 23", "read 15", "read 12", "start"}}),
    [](const testing::TestParamInfo<VariantCase>& info) { return std::string(info.param.name); });

TEST(IdentificationY61, HandsThePgnToTheConnection) {
    Bench b(kProtocolY61);
    b.StartAndPump();
    // The positions come back from the engine as raw values, 100 and 2600, not the millimetres
    // shown in the messages.
    EXPECT_EQ(b.Connection().pgnSet, 0xFF53u);
    EXPECT_EQ(b.engine->GetMinimumPosition(), 100);
    EXPECT_EQ(b.engine->GetMaximumPosition(), 2600);
}

TEST(IdentificationX51, TheWritesResultIsAbsorbedEvenWhenItFails) {
    Bench b(kProtocolX51);
    // After preparation, answered is the ordinal of the first request after Start, which for X51
    // is "write 19"; the messages expected are the same as when it succeeds.
    b.failAt[b.answered] = 0;  // the write of item 19
    b.StartAndPump();
    EXPECT_EQ(b.Messages(), Join(Join(Opening("Variant 4", "500 kbit/sec", "7Fh"), kCanOpenLines), kStreamLines));
}

// ---- Failures of the identification ---------------------------------------------------

struct FailureCase {
    int protocol;
    // Offset 0 is the first request after Start, e.g. Q51's "stop 0".
    int failingRequest;  // ordinal of the request that fails, counted from Start
    const char* message;
};

class IdentificationFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(IdentificationFailure, AddsTheStepsTextAndGivesTheControlsBack) {
    const FailureCase& k = GetParam();
    Bench b(k.protocol);
    // The preparation's answers are added to the offset, so the failure lands on the
    // k.failingRequest-th request from Start.
    b.failAt[b.answered + k.failingRequest] = 0;
    b.StartAndPump();
    ASSERT_FALSE(b.Messages().empty());
    EXPECT_EQ(b.Messages().back(), k.message);
    EXPECT_TRUE(b.view.IsEnabled(ctl::kStart));
    EXPECT_FALSE(b.view.IsEnabled(ctl::kStop));
    for (int id : {ctl::kSearchSensor, ctl::kModifyParameters, ctl::kPrint, ctl::kPrintPdf, ctl::kProtocolList,
                   ctl::kBaudList})
        EXPECT_TRUE(b.view.IsEnabled(id)) << id;
    // The engine flags a stop and, with no stream started, neither holds the wait cursor nor
    // leaves timer 1 or a request outstanding.
    EXPECT_TRUE(b.engine->IsStopRequested());
    // No stream runs, so no cursor waits for its end.
    EXPECT_EQ(b.cursor.depth, 0);
    EXPECT_FALSE(b.timers.Running(kTimerUpdate));
    EXPECT_TRUE(b.requests->queue.empty());
}

// Offsets follow the request lists above: for Q51, 0 stop 0, 1 read 0, 2 read 7, 3 read 0, 4 read
// 1, 5 read 17, 6 start; for Y63, 1 read 3, 2 read 7 (length), 3 to 5 reads 9, 10 and 11, 6 read 7
// (model), 7 read 0, 8 read 1.
INSTANTIATE_TEST_SUITE_P(
    Steps, IdentificationFailure,
    testing::Values(FailureCase{kProtocolQ51, 0, "Unable to stop sensor data stream"},
                    // A sensor that does not answer the first request.
                    FailureCase{kProtocolQ51, 1, "Unable to find a sensor on the CANBus network"},
                    FailureCase{kProtocolQ51, 2, "Unable to read sensor model"},
                    FailureCase{kProtocolQ51, 3, "Unable to read serial number"},
                    FailureCase{kProtocolQ51, 4, "Unable to read firmware revision"},
                    // Step 12's read has no text of its own: the last line comes again.
                    FailureCase{kProtocolQ51, 5, "Sensor Firmware Revision: 0102"},
                    FailureCase{kProtocolQ51, 6, "Unable to start sensor data stream"},
                    FailureCase{kProtocolY63, 1, "Unable to find a sensor on the CANBus network"},
                    FailureCase{kProtocolY63, 2, "Unable to read sensor length"},
                    FailureCase{kProtocolY63, 3, "Unable to read sensor connection type"},
                    FailureCase{kProtocolY63, 4, "Unable to read sensor input voltage specifier"},
                    FailureCase{kProtocolY63, 5, "Unable to read sensor output style"},
                    FailureCase{kProtocolY63, 6, "Unable to read sensor model"},
                    FailureCase{kProtocolY63, 7, "Unable to read serial number"},
                    FailureCase{kProtocolY63, 8, "Unable to read firmware revision"}));

TEST(IdentificationFailure, ASilentFirstRequestEndsTheTestWithNothingRunning) {
    Bench b(kProtocolY64);
    // Offset 1 is Y64's "read 3"; nothing else is written after the failure line, and the phase
    // falls to 0.
    b.failAt[b.answered + 1] = 0;
    b.StartAndPump();
    const std::vector<std::string> expected =
        Join(Opening("Variant 2", "250 kbit/sec", "F8h"), {"Unable to find a sensor on the CANBus network"});
    EXPECT_EQ(b.Messages(), expected);
    EXPECT_EQ(b.State().phase, 0);
    // Timer 1 was never started, so Tick reports false and fires nothing.
    EXPECT_FALSE(b.Tick());
}

TEST(IdentificationFailure, ATransmissionTypeAbove255EndsACanOpenTest) {
    Bench b(kProtocolQ51);
    // 300 is outside the accepted range of 1 to 255; the line is still written before the message
    // box appears and the test ends at step 999 without a stream.
    b.values[17] = {300};
    b.StartAndPump();
    EXPECT_EQ(b.Messages().back(), "Transmission Type = 300");
    EXPECT_EQ(b.messages.Texts(), std::vector<std::string>{TestSequence::kInvalidTypeAtIdentify});
    EXPECT_EQ(b.State().step, 999);
    EXPECT_TRUE(b.view.IsEnabled(ctl::kStart));
    EXPECT_FALSE(b.timers.Running(kTimerUpdate));
    // The next Start warns about it and goes on.
    b.values[17] = {254};
    b.StartAndPump();
    EXPECT_EQ(b.messages.Texts().back(), TestSequence::kInvalidTypeAtStart);
    EXPECT_EQ(b.Messages().back(), "Streaming sensor data, click Stop to end");
}

// ---- Node ID field ------------------------------------------------------------------------

struct NodeCase {
    int protocol;
    const char* text;
    // Tested by its first character, so an empty string means no box is expected.
    const char* box;      // "" for none
    const char* nodeLine; // "" when the test does not start
};

class NodeIdField : public testing::TestWithParam<NodeCase> {};

TEST_P(NodeIdField, GetsItsAnswer) {
    const NodeCase& k = GetParam();
    Bench b(k.protocol);
    // A line already in the list shows that a rejected entry empties the list before the box, and
    // no request follows.
    b.window->AddMessage("old line");
    b.view.SetText(ctl::kNodeIdEdit, k.text);
    const std::size_t before = b.requests->all.size();
    b.StartAndPump();
    if (*k.box) {
        EXPECT_EQ(b.messages.Texts(), std::vector<std::string>{k.box});
        EXPECT_TRUE(b.Messages().empty());  // the list was emptied first
        EXPECT_EQ(b.RequestsSince(before), std::vector<std::string>{});
        EXPECT_TRUE(b.view.IsEnabled(ctl::kStart));
    } else {
        EXPECT_TRUE(b.messages.boxes.empty());
        ASSERT_GE(b.Messages().size(), 4u);
        EXPECT_EQ(b.Messages()[3], k.nodeLine);
    }
}

// Unparsable "G" is taken as 00h, "x1f" as 1Fh and "80" as 80h; against Q51's range of 01h to 7Fh,
// 00h and 80h are rejected, while Y64's 0 to 255 accepts both.
INSTANTIATE_TEST_SUITE_P(
    Texts, NodeIdField,
    testing::Values(NodeCase{kProtocolQ51, "", "An entry is required in the highlighted field!", ""},
                    NodeCase{kProtocolQ51, "G", "The address (00h) is out of the allowable range of 01h to 7Fh", ""},
                    NodeCase{kProtocolQ51, "x1f", "", "Node ID: 1Fh"},
                    NodeCase{kProtocolQ51, "80", "The address (80h) is out of the allowable range of 01h to 7Fh", ""},
                    NodeCase{kProtocolY64, "80", "", "Node ID: 80h"},
                    NodeCase{kProtocolY64, "G", "", "Node ID: 00h"}));

TEST(NodeIdField, AnEmptyFieldGetsTheFocusWithItsTextSelected) {
    Bench b(kProtocolQ51);
    b.view.SetText(ctl::kNodeIdEdit, "");
    b.Press(ctl::kStart);
    // An empty entry also moves the focus to the node field with all of its text selected.
    EXPECT_EQ(b.view.focus, ctl::kNodeIdEdit);
    EXPECT_TRUE(b.view.focusSelectedAll);
}

TEST(NodeIdField, TheNodeGoesToTheConnectionAndTheMessagesTabIsSelected) {
    Bench b(kProtocolQ51);
    // Both the view's tab control and the window's own record are set to tab 1, so each can be
    // seen to return to 0.
    b.view.At(ctl::kTabs).currentTab = 1;
    b.window->SetCurrentTab(1);
    b.view.SetText(ctl::kNodeIdEdit, "x1f");
    b.StartAndPump();
    EXPECT_EQ(b.Connection().GetNodeId(), 0x1Fu);
    EXPECT_EQ(b.view.GetCurrentTab(ctl::kTabs), 0);
    EXPECT_EQ(b.window->GetCurrentTab(), 0);
}

// ---- Preparation -------------------------------------------------------------------------

struct ResolutionCase {
    // Successive answers to item 4; the last one repeats, as Bench::Apply keeps it.
    std::deque<uint32_t> answers;
    double scale;
    int reads;
};

class PreparationResolution : public testing::TestWithParam<ResolutionCase> {};

TEST_P(PreparationResolution, GivesThePositionScale) {
    const ResolutionCase& k = GetParam();
    // No preparation has run, so requests->all begins empty and holds only what Prepare causes.
    Bench b(kProtocolQ51, false);
    b.values[4] = k.answers;
    b.Prepare();
    EXPECT_DOUBLE_EQ(b.engine->GetPositionScale(), k.scale);
    std::vector<std::string> expected(static_cast<std::size_t>(k.reads), "read 4");
    expected.push_back("read 17");
    EXPECT_EQ(b.requests->all, expected);
    EXPECT_EQ(b.State().step, 999);
    // The retry count is back at 0 once the preparation has finished.
    EXPECT_EQ(b.engine->GetRetryCounter(), 0);
}

// 5000 and 10000 give 0.005 and 0.01 at once, any other non-zero value such as 1234 gives 0.1, and
// a 0 is read again up to three reads: {0, 0, 5000} takes three reads to reach 0.005, and {0, 0,
// 0} ends at 0.1.
INSTANTIATE_TEST_SUITE_P(Answers, PreparationResolution,
                         testing::Values(ResolutionCase{{5000}, 0.005, 1}, ResolutionCase{{10000}, 0.01, 1},
                                         ResolutionCase{{0, 0, 0}, 0.1, 3}, ResolutionCase{{1234}, 0.1, 1},
                                         ResolutionCase{{0, 10000}, 0.01, 2}, ResolutionCase{{0, 0, 5000}, 0.005, 3}));

struct TypeCase {
    std::deque<uint32_t> answers;
    int type;
    int reads;
    const char* caption;
};

class PreparationType : public testing::TestWithParam<TypeCase> {};

// The Start caption shows the sync countdown only for types 1 to 253; 254 and 255 leave it plain.
TEST_P(PreparationType, AcceptsOneTo255AndReReadsTheRest) {
    const TypeCase& k = GetParam();
    Bench b(kProtocolQ51, false);
    b.values[17] = k.answers;
    b.Prepare();
    EXPECT_EQ(b.State().transmissionType, k.type);
    std::vector<std::string> expected{"read 4"};
    expected.insert(expected.end(), static_cast<std::size_t>(k.reads), "read 17");
    EXPECT_EQ(b.requests->all, expected);
    EXPECT_EQ(b.view.GetText(ctl::kStart), k.caption);
    EXPECT_EQ(b.State().step, 999);
}

// 0 and values above 255 are read again; after three bad reads such as {256, 300, 0xFFFFFFFF} the
// type falls back to 254, and {0, 240} settles on 240 after two reads.
INSTANTIATE_TEST_SUITE_P(
    Answers, PreparationType,
    testing::Values(TypeCase{{254}, 254, 1, "Start"}, TypeCase{{255}, 255, 1, "Start"},
                    TypeCase{{1}, 1, 1, "Start \rRemaining Sync Requests: 1"},
                    TypeCase{{3}, 3, 1, "Start \rRemaining Sync Requests: 3"},
                    TypeCase{{0, 0, 0}, 254, 3, "Start"}, TypeCase{{256, 300, 0xFFFFFFFF}, 254, 3, "Start"},
                    TypeCase{{0, 240}, 240, 2, "Start \rRemaining Sync Requests: 240"}));

TEST(Preparation, AfterASearchStartsAtTheTransmissionType) {
    Bench b(kProtocolQ51, false);
    b.values[17] = {3};
    // Step 12 with "read 17" outstanding starts the preparation at the transmission type, skipping
    // the resolution read; the countdown is set from the type read.
    b.State().phase = 3;
    b.State().step = 12;
    b.requests->Put("read 17");
    b.Pump();
    EXPECT_EQ(b.State().transmissionType, 3);
    EXPECT_EQ(b.State().syncCountdown, 3);
}

// ---- Synchronous mode ------------------------------------------------------------------------

TEST(SynchronousMode, TypeThreeCountsDownTwiceThenTestsAndRefreshesOnThreeTicks) {
    Bench b(kProtocolQ51);
    // Type 3 is read again here, so the countdown starts at 3 and each Start press lowers the
    // number in the caption.
    b.values[17] = {3};
    b.Prepare();
    ASSERT_EQ(b.view.GetText(ctl::kStart), "Start \rRemaining Sync Requests: 3");
    const std::size_t before = b.requests->all.size();

    // The first two presses only count down: the expected request list below has nothing for them
    // and no message is written.
    b.StartAndPump();
    EXPECT_EQ(b.view.GetText(ctl::kStart), "Start \rRemaining Sync Requests: 2");
    b.StartAndPump();
    EXPECT_EQ(b.view.GetText(ctl::kStart), "Start \rRemaining Sync Requests: 1");
    EXPECT_EQ(b.RequestsSince(before), std::vector<std::string>{});
    EXPECT_TRUE(b.Messages().empty());

    // Answers to item 18 read during the ticks; with scale 0.005, 20000 shows as 100.000 and 20200
    // as 101.000.
    b.values[18] = {20000, 20200, 20400, 20600};
    // The third press runs the identification, ends with a read of item 4 instead of a stream
    // start, and resets the caption to 3.
    b.StartAndPump();
    EXPECT_EQ(b.view.GetText(ctl::kStart), "Start \rRemaining Sync Requests: 3");
    EXPECT_EQ(b.Messages(),
              Join(Opening("Variant 0", "500 kbit/sec", "7Fh"),
                   {"Success", "Sensor Model: Q51", "Sensor Serial Number: 00012345",
                    "Sensor Firmware Revision: 0102", "Transmission Type = 3"}));
    EXPECT_EQ(b.RequestsSince(before),
              (std::vector<std::string>{"stop 0", "read 0", "read 7", "read 0", "read 1", "read 17", "read 4"}));
    // Nothing is taken from the operator in synchronous mode.
    EXPECT_TRUE(b.view.IsEnabled(ctl::kStart));
    EXPECT_TRUE(b.view.IsEnabled(ctl::kSearchSensor));
    EXPECT_EQ(b.State().phase, 1);
    EXPECT_EQ(b.State().step, 999);
    EXPECT_DOUBLE_EQ(b.engine->GetPositionScale(), 0.005);

    // Each tick shows the count read before it and asks for the next one.
    std::vector<std::string> shown;
    while (b.Tick()) shown.push_back(b.view.GetText(ctl::kPositionDisplay));
    // The first tick has no count read yet and shows 0.000; after three ticks the engine stops
    // timer 1, so the last answer read, 20400, is never shown.
    EXPECT_EQ(shown, (std::vector<std::string>{"0.000", "100.000", "101.000"}));
    EXPECT_EQ(b.State().sampleTickCounter, 0);
    EXPECT_TRUE(b.graph.points.empty());  // the graph follows the stream only

    // The next test needs three presses again.
    b.StartAndPump();
    EXPECT_EQ(b.view.GetText(ctl::kStart), "Start \rRemaining Sync Requests: 2");
}

TEST(SynchronousMode, ATypeOfZeroOrBelowRunsTheTestAtOnce) {
    // The same check runs for both types, each on a fresh Bench.
    for (int type : {0, -5}) {
        Bench b(kProtocolQ51);
        b.State().transmissionType = type;
        b.State().syncCountdown = type;
        // -5 is sent as its wrapped unsigned value, and the expected line still shows -5.
        b.values[17] = {static_cast<uint32_t>(type)};
        b.StartAndPump();
        EXPECT_EQ(b.Messages().back(), "Transmission Type = " + std::to_string(type)) << type;
        EXPECT_TRUE(b.timers.Running(kTimerUpdate)) << type;
        const std::size_t count = b.Messages().size();
        // And again on the next press.
        b.StartAndPump();
        // Each press empties the list and writes the same lines again, so the count stays the
        // same.
        EXPECT_EQ(b.Messages().size(), count) << type;
        EXPECT_EQ(b.Messages().back(), "Transmission Type = " + std::to_string(type)) << type;
    }
}

TEST(SynchronousMode, ACountdownClearedByAProtocolChangeStillReachesTheTest) {
    Bench b(kProtocolQ51);
    b.State().transmissionType = 3;
    // Type 3 with its countdown already at 0 must still run the identification on the first press.
    b.State().syncCountdown = 0;
    b.StartAndPump();
    EXPECT_FALSE(b.Messages().empty());
}

// ---- Stream and display ----------------------------------------------------------------------

TEST(Stream, EachTickAsksForOneSampleAndItsResultUpdatesTheDisplays) {
    Bench b(kProtocolQ51);
    b.StartAndPump();
    // Each tick applies one of these: slot 0 to the position display and graph, slot 1 to the
    // velocity display.
    b.samples = {{12.5, -3.25, 0, 0, 0}, {12.75, 0.5, 0, 0, 0}};
    const std::size_t before = b.requests->all.size();
    ASSERT_TRUE(b.Tick());
    // Displays show three decimal places, so 12.5 is "12.500" and -3.25 is "-3.250".
    EXPECT_EQ(b.view.GetText(ctl::kPositionDisplay), "12.500");
    EXPECT_EQ(b.view.GetText(ctl::kVelocityDisplay), "-3.250");
    ASSERT_TRUE(b.Tick());
    EXPECT_EQ(b.view.GetText(ctl::kPositionDisplay), "12.750");
    EXPECT_EQ(b.graph.points, (std::vector<double>{12.5, 12.75}));
    EXPECT_EQ(b.RequestsSince(before), (std::vector<std::string>{"sample", "sample"}));
}

TEST(Stream, NoSecondSampleIsAskedForWhileOneIsOutstanding) {
    Bench b(kProtocolQ51);
    b.StartAndPump();
    // Two ticks with no answer in between leave one "sample" queued; the second tick asks for
    // nothing more.
    b.window->OnTimer(kTimerUpdate);
    b.window->OnTimer(kTimerUpdate);
    EXPECT_EQ(b.requests->queue, (std::deque<std::string>{"sample"}));
}

TEST(Stream, TheVelocityChannelPlotsTheVelocity) {
    Bench b(kProtocolQ51);
    // The radio is checked in the view and its command sent before Start, so the graph follows
    // slot 1 instead of slot 0.
    b.view.CheckRadio(ctl::kGraphVelocity, {ctl::kGraphPosition, ctl::kGraphVelocity});
    b.Press(ctl::kGraphVelocity);
    b.StartAndPump();
    b.samples = {{12.5, -3.25, 0, 0, 0}};
    b.Tick();
    EXPECT_EQ(b.graph.points, (std::vector<double>{-3.25}));
}

TEST(Stream, AVariantWithoutVelocityLeavesTheVelocityDisplayEmpty) {
    // Y63's connection has scale 0.0 in slot 1, and its velocity display stays empty whatever the
    // sample holds.
    Bench b(kProtocolY63);
    b.StartAndPump();
    b.samples = {{12.5, 7.0, 0, 0, 0}};
    b.Tick();
    EXPECT_EQ(b.view.GetText(ctl::kPositionDisplay), "12.500");
    EXPECT_EQ(b.view.GetText(ctl::kVelocityDisplay), "");
}

TEST(Stream, TheSpecialSensorShowsTenTimesThePositionAndPlotsItUnmultiplied) {
    Bench b(kProtocolQ51);
    // With the special sensor flag set before Start, the identification skips items 1 and 17 and
    // reads 4 and 12 before starting, and exactly one UI wait of 100 is recorded.
    b.State().specialSensor = 1;
    const std::size_t before = b.requests->all.size();
    b.StartAndPump();
    // After the serial number: the resolution, the offset, then the stream.
    EXPECT_EQ(b.RequestsSince(before),
              (std::vector<std::string>{"stop 0", "read 0", "read 7", "read 0", "read 4", "read 12", "start"}));
    EXPECT_EQ(b.Messages().back(), "Streaming sensor data, click Stop to end");
    EXPECT_EQ(b.wait.waits, std::vector<uint32_t>{100});
    b.samples = {{12.5, 1.0, 0, 0, 0}};
    b.Tick();
    // The display shows ten times the position, 12.5 as "125.000", while the graph gets 12.5.
    EXPECT_EQ(b.view.GetText(ctl::kPositionDisplay), "125.000");
    EXPECT_EQ(b.graph.points, std::vector<double>{12.5});
}

TEST(Stream, TheSameTextTwiceDoesNotRepaint) {
    Bench b(kProtocolQ51);
    b.StartAndPump();
    // 12.5004 rounds to the same "12.500" text and velocity 1.0 does not change either, so only
    // the third sample changes the position text.
    b.samples = {{12.5, 1.0, 0, 0, 0}, {12.5004, 1.0, 0, 0, 0}, {13.0, 1.0, 0, 0, 0}};
    b.Tick();
    const int positions = b.view.textSets[ctl::kPositionDisplay];
    const int velocities = b.view.textSets[ctl::kVelocityDisplay];
    b.Tick();  // "12.500" again
    EXPECT_EQ(b.view.textSets[ctl::kPositionDisplay], positions);
    EXPECT_EQ(b.view.textSets[ctl::kVelocityDisplay], velocities);
    b.Tick();
    EXPECT_EQ(b.view.textSets[ctl::kPositionDisplay], positions + 1);
    // Every sample still reaches the graph.
    EXPECT_EQ(b.graph.points.size(), 3u);
}

TEST(Stream, StopShowsTheWaitCursorUntilTheStreamHasEnded) {
    Bench b(kProtocolQ51);
    b.StartAndPump();
    b.Tick();
    // Stop gives the controls back at once but holds the wait cursor until the stream has ended.
    b.Press(ctl::kStop);
    EXPECT_EQ(b.cursor.depth, 1);
    EXPECT_TRUE(b.view.IsEnabled(ctl::kStart));
    EXPECT_FALSE(b.view.IsEnabled(ctl::kStop));
    EXPECT_TRUE(b.view.IsEnabled(ctl::kProtocolList));
    // The next tick stops the stream; the cursor stays until its result.
    b.window->OnTimer(kTimerUpdate);
    EXPECT_EQ(b.requests->queue, (std::deque<std::string>{"stop 1"}));
    EXPECT_FALSE(b.timers.Running(kTimerUpdate));
    EXPECT_EQ(b.cursor.depth, 1);
    b.AnswerOne();
    EXPECT_EQ(b.cursor.depth, 0);
    EXPECT_EQ(b.Messages().back(), "Sensor data stream ended");
    // A second stop follows; its result changes nothing.
    EXPECT_EQ(b.requests->queue, (std::deque<std::string>{"stop 0"}));
    b.Pump();
    EXPECT_EQ(b.Messages().back(), "Sensor data stream ended");
    // After the second stop the engine rests at step 3.
    EXPECT_EQ(b.State().step, 3);
}

TEST(Stream, TheSpecialSensorsStreamEndsWithOneStop) {
    Bench b(kProtocolQ51);
    b.State().specialSensor = 1;
    b.StartAndPump();
    b.Press(ctl::kStop);
    b.Tick();
    // For the special sensor "stop 1" is the last request made, with no "stop 0" after it.
    EXPECT_EQ(b.requests->all.back(), "stop 1");
    EXPECT_EQ(b.Messages().back(), "Sensor data stream ended");
}

TEST(Stream, ASensorThatFallsSilentEndsTheTestAndGivesTheControlsBack) {
    Bench b(kProtocolY64);
    b.StartAndPump();
    b.Tick();
    // These ordinals are the sample asked for on the next tick and the stop asked for on the tick
    // after it.
    b.failAt[b.answered] = 0;      // the next sample
    b.failAt[b.answered + 1] = 0;  // and the stop
    b.Tick();
    EXPECT_EQ(b.Messages().back(), "Error encountered during sensor data stream");
    EXPECT_TRUE(b.view.IsEnabled(ctl::kStart));
    // The failed sample writes its line and frees Start, but the cursor stays until the stop sent
    // on the next tick has an answer.
    EXPECT_EQ(b.cursor.depth, 1);
    b.Tick();
    // The failed stop still releases the cursor and leaves timer 1 stopped with nothing queued.
    EXPECT_EQ(b.Messages().back(), "Unable to stop sensor data stream");
    EXPECT_EQ(b.cursor.depth, 0);
    EXPECT_FALSE(b.timers.Running(kTimerUpdate));
    EXPECT_TRUE(b.requests->queue.empty());
    // The operator can start again.
    b.StartAndPump();
    EXPECT_EQ(b.Messages().back(), "Streaming sensor data, click Stop to end");
}

TEST(Stream, StopBeforeTheStreamHasStartedLeavesNoCursorBehind) {
    Bench b(kProtocolQ51);
    // Without Pump the identification's first request stays unanswered, so Stop arrives before any
    // stream exists and the cursor is not left raised.
    b.Press(ctl::kStart);
    b.Press(ctl::kStop);  // the identification is still running
    EXPECT_EQ(b.cursor.depth, 0);
}

struct StatusCase {
    const char* name;
    int protocol;
    // Copied into slots 2, 3 and 4 of the sample; slots 0 and 1 are fixed at 1.0 and 0.0.
    std::array<double, 3> bytes;  // live values 2, 3, 4
    std::array<char, 10> colours; // R red, G green, Y untouched (the label's yellow)
};

class StatusBits : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusBits, ShowTheStatusBytes) {
    const StatusCase& k = GetParam();
    Bench b(k.protocol);
    b.StartAndPump();
    b.samples = {{1.0, 0.0, k.bytes[0], k.bytes[1], k.bytes[2]}};
    b.Tick();
    for (int i = 0; i < 10; ++i) {
        const Rgb colour = b.view.GetBackColor(ctl::kStatusBits[i]);
        // Any colour other than the three named ones becomes '?', which no case expects.
        const char got = colour == kRed ? 'R' : colour == kGreen ? 'G' : colour == kYellow ? 'Y' : '?';
        EXPECT_EQ(got, k.colours[static_cast<std::size_t>(i)]) << "status bit " << i;
    }
}

// For Y64 and Y63 only the low byte of slot 2 counts and each set bit turns its field red: 0x81
// reds fields 0 and 7, 0x102 keeps 0x02 and reds field 1; fields 8 and 9 stay untouched. Y61 also
// uses slots 3 and 4, and field 6 can be left untouched.
INSTANTIATE_TEST_SUITE_P(
    Bytes, StatusBits,
    testing::Values(StatusCase{"Byte81", kProtocolY64, {0x81, 0, 0}, {'R', 'G', 'G', 'G', 'G', 'G', 'G', 'R', 'Y', 'Y'}},
                    StatusCase{"LowByteOnly", kProtocolY63, {0x102, 0, 0}, {'G', 'R', 'G', 'G', 'G', 'G', 'G', 'G', 'Y', 'Y'}},
                    StatusCase{"Y61Clear", kProtocolY61, {0, 0x3F, 1}, {'G', 'G', 'G', 'G', 'G', 'G', 'G', 'G', 'G', 'G'}},
                    StatusCase{"Y61Set", kProtocolY61, {1, 0x21, 1}, {'R', 'G', 'G', 'G', 'G', 'R', 'Y', 'R', 'R', 'R'}},
                    StatusCase{"Y61ThirdClear", kProtocolY61, {2, 0x42, 2}, {'G', 'R', 'G', 'G', 'G', 'G', 'Y', 'G', 'G', 'G'}}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST(StatusBitsRepaint, AFieldIsRecolouredOnlyWhenItsColourChanges) {
    Bench b(kProtocolY64);
    b.StartAndPump();
    // The second sample repeats the first, and the third clears bit 0 only.
    b.samples = {{1.0, 0.0, 0x81, 0, 0}, {1.0, 0.0, 0x81, 0, 0}, {1.0, 0.0, 0x80, 0, 0}};
    b.Tick();
    std::array<int, 10> sets{};
    for (int i = 0; i < 10; ++i) sets[static_cast<std::size_t>(i)] = b.view.At(ctl::kStatusBits[i]).backColourSets;
    b.Tick();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(b.view.At(ctl::kStatusBits[i]).backColourSets, sets[static_cast<std::size_t>(i)]) << i;
    b.Tick();
    // Only field 0 changes colour on the third sample; field 7 stays red and is not set again.
    EXPECT_EQ(b.view.At(ctl::kStatusBits[0]).backColourSets, sets[0] + 1);
    EXPECT_EQ(b.view.At(ctl::kStatusBits[7]).backColourSets, sets[7]);
}

TEST(StatusByte, TruncatesAndKeepsTheLowByte) {
    // 129.9 truncates to 129, which is 0x81; 0x1FF and -1.0 keep 0xFF; NaN and infinity give 0;
    // 256e6 is a multiple of 256, so 256e6 + 3 gives 3.
    EXPECT_EQ(LiveDisplay::StatusByte(129.9), 0x81);
    EXPECT_EQ(LiveDisplay::StatusByte(0x1FF), 0xFF);
    EXPECT_EQ(LiveDisplay::StatusByte(-1.0), 0xFF);
    EXPECT_EQ(LiveDisplay::StatusByte(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(LiveDisplay::StatusByte(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(LiveDisplay::StatusByte(256.0 * 1e6 + 3.0), 3);
}

// ---- Without a connection ------------------------------------------------------------------

TEST(Start, DoesNothingWithoutAnAdapter) {
    // A bundle of fakes with no adapter passed to the window, so Start writes no message and the
    // phase stays at 3.
    test::FakeUi ui;
    MainTestWindow window(ui.view, ui.services, ui.graph, nullptr, kMainLayoutStandard);
    window.Open();
    auto engine = TestSequence::Attach(window);
    window.OnCommand(ctl::kStart);
    EXPECT_TRUE(window.GetMessageStore().empty());
    EXPECT_EQ(window.GetTestState().phase, 3);
}

}  // namespace
}  // namespace trelvin::ui
