// The two pieces of fileio whose edges the end-to-end runs do not reach:
// the path limit of joinPath and where readUpTo cuts a file.
#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "fileio.h"
#include "wt_test.h"

TEST(JoinPath, TakesPathsUpToTheLimitAndRefusesLongerOnes) {
    const struct {
        const char *name;
        // The joined path is two bytes longer than the directory, for "/" and "x": 253 gives 255
        // and fits, 254 gives 256 and is refused.
        std::size_t dir_length;
        bool fits;
    } rows[] = {
        {"255 bytes in all", 255 - 2, true},
        {"256 bytes in all", 256 - 2, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::string dir(row.dir_length, 'd'), path;
        EXPECT_EQ(joinPath(dir.c_str(), "x", path), row.fits);
        // Checked for the refused row too: a false return must still leave the full, unshortened
        // path behind.
        EXPECT_EQ(path, dir + "/x") << "the whole path, for a message";
    }
}

TEST(ReadUpTo, CutsAtTheLastLineEndWithinTheLimit) {
    const struct {
        const char *name;
        std::string text;
        // A file no longer than this is kept whole, even without a final line end. With limit 5,
        // "ab\ncd\n" is one byte over; its first five bytes end inside "cd", so the text falls
        // back to "ab\n".
        std::size_t limit;
        std::string read;
        bool cut;
    } rows[] = {
        {"shorter than the limit", "ab\ncd", 8, "ab\ncd", false},
        {"exactly the limit", "ab\ncd\n", 6, "ab\ncd\n", false},
        {"one byte over, cut after the last line end", "ab\ncd\ne", 6, "ab\ncd\n", true},
        {"a line end just past the limit", "ab\ncd\n", 5, "ab\n", true},
        {"no line end within the limit", "abcdef\n", 4, "", true},
    };
    const std::filesystem::path dir = wt_test::makeTempDir("wt_fileio_");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        wt_test::writeFile(dir / "f", row.text);
        int fd = open((dir / "f").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        std::string text, why;
        bool cut = false;
        // Cutting is no failure: even the row that yields no text must return true, and only the
        // flag tells it from an empty file.
        EXPECT_TRUE(readUpTo(fd, row.limit, text, cut, why)) << why;
        close(fd);
        EXPECT_EQ(text, row.read);
        EXPECT_EQ(cut, row.cut);
    }
    std::filesystem::remove_all(dir);
}
