// The threads of a run: how many its parallel steps use, and one way to
// run a job on that many.
#pragma once

#include <algorithm>
#include <exception>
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

// Runs job(i) for i in [0, count) on threads of their own; false when not
// every thread could be started or a job ran out of memory (the others
// have finished all the same).
template <typename Job> bool runOnThreads(unsigned count, const Job &job) {
    std::vector<std::thread> workers;
    std::vector<char> failed(count, 0);
    try {
        workers.reserve(count);
        for (unsigned i = 0; i < count; ++i)
            workers.emplace_back([&job, &failed, i] {
                try {
                    job(i);
                } catch (const std::bad_alloc &) {
                    failed[i] = 1;
                }
            });
    } catch (const std::exception &) {
        // No more threads, or no memory for one.
    }
    for (std::thread &t : workers)
        t.join();
    return workers.size() == count && std::find(failed.begin(), failed.end(), 1) == failed.end();
}
