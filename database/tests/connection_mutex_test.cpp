// The connection's lock: handed over in the order it was asked for, recursive for its holder.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "database/gateway/internal/sqlite_connection.h"

namespace tesvar {
namespace {

using detail::ConnectionMutex;

// Blocks until `n` threads wait for the lock (they have asked for it and hold their place).
void untilWaiting(ConnectionMutex& m, int n) {
    while (m.waiting() < n) std::this_thread::yield();
}

// A holder that lets go and at once asks again, as a job that works in short steps does, stands behind the
// threads that were waiting: each of them has the lock once before the holder has it again.
TEST(ConnectionMutex, AHolderThatAsksAgainStandsBehindTheWaitingThreads) {
    for (const int waiters : {1, 2, 5}) {
        ConnectionMutex m;
        std::vector<std::string> order;  // written under the lock
        m.lock();
        std::vector<std::thread> threads;
        for (int i = 0; i < waiters; ++i) {
            threads.emplace_back([&, i] {
                m.lock();
                order.push_back("w" + std::to_string(i));
                m.unlock();
            });
            untilWaiting(m, i + 1);
        }
        m.unlock();
        m.lock();
        order.push_back("holder");
        m.unlock();
        for (auto& t : threads) t.join();
        std::vector<std::string> expected;
        for (int i = 0; i < waiters; ++i) expected.push_back("w" + std::to_string(i));
        expected.push_back("holder");
        EXPECT_EQ(order, expected) << waiters << " waiting";
        EXPECT_EQ(m.waiting(), 0);
    }
}

// The holder takes the lock again inside its own hold without waiting behind anyone, and a waiting thread
// has it only once every level of the hold is let go.
TEST(ConnectionMutex, TheHolderNestsAndAWaiterHasItOnlyAfterTheOutermostLevel) {
    ConnectionMutex m;
    bool waiterIn = false;  // written under the lock
    m.lock();
    std::thread waiter([&] {
        m.lock();
        waiterIn = true;
        m.unlock();
    });
    untilWaiting(m, 1);
    m.lock();  // would wait for the waiter, and so for ever, were the nesting queued
    m.lock();
    m.unlock();
    m.unlock();
    EXPECT_FALSE(waiterIn);
    EXPECT_EQ(m.waiting(), 1);
    m.unlock();
    waiter.join();
    EXPECT_TRUE(waiterIn);
    EXPECT_EQ(m.waiting(), 0);
}

}  // namespace
}  // namespace tesvar
