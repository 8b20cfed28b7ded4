// The connection's worker thread: service order, merging, result delivery,
// the firmware busy flag and prompt shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include "common/Clock.h"
#include "tests/sensor_worker/ProbeConnection.h"
#include "tests/support/RecordingNotifyTarget.h"
#include "tests/support/ScriptedAdapter.h"
#include "tests/support/TestSupport.h"

namespace trelvin::test {
namespace {

using Call = ProbeConnection::Call;
using Kind = SensorConnection::RequestKind;

uintptr_t Result(Kind kind) { return static_cast<uintptr_t>(ProbeConnection::ResultOf(kind)); }

class SensorWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection.SetNotifyTarget(target, kMsgConnectionResult);
        ASSERT_EQ(connection.StartWorker(), 1);
    }

    // Puts the worker inside a read of item 0 and keeps it there.
    void HoldWorker() {
        const std::size_t entered = connection.Calls().size() + 1;
        connection.Hold(SensorConnection::kRequestRead);
        connection.RequestRead(0);
        ASSERT_TRUE(connection.WaitEntered(entered));
    }

    std::vector<uintptr_t> PostedResults() {
        std::vector<uintptr_t> results;
        for (const auto& posted : target->Results()) results.push_back(posted.wParam);
        return results;
    }

    ScriptedAdapter adapter;
    VirtualClock clock;
    ProbeConnection connection{adapter, clock};
    std::shared_ptr<RecordingNotifyTarget> target = std::make_shared<RecordingNotifyTarget>();
};

TEST_F(SensorWorkerTest, PendingKindsAreServedInTheFixedOrder) {
    HoldWorker();
    // Queued in scrambled order while the worker is busy.
    connection.RequestStopStream(1);
    ASSERT_EQ(connection.RequestFirmwareDownload(5, "/tmp/image.bin"), 1);
    connection.RequestSample();
    connection.RequestWrite(7);
    connection.RequestStartStream();
    connection.RequestRead(9);  // read and write share the item cell: both see 9
    connection.ReleaseAll();

    ASSERT_TRUE(target->WaitForCount(7));
    const std::vector<Call> expected = {
        {SensorConnection::kRequestRead, 0},        {SensorConnection::kRequestRead, 9},
        {SensorConnection::kRequestWrite, 9},       {SensorConnection::kRequestStartStream, 0},
        {SensorConnection::kRequestSample, 0},      {SensorConnection::kRequestStopStream, 1},
        {SensorConnection::kRequestFirmwareDownload, 5},
    };
    EXPECT_EQ(connection.Calls(), expected);
    EXPECT_EQ(PostedResults(),
              (std::vector<uintptr_t>{
                  Result(SensorConnection::kRequestRead), Result(SensorConnection::kRequestRead),
                  Result(SensorConnection::kRequestWrite),
                  Result(SensorConnection::kRequestStartStream),
                  Result(SensorConnection::kRequestSample),
                  Result(SensorConnection::kRequestStopStream),
                  Result(SensorConnection::kRequestFirmwareDownload)}));
    for (const auto& posted : target->Results()) {
        EXPECT_EQ(posted.message, kMsgConnectionResult);
        EXPECT_EQ(posted.lParam, 0);
    }
}

TEST_F(SensorWorkerTest, RequestsOfOneKindMergeAndKeepTheLastValue) {
    HoldWorker();
    connection.RequestRead(3);
    connection.RequestRead(12);
    connection.RequestStopStream(1);
    connection.RequestStopStream(0);
    connection.ReleaseAll();

    ASSERT_TRUE(target->WaitForCount(3));
    const std::vector<Call> expected = {{SensorConnection::kRequestRead, 0},
                                        {SensorConnection::kRequestRead, 12},
                                        {SensorConnection::kRequestStopStream, 0}};
    EXPECT_EQ(connection.Calls(), expected);
    connection.StopWorker();
    EXPECT_EQ(target->Count(), 3u);
}

