// Threads kept for a run's parallel steps, so that every step does not start threads of its own
// (where starting one is dear, as under some Windows layers, that cost more than the steps).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Up to threads threads in all, the calling one among them; the others start at the first step
// that has work for them, and as many as the system gives.
struct WorkerPool {
    explicit WorkerPool(int32_t threads) : wanted(threads < 1 ? 1 : threads) {}
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    const int32_t wanted;
    void (*onStart)() = nullptr;  // what each thread does first, before it takes any work
    std::vector<std::thread> started;
    std::mutex mutex;
    std::condition_variable wake, finished;
    const std::function<void(size_t)>* work = nullptr;  // the step under way
    size_t count = 0;
    std::atomic<size_t> next{0};
    int32_t working = 0;  // pool threads not yet done with the step
    uint64_t step = 0;    // counts the steps, so that a thread takes each once
    bool stopping = false;
};

// Runs work(k) for every k below count on the pool's threads and this one, each taking the next k
// not yet taken, so that a thread the system runs slower takes fewer; returns once every k is
// done. work must not throw. The calling thread alone runs it when the pool has no other.
void OnEveryIndex(WorkerPool& pool, size_t count, const std::function<void(size_t)>& work);
