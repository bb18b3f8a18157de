#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "support/worker_pool.h"

namespace {

std::atomic<int> threadsStarted{0};
void CountStart() { ++threadsStarted; }

}  // namespace

TEST(WorkerPool, EveryIndexOnceStepAfterStepAndThreadsOnlyAsNeeded)
{
    threadsStarted = 0;
    WorkerPool pool(4);
    pool.onStart = CountStart;
    // Steps of every size, one after another on the same threads; the first has work for two.
    for (size_t count : {size_t(2), size_t(0), size_t(1), size_t(3), size_t(1000), size_t(7)}) {
        std::vector<std::atomic<int>> runs(count);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        OnEveryIndex(pool, count, [&](size_t k) {
            ++runs[k];
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        });
        for (size_t k = 0; k < count; ++k) ASSERT_EQ(1, runs[k].load()) << count << " " << k;
        EXPECT_LE(threads.size(), std::min<size_t>(count, 4)) << count;
        if (count == 2) {
            EXPECT_EQ(1u, pool.started.size()) << "no more threads than the step has work for";
        }
    }
    EXPECT_EQ(3u, pool.started.size());
    EXPECT_EQ(3, threadsStarted.load()) << "each thread of the pool starts once";

    // A pool of one thread runs every step on the calling thread.
    WorkerPool alone(1);
    std::set<std::thread::id> threads;
    OnEveryIndex(alone, 50, [&](size_t) { threads.insert(std::this_thread::get_id()); });
    EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, threads);
    EXPECT_TRUE(alone.started.empty());
}
