// The log list: registration, restored positions, and the incremental
// reading of whole lines, line by line and in blocks.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "ldparms.h"
#include "logtools.h"
#include "wt_test.h"

using wt_test::appendFile;
using wt_test::TempDir;
using wt_test::writeFile;

namespace {

// Registers the logs of dir in the order given, as the settings loader does.
void listLogs(const TempDir &dir, const std::vector<std::string> &names,
              LogType kind = LOGTYPE_WWW) {
    wt_test::setText(settings_store.wwwlog_dir, dir.path());
    for (const std::string &name : names)
        addLogToLogList(name.c_str(), kind);
}

// Every line getLogEntry still delivers for the kind.
std::vector<std::string> drain(LogType kind = LOGTYPE_WWW) {
    std::vector<std::string> lines;
    while (const Char *line = getLogEntry(kind))
        lines.emplace_back(line);
    return lines;
}

int occupiedSlots() {
    int n = 0;
    for (const LogEntryBlock &slot : log_list)
        n += slot.logname[0] != 0 ? 1 : 0;
    return n;
}

using Lines = std::vector<std::string>;

TEST(LogList, RegistersOnlyExistingNonEmptyFilesInListOrder) {
    TempDir dir;
    writeFile(dir.file("a.log"), "a\n");
    writeFile(dir.file("empty.log"), "");
    writeFile(dir.file("b.log"), "b\n");
    initLogList();
    listLogs(dir, {"a.log", "missing.log", "empty.log", "b.log", "a.log"});
    EXPECT_EQ(occupiedSlots(), 3);
    EXPECT_EQ(std::string(log_list[0].logname), dir.file("a.log"));
    EXPECT_EQ(std::string(log_list[1].logname), dir.file("b.log"));
    EXPECT_EQ(std::string(log_list[2].logname), dir.file("a.log")); // listed twice: two slots
    EXPECT_EQ(log_list[0].offset, 0);
    EXPECT_EQ(drain(), (Lines{"a", "b"})); // one file listed twice is read once
    EXPECT_EQ(log_list[2].offset, 2);      // and both its slots follow it
}

TEST(LogList, SeventeenthLogAndOverlongPathAreLeftOut) {
    TempDir dir;
    writeFile(dir.file("x.log"), "x\n");
    initLogList();
    listLogs(dir, std::vector<std::string>(17, "x.log"));
    EXPECT_EQ(occupiedSlots(), 16);

    initLogList();
    std::string long_name(300, 'n');
    listLogs(dir, {long_name});
    EXPECT_EQ(occupiedSlots(), 0);
}

TEST(LogReading, LineEndsNulBytesAndALastLineLeftForLater) {
    TempDir dir;
    static const char bytes[] = "crlf\r\nlf\n\ncr\ronly\nnul\0after\nlast";
    writeFile(dir.file("a.log"), std::string(bytes, sizeof bytes - 1));
    initLogList();
    listLogs(dir, {"a.log"});
    const struct {
        const char *line;
        Long offset;
    } expected[] = {{"crlf", 6}, {"lf", 9}, {"", 10}, {"cr\ronly", 18}, {"nul", 28}};
    for (const auto &row : expected) {
        const Char *line = getLogEntry(LOGTYPE_WWW);
        ASSERT_NE(line, nullptr) << row.line;
        EXPECT_STREQ(line, row.line);
        EXPECT_EQ(log_list[0].offset, row.offset) << row.line;
    }
    EXPECT_EQ(getLogEntry(LOGTYPE_WWW), nullptr); // "last" has no line end yet
    EXPECT_EQ(getLogEntry(LOGTYPE_WWW), nullptr); // stays at the end
    EXPECT_EQ(log_list[0].offset, 28);
}

// Lines up to 1 MiB come out whole; a longer one is passed over and comes
// out as one empty line, also when the file ends inside it.
TEST(LogReading, LinesLongerThanTheLimitComeOutEmpty) {
    TempDir dir;
    std::string three_hundred(300, 'a');
    std::string limit(MAX_LINE_LENGTH - 2, 'c'); // with its CR LF: the longest line kept
    std::string megabytes(3 << 20, 'b');
    // One byte more than the longest line kept: empty, also when its end
    // happens to be read with it.
    std::string over(MAX_LINE_LENGTH, 'd');
    writeFile(dir.file("a.log"), three_hundred + "\n" + limit + "\r\n" + over + "\n" + megabytes +
                                     "\r\nend\n" + megabytes);
    initLogList();
    listLogs(dir, {"a.log"});
    Lines lines = drain();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], three_hundred);
    EXPECT_TRUE(lines[1] == limit) << lines[1].size();
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "end");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(log_list[0].offset, static_cast<Long>(301 + limit.size() + 2 + over.size() + 1 +
                                                    2 * megabytes.size() + 2 + 4));
}

