// The threads of a run: how many its parallel steps use, and one way to
// run a job on that many.
#pragma once

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstddef>
#include <exception>
#include <latch>
#include <new>
#include <thread>
#include <vector>

// The most threads WEBTALLY_THREADS may ask for.
inline constexpr unsigned MAX_RUN_THREADS = 32;

// The threads of every parallel step of a run (the scan, the load, the
// page): WEBTALLY_THREADS when it holds a whole number from 1 to
// MAX_RUN_THREADS, else one per processor this process may run on (a
// taskset or a container's limit counts), at most 8. A value that is not
// such a number is told once and ignored. 1 means every step is serial.
[[nodiscard]] unsigned runThreads();

// Runs job(i) for i in [0, count), job(0) on the calling thread and the
// others on threads of their own; false when not every thread could be
// started or a job ran out of memory (the others have finished all the
// same).
template <typename Job> bool runOnThreads(unsigned count, const Job &job) {
    std::vector<char> failed(count, 0);
    auto run = [&job, &failed](unsigned i) {
        try {
            job(i);
        } catch (const std::bad_alloc &) {
            failed[i] = 1;
        }
    };
    std::vector<std::thread> workers;
    try {
        workers.reserve(count);
        for (unsigned i = 1; i < count; ++i)
            workers.emplace_back(run, i);
    } catch (const std::exception &) {
        // No more threads, or no memory for one.
    }
    if (count > 0)
        run(0);
    for (std::thread &t : workers)
        t.join();
    return workers.size() + 1 >= count &&
           std::find(failed.begin(), failed.end(), 1) == failed.end();
}

// Runs job(i, sync) for i in [0, count) together: job(0) on the calling
// thread and the others on threads of their own, all of them only once
// every thread is running, so that a job may wait for the others with
// sync.arrive_and_wait() between the steps of the work (every job makes
// the same number of such calls). false when not every thread could be
// started (then no job ran) or a job ran out of memory (the others then
// go on without it, and what they made must not be used).
template <typename Job> bool runTogether(unsigned count, const Job &job) {
    std::barrier<> sync(static_cast<std::ptrdiff_t>(count));
    std::latch go(1);
    std::atomic<bool> abandoned{false}, failed{false};
    auto run = [&](unsigned i) {
        try {
            job(i, sync);
        } catch (const std::bad_alloc &) {
            failed = true;
            sync.arrive_and_drop();
        }
    };
    std::vector<std::thread> workers;
    try {
        workers.reserve(count);
        for (unsigned i = 1; i < count; ++i)
            workers.emplace_back([&, i] {
                go.wait();
                if (!abandoned)
                    run(i);
            });
    } catch (const std::exception &) {
        abandoned = true;
    }
    go.count_down();
    if (!abandoned && count > 0)
        run(0);
    for (std::thread &t : workers)
        t.join();
    return !abandoned && !failed;
}