TEST_F(SensorWorkerTest, TwoQuickSamplesGiveOneOrTwoResults) {
    for (int round = 0; round < 50; ++round) {
        target->Clear();
        connection.RequestSample();
        connection.RequestSample();
        // Stop stream is served after every pending sample, so its result
        // closes the round.
        connection.RequestStopStream(0);
        std::size_t samples = 0;
        for (;;) {
            auto posted = target->Take();
            ASSERT_TRUE(posted.has_value());
            if (posted->wParam == Result(SensorConnection::kRequestStopStream)) break;
            EXPECT_EQ(posted->wParam, Result(SensorConnection::kRequestSample));
            ++samples;
        }
        EXPECT_GE(samples, 1u);
        EXPECT_LE(samples, 2u);
    }
}

// Counts posts in a counter that outlives the target.
class CountingTarget final : public NotifyTarget {
public:
    explicit CountingTarget(std::atomic<int>& count) : count_(count) {}
    void Post(uint32_t, uintptr_t, intptr_t) override { ++count_; }

private:
    std::atomic<int>& count_;
};

TEST_F(SensorWorkerTest, ClosedTargetReceivesNothing) {
    std::atomic<int> posts{0};
    auto dialog = std::make_shared<CountingTarget>(posts);
    connection.SetNotifyTarget(dialog, kMsgConnectionResult);
    connection.Hold(SensorConnection::kRequestFirmwareDownload);
    ASSERT_EQ(connection.RequestFirmwareDownload(1, "/tmp/fw.bin"), 1);
    ASSERT_TRUE(connection.WaitEntered(1));
    dialog.reset();  // the dialog closes before the transfer ends
    connection.RequestSample();
    connection.ReleaseAll();
    // The sample runs only after the transfer's result was handled.
    ASSERT_TRUE(connection.WaitEntered(2));
    connection.StopWorker();
    EXPECT_EQ(posts.load(), 0);
}

TEST_F(SensorWorkerTest, WithoutTargetTheOperationRunsAndNothingIsPosted) {
    connection.SetNotifyTarget(NotifyBinding{});
    HoldWorker();
    connection.RequestSample();
    connection.ReleaseAll();
    ASSERT_TRUE(connection.WaitEntered(2));  // the read's result has been handled

    connection.SetNotifyTarget(target, kMsgConnectionResult);
    connection.RequestStopStream(0);
    for (;;) {
        auto posted = target->Take();
        ASSERT_TRUE(posted.has_value());
        EXPECT_NE(posted->wParam, Result(SensorConnection::kRequestRead));
        if (posted->wParam == Result(SensorConnection::kRequestStopStream)) break;
    }
}

TEST_F(SensorWorkerTest, DialogBorrowsAndRestoresTheTarget) {
    auto dialog = std::make_shared<RecordingNotifyTarget>();
    const NotifyBinding previous = connection.GetNotifyTarget();
    connection.SetNotifyTarget(dialog, kMsgDialogResult);
    connection.RequestRead(3);
    ASSERT_TRUE(dialog->WaitForCount(1));
    connection.SetNotifyTarget(previous);
    connection.RequestRead(3);
    ASSERT_TRUE(target->WaitForCount(1));

    EXPECT_EQ(dialog->Results().at(0).message, kMsgDialogResult);
    EXPECT_EQ(dialog->Count(), 1u);
    EXPECT_EQ(target->Results().at(0).message, kMsgConnectionResult);
}