// One run: the list emptied and filled, stored positions restored, all read.
Lines runOnce(const TempDir &dir, const std::vector<std::string> &names,
              std::vector<Long> &stored) {
    std::vector<std::string> paths;
    initLogList();
    listLogs(dir, names);
    for (std::size_t i = 0; i < names.size() && i < stored.size(); ++i)
        updateLogInLogList(dir.file(names[i]).c_str(), LOGTYPE_WWW, stored[i]);
    Lines lines = drain();
    stored.clear();
    for (const LogEntryBlock &slot : log_list)
        if (slot.logname[0] != 0)
            stored.push_back(slot.offset);
    return lines;
}

TEST(LogReading, LaterRunsReadOnlyWhatWasAppended) {
    TempDir dir;
    std::string path = dir.file("a.log");
    writeFile(path, "one\ntwo\n");
    std::vector<Long> stored;
    EXPECT_EQ(runOnce(dir, {"a.log"}, stored), (Lines{"one", "two"}));
    EXPECT_EQ(runOnce(dir, {"a.log"}, stored), Lines{}); // unchanged: nothing
    appendFile(path, "three\nfour");
    EXPECT_EQ(runOnce(dir, {"a.log"}, stored), (Lines{"three"}));
    appendFile(path, "\nfive\n"); // "four" waited for its line end
    EXPECT_EQ(runOnce(dir, {"a.log"}, stored), (Lines{"four", "five"}));

    writeFile(path, "short\n"); // cut back below the stored position
    EXPECT_EQ(runOnce(dir, {"a.log"}, stored), (Lines{"short"}));
    writeFile(path, "other\nnew\n"); // replaced by another file, at least as long
    EXPECT_EQ(runOnce(dir, {"a.log"}, stored), (Lines{"new"}));

    stored = {-5}; // a position no file can have
    EXPECT_EQ(runOnce(dir, {"a.log"}, stored), (Lines{"other", "new"}));
}

TEST(LogReading, StoredPositionsOfUnlistedLogsAreDropped) {
    TempDir dir;
    writeFile(dir.file("a.log"), "a1\na2\n");
    writeFile(dir.file("b.log"), "b1\nb2\n");
    initLogList();
    listLogs(dir, {"a.log"});
    updateLogInLogList(dir.file("b.log").c_str(), LOGTYPE_WWW, 3);
    updateLogInLogList(dir.file("a.log").c_str(), LOGTYPE_FTP, 3); // another kind: no slot
    EXPECT_EQ(log_list[0].offset, 0);
    updateLogInLogList(dir.file("a.log").c_str(), LOGTYPE_WWW, 3);
    EXPECT_EQ(log_list[0].offset, 3);
    EXPECT_EQ(drain(), (Lines{"a2"}));
}

