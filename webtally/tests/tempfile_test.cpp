// Replacing a file: TempFile's commit and abandon, the page copy, and the
// clean-up of temporary files left by killed runs, which removes exactly the
// names its writers create and nothing a site owner may keep beside them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tempfile.h"
#include "wt_test.h"

using wt_test::readFile;
using wt_test::writeFile;

namespace fs = std::filesystem;

TEST(StaleTemporaries, OnlyTheWritersOwnNamesAreRemoved) {
    const fs::path dir = wt_test::makeTempDir("wt_tempfile_");
    const std::string target = (dir / "stats.html").string();
    EXPECT_EQ(temporaryPattern(target), (dir / ".stats.html.tmp-XXXXXX").string());

    const struct {
        const char *name;
        bool removed;
    } files[] = {
        {".stats.html.tmp-a1B2c3", true},   // what mkstemp makes of the pattern
        {".stats.html.tmp-abc12", false},   // one character short
        {".stats.html.tmp-abc1234", false}, // one too many
        {".stats.html.tmp-ab.c12", false},  // not mkstemp's alphabet
        {"stats.html.backup", false},       // the owner's own copy
        {"stats.html", false},              // the page itself
        {".other.html.tmp-a1B2c3", false},  // another target's
    };
    for (const auto &f : files)
        std::ofstream(dir / f.name) << "x";
    fs::create_directory(dir / ".stats.html.tmp-dir123"); // not a regular file

    removeStaleTemporaries(target);
    for (const auto &f : files)
        EXPECT_EQ(fs::exists(dir / f.name), !f.removed) << f.name;
    EXPECT_TRUE(fs::is_directory(dir / ".stats.html.tmp-dir123"));
    fs::remove_all(dir);
}

namespace {

// The names in dir other than the ones given.
int otherEntries(const fs::path &dir, std::initializer_list<const char *> known) {
    int count = 0;
    for (const auto &entry : fs::directory_iterator(dir)) {
        bool is_known = false;
        for (const char *name : known)
            is_known = is_known || entry.path().filename() == name;
        count += !is_known;
    }
    return count;
}

bool writeText(int fd, const std::string &text) {
    return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

} // namespace

TEST(TempFile, ReplacesTheTargetOnlyOnCommit) {
    const fs::path dir = wt_test::makeTempDir("wt_tempfile_");
    const fs::path target = dir / "page.html";
    writeFile(target, "old\n");
    const mode_t old_mask = umask(027);
    struct Row {
        const char *name;
        bool commit;
        bool failed_write; // the caller reports a failed write before committing
        bool keep_open;
    } rows[] = {
        {"committed", true, false, false},
        {"committed, the descriptor kept", true, false, true},
        {"abandoned", false, false, false},
        {"a write failed", true, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(target, "old\n");
        int kept = -1;
        int result = -1;
        {
            TempFile temp(target.string());
            ASSERT_GE(temp.fd(), 0);
            ASSERT_TRUE(writeText(temp.fd(), "new\n"));
            if (row.failed_write)
                temp.fail(ENOSPC);
            if (row.commit)
                result = temp.commit(true, row.keep_open ? &kept : nullptr);
        }
        const bool replaced = row.commit && !row.failed_write;
        EXPECT_EQ(result, row.commit ? (row.failed_write ? ENOSPC : 0) : -1);
        EXPECT_EQ(readFile(target), replaced ? "new\n" : "old\n");
        EXPECT_EQ(otherEntries(dir, {"page.html"}), 0) << "a temporary file was left";
        if (replaced) {
            struct stat st;
            ASSERT_EQ(stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0640u) << "0666 less the umask";
        }
        if (row.keep_open) {
            // Still the new file, read back even after its name has gone.
            fs::remove(target);
            char buf[8] = {};
            EXPECT_EQ(pread(kept, buf, sizeof buf, 0), 4);
            EXPECT_STREQ(buf, "new\n");
            close(kept);
        }
    }
    umask(old_mask);
    fs::remove_all(dir);
}

TEST(TempFile, CannotBeCreatedInAMissingDirectory) {
    TempFile temp("/nonexistent-dir/page.html");
    EXPECT_LT(temp.fd(), 0);
    EXPECT_EQ(temp.error(), ENOENT);
    EXPECT_EQ(temp.commit(false), ENOENT);
}

TEST(CopyFile, CopiesTheOpenFileWhateverItsNameNowNames) {
    const fs::path dir = wt_test::makeTempDir("wt_copyfile_");
    // Large enough for the kernel's copy and the buffer's to both matter
    // when the kernel copies only part.
    std::string text(200000, 'x');
    text += "end\n";
    writeFile(dir / "page.html", text);
    chmod((dir / "page.html").c_str(), 0604);
    int fd = open((dir / "page.html").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, 1000, SEEK_SET), 1000); // the position does not matter
    writeFile(dir / "other.html", "not this\n");
    fs::rename(dir / "other.html", dir / "page.html");
    EXPECT_EQ(copyFile(fd, (dir / "copy.html").string()), 0);
    EXPECT_EQ(readFile(dir / "copy.html"), text);
    struct stat st;
    ASSERT_EQ(stat((dir / "copy.html").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    EXPECT_EQ(copyFile(fd, (dir / "absent" / "copy.html").string()), ENOENT);
    close(fd);
    fs::remove_all(dir);
}
