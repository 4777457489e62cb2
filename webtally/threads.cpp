// The threads of a run.
#include "threads.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <sched.h>

#include "fileio.h"

namespace {

constexpr unsigned AUTO_THREADS = 8; // at most, when not set

} // namespace

unsigned runThreads() {
    // The static's initialiser runs once, even with concurrent first callers, so the warning is
    // told at most once and later changes to the environment have no effect.
    static const unsigned threads = [] {
        if (const char *text = std::getenv("WEBTALLY_THREADS")) {
            char *end = nullptr;
            errno = 0;
            unsigned long n = std::strtoul(text, &end, 10);
            // The first-digit test rejects what strtoul would accept, such as " 4" or "+4"; the
            // end test rejects "8x" and an empty value.
            if (errno == 0 && end != text && *end == '\0' && text[0] >= '0' && text[0] <= '9' &&
                n >= 1 && n <= MAX_RUN_THREADS)
                return static_cast<unsigned>(n);
            tellFailure("ignoring", std::string("WEBTALLY_THREADS=") + text,
                        "not a whole number from 1 to " + std::to_string(MAX_RUN_THREADS));
        }
        cpu_set_t set;
        int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
        if (cpus <= 0)
            cpus = static_cast<int>(std::thread::hardware_concurrency());
        // hardware_concurrency may return 0, which the clamp raises to 1; 64 processors give 8.
        return std::clamp(static_cast<unsigned>(cpus), 1u, AUTO_THREADS);
    }();
    return threads;
}
