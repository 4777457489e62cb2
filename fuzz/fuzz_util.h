// Helpers shared by the fuzz targets: a scratch directory for the files a
// target reads, writing an input into a file, and property checks that
// abort (so the engine keeps the input) with a message saying what broke.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>
#include <unistd.h>

namespace fuzz {

// A new private directory, on a memory file system when there is one (the
// targets write a file per execution), removed with its files when the
// process ends normally. One per process.
inline std::string makeScratchDir() {
    static std::string made;
    const char *bases[] = {"/dev/shm", getenv("TMPDIR"), "/tmp"};
    for (const char *base : bases) {
        if (base == nullptr || access(base, W_OK) != 0)
            continue;
        std::string pattern = std::string(base) + "/fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            made = pattern;
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(made, ec);
            });
            return pattern;
        }
    }
    std::fprintf(stderr, "fuzz: cannot create a scratch directory\n");
    std::abort();
}

inline void writeFile(const std::string &path, const std::uint8_t *data, std::size_t size) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) ||
        std::fclose(f) != 0) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
}

inline std::string readFile(const std::string &path) {
    std::string bytes;
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            bytes.append(buf, n);
        std::fclose(f);
    }
    return bytes;
}

[[noreturn]] inline void fail(const char *what, const char *file, int line) {
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
    std::abort();
}

} // namespace fuzz

// Aborts with the condition's text when it does not hold.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::fuzz::fail(#cond, __FILE__, __LINE__);                                               \
    } while (0)