TEST_F(SensorWorkerTest, SecondFirmwareRequestIsRefusedUntilTheFirstHasFinished) {
    // The worker is inside a read when the firmware request comes: finishing
    // that read must not free the firmware request.
    HoldWorker();
    connection.Hold(SensorConnection::kRequestFirmwareDownload);
    ASSERT_EQ(connection.RequestFirmwareDownload(0x7F, "/home/op/Firmware/Q51_v2.S19"), 1);
    EXPECT_EQ(connection.IsBusy(), 1u);
    EXPECT_EQ(connection.RequestFirmwareDownload(0x10, "/tmp/other.bin"), 0);  // pending

    connection.Release(SensorConnection::kRequestRead);
    ASSERT_TRUE(target->WaitForCount(1));    // the read has finished
    ASSERT_TRUE(connection.WaitEntered(2));  // and the transfer runs
    EXPECT_EQ(connection.RequestFirmwareDownload(0x10, "/tmp/other.bin"), 0);  // running
    connection.ReleaseAll();
    ASSERT_TRUE(target->WaitForCount(2));

    ASSERT_EQ(connection.RequestFirmwareDownload(0x10, "/tmp/other.bin"), 1);
    ASSERT_TRUE(target->WaitForCount(3));
    EXPECT_EQ(connection.Calls().at(1), (Call{SensorConnection::kRequestFirmwareDownload, 0x7F}));
    EXPECT_EQ(connection.Calls().at(2), (Call{SensorConnection::kRequestFirmwareDownload, 0x10}));
    // The path is kept exactly as the operator chose it.
    EXPECT_EQ(connection.FirmwarePaths(),
              (std::vector<std::string>{"/home/op/Firmware/Q51_v2.S19", "/tmp/other.bin"}));
}

TEST_F(SensorWorkerTest, AFirmwareResultGoesOnlyToTheTargetThatStartedTheTransfer) {
    // The firmware dialog starts a transfer, closes (its target goes), and
    // the parameter dialog takes the target back while the transfer runs.
    auto firmwareDialog = std::make_shared<RecordingNotifyTarget>();
    auto parameterDialog = std::make_shared<RecordingNotifyTarget>();
    connection.SetNotifyTarget(firmwareDialog, kMsgConnectionResult);
    connection.Hold(SensorConnection::kRequestFirmwareDownload);
    ASSERT_EQ(connection.RequestFirmwareDownload(0x7F, "/tmp/a.bin"), 1);
    ASSERT_TRUE(connection.WaitEntered(1));
    firmwareDialog.reset();
    connection.SetNotifyTarget(parameterDialog, kMsgDialogResult);
    connection.ReleaseAll();
    // The parameter dialog's own read is answered to it, and nothing else is.
    connection.RequestRead(3);
    ASSERT_TRUE(parameterDialog->WaitForCount(1));
    EXPECT_EQ(parameterDialog->Results().at(0).wParam, Result(SensorConnection::kRequestRead));
    EXPECT_EQ(parameterDialog->Count(), 1u);
    EXPECT_EQ(target->Count(), 0u);

    // A transfer whose window is still open gets its result there, even when
    // the target changed meanwhile.
    auto second = std::make_shared<RecordingNotifyTarget>();
    connection.SetNotifyTarget(second, kMsgConnectionResult);
    connection.Hold(SensorConnection::kRequestFirmwareDownload);
    ASSERT_EQ(connection.RequestFirmwareDownload(0x7F, "/tmp/a.bin"), 1);
    ASSERT_TRUE(connection.WaitEntered(3));
    connection.SetNotifyTarget(parameterDialog, kMsgDialogResult);
    connection.ReleaseAll();
    ASSERT_TRUE(second->WaitForCount(1));
    EXPECT_EQ(second->Results().at(0).wParam, Result(SensorConnection::kRequestFirmwareDownload));
    EXPECT_EQ(second->Results().at(0).message, kMsgConnectionResult);
    connection.RequestRead(3);
    ASSERT_TRUE(parameterDialog->WaitForCount(2));
    EXPECT_EQ(parameterDialog->Results().at(1).wParam, Result(SensorConnection::kRequestRead));
}

TEST_F(SensorWorkerTest, EachFirmwareRequestStartsProgressAtZero) {
    ASSERT_EQ(connection.RequestFirmwareDownload(1, "/tmp/a.bin"), 1);
    ASSERT_TRUE(target->WaitForCount(1));
    EXPECT_EQ(connection.GetProgress(), ProbeConnection::kImageSize);
    EXPECT_EQ(connection.IsBusy(), 0u);

    connection.Hold(SensorConnection::kRequestFirmwareDownload);
    ASSERT_EQ(connection.RequestFirmwareDownload(1, "/tmp/a.bin"), 1);
    ASSERT_TRUE(connection.WaitEntered(2));
    EXPECT_EQ(connection.GetProgress(), 0u);
}

