// Interrupt polling from several threads: a callback that takes its time holds up no other
// thread that polls meanwhile, and the callbacks are never asked by two threads at once.
#include "graph_fixtures.h"
#include "gate.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

int heldCallback(void* gate) {
    static_cast<Gate*>(gate)->pass();
    return 1;
}

TEST(InterruptThreads, ASlowCallbackHoldsUpNoOtherPoller) {
    ZuiNode::clearInterrupt();
    TestNode* node = new TestNode;
    Gate gate(2); // holds every caller of the callback, should there be two
    void* handle = ZuiNode::addInterruptCallback(heldCallback, &gate);

    Event firstDone, secondDone;
    int first = -1, second = -1;
    std::thread poller([&] {
        first = node->checkInterrupt();
        firstDone.set();
    });
    ASSERT_TRUE(gate.waitArrived());
    std::thread other([&] {
        second = node->checkInterrupt();
        secondDone.set();
    });
    EXPECT_TRUE(secondDone.wait()) << "held up by another thread's interrupt callback";
    EXPECT_FALSE(firstDone.isSet());
    EXPECT_EQ(gate.arrived(), 1) << "the callback was asked by both threads at once";
    EXPECT_EQ(second, 0) << "nothing has raised the interrupt yet";
    gate.open();
    poller.join();
    other.join();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(ZuiNode::getInterruptState(), 2);

    ZuiNode::removeInterruptCallback(handle);
    ZuiNode::clearInterrupt();
    EXPECT_EQ(node->checkInterrupt(), 0);
    delete node;
}

} // namespace
