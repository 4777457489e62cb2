// The program's thread setting, WEBTALLY_THREADS: one thread (the serial
// scan) and several count the same store over a log long enough to be
// scanned on threads, and a value that is not a number of threads is told
// and ignored.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "wt_test.h"

namespace {

TEST(ThreadSetting, KeepsTheStoreAndTellsANonsenseValue) {
    wt_test::TempDir dir;
    wt_test::writeFile(dir.file("webtally.cfg"), wt_test::fixture("config", "minimal.cfg") +
                                                     "WWW_PAGE_LIST: /a.html A\n    /b/ B\n");
    // Over 32 MiB of lines of many sites and days, in time order with a few
    // steps back.
    std::string log;
    for (int i = 0; log.size() < (std::size_t{33} << 20); ++i) {
        int day = 1 + (i / 9000) % 28, hour = (i / 400) % 24, minute = (i / 7) % 60;
        if (i % 97 == 0)
            day = 1 + (day + 20) % 28;
        char line[200];
        std::snprintf(line, sizeof line,
                      "host%d.example - - [%02d/Feb/2026:%02d:%02d:00 +0000] \"GET %s HTTP/1.0\" "
                      "200 1\n",
                      i % 5003 * 7919 % 5003, day, hour, minute,
                      i % 3 == 0   ? "/~alice/"
                      : i % 3 == 1 ? "/b/x.html"
                                   : "/other.html");
        log += line;
    }
    wt_test::writeFile(dir.file("access.log"), log);

    std::string serial;
    for (const char *threads : {"1", "4", "0", "33", "2x", ""}) {
        SCOPED_TRACE(std::string("WEBTALLY_THREADS=") + threads);
        std::filesystem::remove(dir.file("webtally.db"));
        std::filesystem::remove(dir.file("webtally.state"));
        wt_test::RunOptions options;
        options.env["WEBTALLY_THREADS"] = threads;
        wt_test::RunResult run = wt_test::runProgram(dir.path(), options);
        EXPECT_EQ(run.status, 0) << run.err;
        bool valid = std::string(threads) == "1" || std::string(threads) == "4";
        EXPECT_EQ(run.err.find(std::string("webtally: ignoring WEBTALLY_THREADS=") + threads +
                               ": not a whole number from 1 to 32\n") != std::string::npos,
                  !valid)
            << run.err;
        std::string db = wt_test::readFile(dir.file("webtally.db"));
        if (serial.empty())
            serial = db;
        EXPECT_TRUE(db == serial);
    }
    EXPECT_GT(serial.size(), 56u + 1000u * 92u);
}

} // namespace
