// The state file's bytes: what is written is read back, with positions
// beyond 2 GiB; of two sets the database's own is taken; and bytes that
// are cut short, changed or of another database are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "ldparms.h"
#include "logstate.h"
#include "logtools.h"
#include "wt_test.h"

using wt_test::TempDir;
namespace fs = std::filesystem;

namespace {

std::vector<LogFileState> sample(const TempDir &dir) {
    LogFileState a;
    a.path = dir.file("access.log");
    a.device = 0x0102030405060708ull;
    a.inode = 42;
    a.position = 5'000'000'000ull; // beyond what the database's 32-bit field holds
    a.fp_length = 4096;
    a.fp_hash = 0xfedcba9876543210ull;
    LogFileState b;
    b.path = dir.file("access.log.1");
    b.position = 7;
    b.fp_length = 7;
    return {a, b};
}

void expectSame(const std::vector<LogFileState> &got, const std::vector<LogFileState> &want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].path, want[i].path);
        EXPECT_EQ(got[i].device, want[i].device);
        EXPECT_EQ(got[i].inode, want[i].inode);
        EXPECT_EQ(got[i].position, want[i].position);
        EXPECT_EQ(got[i].fp_length, want[i].fp_length);
        EXPECT_EQ(got[i].fp_hash, want[i].fp_hash);
    }
}

// A set for the database file at the work directory now (none: all 0).
LogStateSet setFor(const TempDir &dir, std::vector<LogFileState> files) {
    LogStateSet set;
    int fd = open(dir.file("webtally.db").c_str(), O_RDONLY);
    if (fd >= 0)
        set.database = databaseIdOf(fd);
    if (fd >= 0)
        close(fd);
    set.since = 123456789;
    set.files = std::move(files);
    return set;
}

TEST(LogState, WhatIsWrittenIsReadBack) {
    TempDir dir;
    wt_test::setText(settings_store.work_dir, dir.path());
    initLogList();
    std::vector<LogFileState> files = sample(dir);
    LogStateSet read;
    std::string bytes = encodeLogState({setFor(dir, files)});
    EXPECT_EQ(bytes.substr(0, 8), "WTSTATE2");
    ASSERT_TRUE(decodeLogState(bytes, read));
    expectSame(read.files, files);
    EXPECT_EQ(read.since, 123456789u);
}

// Of the two sets, the one of the database in place is taken, whichever
// comes first: the state is renamed into place before the database.
TEST(LogState, TheSetOfTheDatabaseInPlaceIsTaken) {
    TempDir dir;
    wt_test::setText(settings_store.work_dir, dir.path());
    initLogList();
    wt_test::writeFile(dir.file("webtally.db"), "old");
    LogStateSet old_set = setFor(dir, sample(dir));
    wt_test::writeFile(dir.file("new.db"), "newer");
    fs::rename(dir.file("webtally.db"), dir.file("old.db"));
    fs::rename(dir.file("new.db"), dir.file("webtally.db"));
    LogStateSet new_set = setFor(dir, {sample(dir)[1]});
    std::string bytes = encodeLogState({new_set, old_set});
    LogStateSet read;
    ASSERT_TRUE(decodeLogState(bytes, read));
    expectSame(read.files, new_set.files);
    fs::rename(dir.file("webtally.db"), dir.file("new.db"));
    fs::rename(dir.file("old.db"), dir.file("webtally.db"));
    ASSERT_TRUE(decodeLogState(bytes, read));
    expectSame(read.files, old_set.files);
    fs::remove(dir.file("webtally.db"));
    EXPECT_FALSE(decodeLogState(bytes, read));
    EXPECT_TRUE(read.files.empty());
}

TEST(LogState, DamagedOrForeignBytesAreRefused) {
    TempDir dir, other;
    wt_test::setText(settings_store.work_dir, dir.path());
    initLogList();
    LogStateSet read;
    std::string bytes = encodeLogState({setFor(dir, sample(dir))});
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(decodeLogState(bytes.substr(0, cut), read)) << "cut to " << cut;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 0x20);
        EXPECT_FALSE(decodeLogState(changed, read)) << "byte " << at << " changed";
    }
    // A database written since: the state file belongs to the one before.
    wt_test::writeFile(dir.file("webtally.db"), "db");
    EXPECT_FALSE(decodeLogState(bytes, read));
    // Another work directory.
    std::string ours = encodeLogState({setFor(dir, {})});
    ASSERT_TRUE(decodeLogState(ours, read));
    wt_test::setText(settings_store.work_dir, other.path());
    EXPECT_FALSE(decodeLogState(ours, read));
}

// The database's 32-bit position and the state file's 64-bit one must agree
// as far as the database's field goes.
TEST(LogState, PositionsMustAgreeWithTheDatabase) {
    TempDir dir;
    wt_test::setText(settings_store.work_dir, dir.path());
    wt_test::setText(settings_store.wwwlog_dir, dir.path());
    wt_test::writeFile(dir.file("access.log"), "a line\n");
    LogStateSet read;
    std::string bytes = encodeLogState({setFor(dir, sample(dir))});
    const struct {
        Long stored;
        bool agrees;
    } rows[] = {{INT32_MAX, true}, {INT32_MAX - 1, false}, {0, false}};
    for (const auto &row : rows) {
        initLogList();
        addLogToLogList("access.log", LOGTYPE_WWW);
        updateLogInLogList(dir.file("access.log").c_str(), LOGTYPE_WWW, row.stored);
        EXPECT_EQ(decodeLogState(bytes, read), row.agrees) << row.stored;
    }
}

} // namespace
