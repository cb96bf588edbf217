/*
 * Exercises the signal and process calls of ose and the debug console. Each signal test attaches
 * its own thread as a process first and detaches it last, so that it can own a queue. Buffers are
 * passed by the address of their pointer, from alloc through send and receive to free_buf.
 */
#include <gtest/gtest.h>

#include "dbgcon.h"
#include "ose.h"

namespace {

// A selective receive takes the first admitted signal and leaves the
// others queued in their order.
TEST(Ose, SelectiveReceiveLeavesOtherSignalsQueued)
{
    ose::PROCESS me = ose::attach_current_thread("test");
    for (ose::SIGSELECT no : {7u, 3u, 9u, 3u}) {
        ose::SIGNAL* s = ose::alloc(8, no);
        ose::send(&s, me);
    }
    // The first element is the number of signal numbers that follow; a count of 0 admits every
    // signal.
    const ose::SIGSELECT only3[] = {1, 3};
    const ose::SIGSELECT any[] = {0};
    ose::SIGNAL* a = ose::receive(only3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->sig_no, 3u);
    EXPECT_EQ(ose::sender(&a), me);
    ose::free_buf(&a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(ose::queued_count(me), 3u);
    std::vector<ose::SIGSELECT> order;
    for (int i = 0; i < 3; i++) {
        ose::SIGNAL* s = ose::receive(any);
        order.push_back(s->sig_no);
        ose::free_buf(&s);
    }
    // Sent as 7, 3, 9, 3; taking the first 3 leaves 7, 9, 3.
    EXPECT_EQ(order, (std::vector<ose::SIGSELECT>{7, 9, 3}));
    // The queue is empty by now, so the wait runs out and yields null.
    EXPECT_EQ(ose::receive_w_tmo(10, any), nullptr);
    ose::detach_current_thread();
}

ose::PROCESS g_parent;

void EchoProcess()
{
    const ose::SIGSELECT any[] = {0};
    for (;;) {
        ose::SIGNAL* s = ose::receive(any);
        ose::PROCESS from = ose::sender(&s);
        // The reply reuses the received buffer: 5 goes back as 105, the number the test selects.
        s->sig_no += 100;
        ose::send(&s, from);
    }
}

// Processes are threads; killing their block ends them even while they
// wait in receive.
TEST(Ose, ProcessesRunUntilTheirBlockIsKilled)
{
    g_parent = ose::attach_current_thread("test");
    ose::PROCESS p = ose::create_process("echo", EchoProcess, 1024, 10, ose::NIL_PROCESS);
    ose::start(p);
    ose::SIGNAL* s = ose::alloc(4, 5);
    ose::send(&s, p);
    const ose::SIGSELECT sel[] = {1, 105};
    ose::SIGNAL* r = ose::receive_w_tmo(2000, sel);
    ASSERT_NE(r, nullptr);
    ose::free_buf(&r);
    ose::kill_proc(ose::get_bid(p));
    // EchoProcess never returns by itself, so only the kill can end the block in time.
    EXPECT_TRUE(ose::wait_block_ended(ose::get_bid(p), 2000));
    ose::detach_current_thread();
}

TEST(DebugConsole, KeepsWhatWasPrintedApartFromNormalOutput)
{
    dbgcon::Clear();
    testing::internal::CaptureStdout();
    dbgprintf("value %d\n", 42);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(dbgcon::Contents(), "value 42\n");
}

}  // namespace