TEST(LogReading, ALogThatCannotBeOpenedEndsTheScan) {
    TempDir dir;
    for (const char *name : {"1.log", "2.log", "3.log"})
        writeFile(dir.file(name), std::string(name) + "\n");
    initLogList();
    listLogs(dir, {"1.log", "2.log", "3.log"});
    updateLogInLogList(dir.file("3.log").c_str(), LOGTYPE_WWW, 0);
    std::remove(dir.file("2.log").c_str());
    EXPECT_EQ(drain(), (Lines{"1.log"}));
    EXPECT_EQ(getLogEntry(LOGTYPE_WWW), nullptr);
    EXPECT_EQ(log_list[0].offset, 6);
    EXPECT_EQ(log_list[1].offset, 0);
    EXPECT_EQ(log_list[2].offset, 0);
}

TEST(LogReading, EachKindHasItsOwnCursor) {
    TempDir dir;
    writeFile(dir.file("web.log"), "w1\nw2\n");
    writeFile(dir.file("ftp.log"), "f1\n");
    initLogList();
    listLogs(dir, {"ftp.log"}, LOGTYPE_FTP);
    listLogs(dir, {"web.log"}, LOGTYPE_WWW);
    EXPECT_STREQ(getLogEntry(LOGTYPE_WWW), "w1");
    EXPECT_STREQ(getLogEntry(LOGTYPE_FTP), "f1");
    EXPECT_STREQ(getLogEntry(LOGTYPE_WWW), "w2");
    EXPECT_EQ(getLogEntry(LOGTYPE_FTP), nullptr);
    EXPECT_EQ(getLogEntry(LOGTYPE_WWW), nullptr);
    EXPECT_EQ(getLogEntry(LOGTYPE_LAST), nullptr);
}

TEST(LogBlocks, BlocksHoldWholeLinesAndMixWithSingleLines) {
    TempDir dir;
    std::string first;
    for (int i = 0; i < 50000; ++i)
        first += "line " + std::to_string(i) + "\n";
    writeFile(dir.file("a.log"), first);
    writeFile(dir.file("b.log"), "b1\r\nb2");
    initLogList();
    listLogs(dir, {"a.log", "b.log"});

    EXPECT_STREQ(getLogEntry(LOGTYPE_WWW), "line 0");
    std::string seen;
    Char *data;
    std::size_t size;
    while (getLogBlock(LOGTYPE_WWW, data, size) == 0) {
        ASSERT_GT(size, 0u);
        std::string block(data, size);
        seen += block;
        ASSERT_EQ(block.back(), '\n'); // "b2" waits for its line end
        if (seen.size() == first.size() - 7) {
            EXPECT_EQ(log_list[0].offset, static_cast<Long>(first.size()));
        }
    }
    EXPECT_TRUE(seen == first.substr(7) + "b1\r\n");
    EXPECT_EQ(log_list[1].offset, 4);
    EXPECT_EQ(getLogEntry(LOGTYPE_WWW), nullptr);
}

// Positions are 32-bit in the database: a log is read past 2 GiB all the
// same, the database gets the largest position it holds, and the 64-bit
// position is kept for the state file.
TEST(LogReading, ReadsPastTheLargestStorablePosition) {
    TempDir dir;
    std::string path = dir.file("huge.log");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const off_t start = static_cast<off_t>(INT32_MAX) - 8;
    const std::string tail = "fits\nbeyond 2 GiB\n"; // "fits\n" ends at INT32_MAX - 3
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), start), static_cast<ssize_t>(tail.size()));
    close(fd);
    initLogList();
    listLogs(dir, {"huge.log"});
    updateLogInLogList(path.c_str(), LOGTYPE_WWW, static_cast<Long>(start));
    EXPECT_EQ(drain(), (Lines{"fits", "beyond 2 GiB"}));
    EXPECT_EQ(log_list[0].offset, INT32_MAX); // the most the database holds
    std::vector<LogFileState> states = getLogFileStates();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].position, static_cast<std::uint64_t>(start) + tail.size());
}

} // namespace
