// The console event loop, its notify target and its waits.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/Clock.h"
#include "ui/console/ConsoleEventLoop.h"
#include "ui/console/ConsoleNotifyTarget.h"
#include "ui/console/ConsoleUiWait.h"

namespace trelvin::ui::console {
namespace {

// Results posted by two worker threads reach the handler on the loop's
// thread, each thread's results in the order it posted them, none lost.
TEST(ConsoleEventLoop, ResultsFromWorkerThreadsArriveOnTheLoopThreadInOrder) {
    ConsoleEventLoop loop;
    std::vector<uintptr_t> fromA, fromB;
    std::vector<std::thread::id> threads;
    auto target = ConsoleNotifyTarget::Create(loop, [&](uint32_t message, uintptr_t w, intptr_t) {
        threads.push_back(std::this_thread::get_id());
        (message == 1 ? fromA : fromB).push_back(w);
    });
    constexpr uintptr_t kCount = 500;
    std::thread a([&] {
        for (uintptr_t i = 0; i < kCount; ++i) target->Post(1, i, 0);
    });
    std::thread b([&] {
        for (uintptr_t i = 0; i < kCount; ++i) target->Post(2, i, 0);
    });
    EXPECT_TRUE(loop.RunUntil([&] { return fromA.size() + fromB.size() == 2 * kCount; }));
    a.join();
    b.join();
    ASSERT_EQ(fromA.size(), kCount);
    ASSERT_EQ(fromB.size(), kCount);
    for (uintptr_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(fromA[i], i);
        EXPECT_EQ(fromB[i], i);
    }
    for (const auto& id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}

// A closed target delivers nothing more, results already queued included.
TEST(ConsoleEventLoop, ClosedTargetDropsQueuedResults) {
    ConsoleEventLoop loop;
    int delivered = 0;
    auto target = ConsoleNotifyTarget::Create(loop, [&](uint32_t, uintptr_t, intptr_t) { ++delivered; });
    target->Post(1, 1, 0);
    std::thread([&] { target->Post(1, 2, 0); }).join();
    target->Close();
    target->Post(1, 3, 0);
    loop.RunPending();
    EXPECT_EQ(delivered, 0);
    EXPECT_FALSE(target->IsOpen());
}

// Ticks in virtual time: each timer ticks one period after its last tick,
// a restart takes the new period, a stopped timer is silent.
TEST(ConsoleEventLoop, TimersTickOnTheClock) {
    VirtualClock clock(1000);
    ConsoleEventLoop loop(clock);
    std::vector<std::string> ticks;
    loop.SetTimerHandler([&](int id) {
        ticks.push_back(std::to_string(id) + "@" + std::to_string(clock.TickMs() - 1000));
        if (id == 2) loop.StopTimer(2);  // a one-shot timer stops itself
    });
    loop.StartTimer(1, 100);
    loop.StartTimer(2, 250);
    EXPECT_FALSE(loop.RunUntil({}, 450));
    EXPECT_EQ(ticks, (std::vector<std::string>{"1@100", "1@200", "2@250", "1@300", "1@400"}));
    EXPECT_FALSE(loop.IsTimerRunning(2));

    ticks.clear();
    loop.StartTimer(1, 30);  // restarted with a new period
    EXPECT_FALSE(loop.RunUntil({}, 70));
    EXPECT_EQ(ticks, (std::vector<std::string>{"1@480", "1@510"}));
    loop.StopTimer(1);
    ticks.clear();
    EXPECT_FALSE(loop.RunUntil({}, 1000));
    EXPECT_TRUE(ticks.empty());
}

// A handler that takes longer than three periods leaves one late tick
// behind, not three; the one after it comes a period later.
TEST(ConsoleEventLoop, SlowHandlerTicksDoNotPileUp) {
    VirtualClock clock;
    ConsoleEventLoop loop(clock);
    std::vector<uint32_t> at;
    loop.SetTimerHandler([&](int) {
        at.push_back(clock.TickMs());
        if (at.size() == 1) clock.Advance(350);  // three periods inside one tick
    });
    loop.StartTimer(1, 100);
    loop.RunUntil([&] { return at.size() == 3; }, 10000);
    EXPECT_EQ(at, (std::vector<uint32_t>{100, 450, 550}));
}

// A fixed wait inside a handler runs nothing: a result and a tick that come
// due meanwhile are handled after the handler, result first (it was queued
// first), and the clock has moved on by the wait.
TEST(ConsoleEventLoop, EventsDuringAWaitFollowTheWaitingHandler) {
    VirtualClock clock;
    ConsoleEventLoop loop(clock);
    ConsoleUiWait wait(clock);
    std::vector<std::string> order;
    auto target = ConsoleNotifyTarget::Create(loop, [&](uint32_t, uintptr_t w, intptr_t) {
        order.push_back("result " + std::to_string(w));
    });
    loop.SetTimerHandler([&](int id) { order.push_back("tick " + std::to_string(id)); });
    loop.Post([&] {
        order.push_back("handler begins");
        loop.StartTimer(1, 50);
        std::thread([&] { target->Post(1074, 1, 0); }).join();
        wait.WaitMs(100);
        EXPECT_EQ(wait.TickMs(), 100u);
        order.push_back("handler ends");
    });
    loop.RunUntil([&] { return order.size() == 4; }, 1000);
    EXPECT_EQ(order, (std::vector<std::string>{"handler begins", "handler ends", "result 1", "tick 1"}));
}

// Quit from another thread ends a loop that waits without a timer.
TEST(ConsoleEventLoop, QuitFromAnotherThreadEndsTheRun) {
    ConsoleEventLoop loop;
    std::thread quitter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop.Quit();
    });
    EXPECT_FALSE(loop.RunUntil([] { return false; }));
    quitter.join();
    EXPECT_TRUE(loop.QuitRequested());
}

}  // namespace
}  // namespace trelvin::ui::console
