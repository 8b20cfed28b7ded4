// A bus port under a flood that never pauses: closing it still ends (the
// reader looks at its stop signal between bounded batches).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "sim/sensors/SimFrames.h"
#include "sim/vbus/BusPort.h"
#include "tests/support/TestSupport.h"

namespace trelvin::sim {
namespace {

TEST(BusPortFloodTest, ClosingEndsWhileTheFloodGoesOn) {
    test::ScopedBus bus;
    auto port = std::make_unique<vbus::BusPort>(250000, bus.Path(), 16);
    ASSERT_TRUE(port->Ok());
    // Every frame the port takes in brings the next one: the socket is never
    // found empty while the flood goes on, however the threads are scheduled.
    vbus::Node feeder(250000, bus.Path());
    std::mutex feederMutex;
    std::atomic<bool> flooding{true};
    const auto frame = StandardFrame(0x123, {1, 2, 3, 4, 5, 6, 7, 8});
    port->SetFilter([&](const vbus::WireFrame&) {
        if (flooding.load()) {
            std::lock_guard<std::mutex> lock(feederMutex);
            feeder.Send(frame);
        }
        return true;
    });
    {
        std::lock_guard<std::mutex> lock(feederMutex);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(feeder.Send(frame), 1);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (port->Overruns() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(port->Overruns(), 0u) << "the flood never filled the queue";

    // Closed in the background: should it hang, the flood is stopped below
    // and lets it go, so the test fails instead of hanging.
    auto closed = std::async(std::launch::async, [&] { port.reset(); });
    const bool closeEnded = closed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    flooding = false;
    closed.wait();
    EXPECT_TRUE(closeEnded) << "the reader never saw the stop signal";
}

}  // namespace
}  // namespace trelvin::sim