TEST_F(SensorWorkerTest, StopWorkerDropsPendingRequestsAndPostsNothingMore) {
    HoldWorker();
    connection.RequestWrite(2);
    connection.RequestSample();
    ASSERT_EQ(connection.RequestFirmwareDownload(1, "/tmp/a.bin"), 1);
    connection.StopWorker();

    EXPECT_EQ(connection.Calls().size(), 1u);
    EXPECT_EQ(target->Count(), 0u);
    EXPECT_FALSE(connection.IsWorkerRunning());
    EXPECT_FALSE(adapter.WaitAbort().Raised());
    EXPECT_EQ(connection.IsBusy(), 0u);

    // A restarted worker starts clean and serves new requests.
    ASSERT_EQ(connection.StartWorker(), 1);
    connection.RequestSample();
    ASSERT_TRUE(target->WaitForCount(1));
    EXPECT_EQ(connection.Calls().size(), 2u);
    EXPECT_EQ(connection.Calls().back().kind, SensorConnection::kRequestSample);
}

// ---- Shutdown while the worker waits on the bus ----------------------------

// Blocks its read in one long wait: on a silent bus, or in a fixed pause.
class BlockingConnection final : public SensorConnection {
public:
    enum class Wait { ReceiveFrame, Pause };
    BlockingConnection(CanAdapter& adapter, Clock& clock, Wait wait)
        : SensorConnection(adapter, clock), wait_(wait) {}
    ~BlockingConnection() override { StopWorker(); }

    int ReadParameter(uint32_t) override {
        entered.store(true);
        if (wait_ == Wait::Pause) {
            pauseResult.store(Pause(30000) ? 1 : 0);
            return 1;
        }
        CanFrame frame;
        return ReceiveFrameWithId(frame, 0x5FF, 5000, 1000);
    }

    std::atomic<bool> entered{false};
    std::atomic<int> pauseResult{-1};

private:
    Wait wait_;
};

class StopWhileWaitingTest : public ::testing::TestWithParam<BlockingConnection::Wait> {};

