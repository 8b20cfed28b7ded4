#include <gtest/gtest.h>

#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <thread>
#include <vector>

#include "QtTestSupport.h"
#include "ui/qt/QtNotifyTarget.h"
#include "ui/qt/QtUiWait.h"
#include "ui/qt/UiEventGate.h"

namespace trelvin::ui::qt {
namespace {

using test::Drain;
using test::SpinUntil;

struct Received {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    bool onUiThread;
    bool gateHeld;
    bool operator==(const Received&) const = default;
};

// A window's object, its gate and a target whose handler records what it got.
struct Fixture {
    UiEventGate gate;
    std::unique_ptr<QObject> window = std::make_unique<QObject>();
    std::vector<Received> got;
    std::shared_ptr<QtNotifyTarget> target =
        QtNotifyTarget::Create(window.get(), gate, [this](uint32_t m, uintptr_t w, intptr_t l) {
            got.push_back({m, w, l, QThread::currentThread() == qApp->thread(), gate.IsHeld()});
        });

    // Posts from a worker thread, as a connection does.
    void PostFromWorker(const std::vector<uintptr_t>& results, uint32_t message = kMsgConnectionResult) {
        std::thread worker([&] {
            for (uintptr_t r : results) target->Post(message, r, 0);
        });
        worker.join();
    }
    std::vector<uintptr_t> Results() const {
        std::vector<uintptr_t> out;
        for (const Received& r : got) out.push_back(r.wParam);
        return out;
    }
};

TEST(QtNotifyTarget, WorkerResultsArriveOnTheUiThreadInOrder) {
    Fixture f;
    f.PostFromWorker({1, 0, 1, 7});
    EXPECT_TRUE(f.got.empty()) << "nothing is handled on the worker";
    ASSERT_TRUE(SpinUntil([&] { return f.got.size() == 4; }));
    EXPECT_EQ(f.Results(), (std::vector<uintptr_t>{1, 0, 1, 7}));
    for (const Received& r : f.got) {
        EXPECT_EQ(r.message, kMsgConnectionResult);
        EXPECT_EQ(r.lParam, 0);
        EXPECT_TRUE(r.onUiThread);
    }
}

// Results that arrive during a fixed wait on the UI thread are handled after
// it, in the order they came.
TEST(QtNotifyTarget, ResultsDuringAWaitComeAfterIt) {
    Fixture f;
    QtUiWait wait(f.gate);
    std::thread worker;
    QTimer::singleShot(20, [&] {
        worker = std::thread([&] {
            f.target->Post(kMsgConnectionResult, 1, 0);
            f.target->Post(kMsgDialogResult, 0, 0);
        });
    });
    wait.WaitMs(200);
    worker.join();
    EXPECT_TRUE(f.got.empty()) << "handled during the wait, or inside WaitMs";
    Drain();
    ASSERT_EQ(f.got.size(), 2u);
    EXPECT_EQ(f.got[0].message, kMsgConnectionResult);
    EXPECT_EQ(f.got[0].wParam, 1u);
    EXPECT_EQ(f.got[1].message, kMsgDialogResult);
    for (const Received& r : f.got) EXPECT_FALSE(r.gateHeld);
}

// However the window goes away - closed, its object destroyed, the target
// dropped - results on their way and results posted later reach nothing.
TEST(QtNotifyTarget, ClosedWindowReceivesNothing) {
    enum class Ending { Close, OwnerDestroyed, TargetDropped };
    for (Ending ending : {Ending::Close, Ending::OwnerDestroyed, Ending::TargetDropped}) {
        SCOPED_TRACE(static_cast<int>(ending));
        Fixture f;
        NotifyBinding binding{f.target, kMsgConnectionResult};  // as a connection holds it
        f.PostFromWorker({1, 1});                                // queued, not yet handled
        switch (ending) {
            case Ending::Close: f.target->Close(); break;
            case Ending::OwnerDestroyed: f.window.reset(); break;
            case Ending::TargetDropped: f.target.reset(); break;
        }
        if (f.target) {
            EXPECT_FALSE(f.target->IsOpen());
        }
        std::thread worker([&] {
            if (auto target = binding.target.lock()) target->Post(binding.message, 1, 0);
        });
        worker.join();
        Drain();
        EXPECT_TRUE(f.got.empty());
    }
}

// Results waiting in the gate when the window closes are dropped too.
TEST(QtNotifyTarget, ClosedDuringAWaitDropsTheQueuedResults) {
    Fixture f;
    f.gate.Hold();
    f.target->Post(kMsgConnectionResult, 1, 0);
    Drain();
    EXPECT_EQ(f.gate.Queued(), 1u);
    f.target->Close();
    f.gate.Release();
    Drain();
    EXPECT_TRUE(f.got.empty());
}

// The worker may hold the last reference: the target then ends on the
// worker thread, and its UI-side object is removed on the UI thread.
TEST(QtNotifyTarget, LastReferenceReleasedOnTheWorker) {
    Fixture f;
    QPointer<QObject> receiver = f.window->children().value(0);
    ASSERT_TRUE(receiver);
    std::shared_ptr<QtNotifyTarget> workerRef = std::move(f.target);
    std::thread worker([ref = std::move(workerRef)]() mutable {
        ref->Post(kMsgConnectionResult, 1, 0);
        ref.reset();
    });
    worker.join();
    ASSERT_TRUE(SpinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return receiver.isNull();
    }));
    Drain();
    EXPECT_TRUE(f.got.empty());
}

}  // namespace
}  // namespace trelvin::ui::qt
