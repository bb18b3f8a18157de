#include "support/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace {

void TakeIndices(WorkerPool& pool, const std::function<void(size_t)>& work)
{
    for (size_t k; (k = pool.next.fetch_add(1)) < pool.count;) work(k);
}

// done: the step under way when the thread started, which was never its to take.
void Serve(WorkerPool& pool, uint64_t done)
{
    if (pool.onStart != nullptr) pool.onStart();
    for (;;) {
        const std::function<void(size_t)>* work = nullptr;
        {
            std::unique_lock<std::mutex> lock(pool.mutex);
            pool.wake.wait(lock, [&] { return pool.stopping || pool.step != done; });
            if (pool.stopping) return;
            done = pool.step;
            work = pool.work;
        }
        TakeIndices(pool, *work);
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (--pool.working == 0) pool.finished.notify_one();
    }
}

}  // namespace

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& thread : started) thread.join();
}

void OnEveryIndex(WorkerPool& pool, size_t count, const std::function<void(size_t)>& work)
{
    const size_t others = std::min<size_t>(count, static_cast<size_t>(pool.wanted)) - (count > 0 ? 1 : 0);
    while (pool.started.size() < others) {
        try {
            pool.started.emplace_back(Serve, std::ref(pool), pool.step);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: those there are take the rest
        }
    }
    if (pool.started.empty() || count <= 1) {
        for (size_t k = 0; k < count; ++k) work(k);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.work = &work;
        pool.count = count;
        pool.next.store(0);
        pool.working = static_cast<int32_t>(pool.started.size());
        ++pool.step;
    }
    pool.wake.notify_all();
    TakeIndices(pool, work);
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.finished.wait(lock, [&] { return pool.working == 0; });
    pool.work = nullptr;
}