TEST_P(StopWhileWaitingTest, StopWorkerEndsTheWaitEarly) {
    ScriptedAdapter adapter;
    SteadyClock clock;  // real time: the wait would last 30 s or more
    BlockingConnection connection(adapter, clock, GetParam());
    auto target = std::make_shared<RecordingNotifyTarget>();
    connection.SetNotifyTarget(target, kMsgConnectionResult);
    ASSERT_EQ(connection.StartWorker(), 1);
    connection.RequestRead(0);
    if (GetParam() == BlockingConnection::Wait::ReceiveFrame) {
        ASSERT_TRUE(adapter.WaitUntilReading());
    } else {
        while (!connection.entered.load()) std::this_thread::yield();
    }

    const auto start = std::chrono::steady_clock::now();
    connection.StopWorker();
    const auto elapsed = std::chrono::steady_clock::now() - start;

    // Far below the first 5 s bus timeout (the whole wait would take 30 s
    // or more); a StopWorker that waited for the bus could not pass this.
    EXPECT_LT(elapsed, std::chrono::seconds(4));
    EXPECT_FALSE(connection.IsWorkerRunning());
    EXPECT_FALSE(adapter.WaitAbort().Raised());
    EXPECT_EQ(target->Count(), 0u);
    if (GetParam() == BlockingConnection::Wait::Pause) {
        EXPECT_EQ(connection.pauseResult.load(), 0);
    } else {
        EXPECT_EQ(adapter.ReadTimeouts().size(), 1u);  // stopped at the first wait
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, StopWhileWaitingTest,
                         ::testing::Values(BlockingConnection::Wait::ReceiveFrame,
                                           BlockingConnection::Wait::Pause));

// ---- Start and stop without a worker --------------------------------------

TEST(SensorWorkerLifecycle, StopWorkerWithoutWorkerDoesNothing) {
    ScriptedAdapter adapter;
    ProbeConnection connection(adapter);
    connection.StopWorker();
    connection.StopWorker();
    EXPECT_FALSE(connection.IsWorkerRunning());
    EXPECT_FALSE(adapter.WaitAbort().Raised());
}

TEST(SensorWorkerLifecycle, RequestsMadeBeforeStartAreServedOnStart) {
    ScriptedAdapter adapter;
    ProbeConnection connection(adapter);
    auto target = std::make_shared<RecordingNotifyTarget>();
    connection.SetNotifyTarget(target, kMsgConnectionResult);
    connection.RequestRead(7);
    ASSERT_EQ(connection.StartWorker(), 1);
    ASSERT_TRUE(target->WaitForCount(1));
    EXPECT_EQ(connection.Calls().at(0), (Call{SensorConnection::kRequestRead, 7}));
}

// The start hook runs on the worker before anything queued earlier, and
// StartWorker returns only when it is done (the caller may use the adapter).
class HookedConnection final : public ProbeConnection {
public:
    using ProbeConnection::ProbeConnection;
    ~HookedConnection() override { StopWorker(); }

    std::atomic<int> hookRuns{0};
    std::size_t callsBeforeHook = 99;
    std::thread::id hookThread;

protected:
    void OnWorkerStart() override {
        callsBeforeHook = Calls().size();
        hookThread = std::this_thread::get_id();
        ++hookRuns;
    }
};

TEST(SensorWorkerLifecycle, StartHookRunsOnTheWorkerBeforeQueuedRequests) {
    ScriptedAdapter adapter;
    HookedConnection connection(adapter);
    auto target = std::make_shared<RecordingNotifyTarget>();
    connection.SetNotifyTarget(target, kMsgConnectionResult);
    connection.RequestRead(7);
    ASSERT_EQ(connection.StartWorker(), 1);
    EXPECT_EQ(connection.hookRuns.load(), 1);  // done when StartWorker returns
    EXPECT_EQ(connection.callsBeforeHook, 0u);
    EXPECT_NE(connection.hookThread, std::this_thread::get_id());
    ASSERT_TRUE(target->WaitForCount(1));
    EXPECT_EQ(connection.Calls().at(0), (Call{SensorConnection::kRequestRead, 7}));
    EXPECT_EQ(connection.StartWorker(), 1);  // already running: no second hook
    connection.StopWorker();
    EXPECT_EQ(target->Count(), 1u);  // the hook posts nothing
    ASSERT_EQ(connection.StartWorker(), 1);  // a restarted worker runs it again
    EXPECT_EQ(connection.hookRuns.load(), 2);
    connection.StopWorker();
}

TEST(SensorWorkerLifecycle, SecondStartKeepsTheOneWorker) {
    ScriptedAdapter adapter;
    ProbeConnection connection(adapter);
    int started = 0;
    connection.SetThreadStarter([&](std::function<void()> body) {
        ++started;
        return std::thread(std::move(body));
    });
    EXPECT_EQ(connection.StartWorker(), 1);
    EXPECT_EQ(connection.StartWorker(), 1);
    EXPECT_EQ(started, 1);
    connection.StopWorker();
}

TEST(SensorWorkerLifecycle, ThreadCreationFailureIsReported) {
    ScriptedAdapter adapter;
    ProbeConnection connection(adapter);
    RecordingMessageService messages;
    connection.SetMessageService(&messages);
    connection.SetThreadStarter([](std::function<void()>) -> std::thread {
        throw std::system_error(EAGAIN, std::generic_category());
    });

    EXPECT_EQ(connection.StartWorker(), 0);
    EXPECT_FALSE(connection.IsWorkerRunning());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, "Unable to create communications thread. Error = 11");
    EXPECT_EQ(messages.boxes[0].buttons, MessageButtons::Ok);
    connection.StopWorker();  // harmless after the failure
}

}  // namespace
}  // namespace trelvin::test
