#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "QtTestSupport.h"
#include "ui/qt/UiEventGate.h"

namespace trelvin::ui::qt {
namespace {

using test::Drain;

TEST(UiEventGate, OpenGateDeliversAtOnce) {
    UiEventGate gate;
    std::vector<std::string> got;
    gate.Deliver(nullptr, [&] { got.push_back("a"); });
    EXPECT_EQ(got, std::vector<std::string>{"a"});
    EXPECT_EQ(gate.Queued(), 0u);
}

// Held by nested waits, the gate queues; the deliveries run from the event
// loop after the last wait, never inside Release, oldest first.
TEST(UiEventGate, HeldGateQueuesUntilTheLastWaitEnds) {
    UiEventGate gate;
    std::vector<std::string> got;
    gate.Hold();
    gate.Deliver(nullptr, [&] { got.push_back("a"); });
    gate.Hold();
    gate.Deliver(nullptr, [&] { got.push_back("b"); });
    gate.Release();
    Drain();
    EXPECT_TRUE(got.empty()) << "still held by the outer wait";
    gate.Release();
    EXPECT_TRUE(got.empty()) << "delivered after the waiting handler returns, not inside it";
    // Arriving after the wait but before the queue is handed over: behind it.
    gate.Deliver(nullptr, [&] { got.push_back("c"); });
    EXPECT_TRUE(got.empty());
    Drain();
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(gate.IsHeld());
}

// A delivery that waits again: what arrives during that wait keeps its turn
// behind the deliveries queued before.
TEST(UiEventGate, DeliveryThatWaitsKeepsTheOrder) {
    UiEventGate gate;
    std::vector<std::string> got;
    gate.Hold();
    gate.Deliver(nullptr, [&] {
        got.push_back("a");
        gate.Hold();
        gate.Deliver(nullptr, [&] { got.push_back("d"); });
        Drain();
        gate.Release();
    });
    gate.Deliver(nullptr, [&] { got.push_back("b"); });
    gate.Deliver(nullptr, [&] { got.push_back("c"); });
    gate.Release();
    Drain();
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(UiEventGate, DeliveryOfADestroyedOwnerIsDropped) {
    UiEventGate gate;
    std::vector<std::string> got;
    auto owner = std::make_unique<QObject>();
    QObject keeper;
    gate.Hold();
    gate.Deliver(owner.get(), [&] { got.push_back("gone"); });
    gate.Deliver(&keeper, [&] { got.push_back("kept"); });
    owner.reset();
    gate.Release();
    Drain();
    EXPECT_EQ(got, std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace trelvin::ui::qt
