// The page's copy in the HTML directory as a second name of the page: only
// where that gives what a copy would, else a copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tempfile.h"
#include "wt_test.h"

namespace fs = std::filesystem;
using wt_test::readFile;
using wt_test::writeFile;

namespace {

ino_t inodeOf(const fs::path &p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st.st_ino;
}

// The open page; with renamed, its name since pointed at another file, so
// that the open file has no name left to link.
struct Page {
    fs::path dir = wt_test::makeTempDir("wt_htmlcopy_");
    int fd = -1;
    ino_t inode = 0;
    explicit Page(bool renamed = false) {
        writeFile(dir / "page.html", "the page\n");
        fd = open((dir / "page.html").c_str(), O_RDONLY);
        inode = inodeOf(dir / "page.html");
        if (renamed) {
            writeFile(dir / "other.html", "not this\n");
            fs::rename(dir / "other.html", dir / "page.html");
        }
    }
    ~Page() {
        close(fd);
        fs::remove_all(dir);
    }
};

TEST(HtmlCopy, IsASecondNameOfTheOpenPageInAPlainDirectory) {
    Page page;
    fs::create_directory(page.dir / "html");
    const fs::path copy = page.dir / "html" / "stats.html";
    writeFile(copy, "the previous copy\n");
    ASSERT_EQ(linkOrCopyFile(page.fd, copy.string()), 0);
    EXPECT_EQ(inodeOf(copy), page.inode);
    EXPECT_EQ(readFile(copy), "the page\n");
    EXPECT_EQ(linkOrCopyFile(page.fd, copy.string()), 0); // already its name
    EXPECT_EQ(inodeOf(copy), page.inode);
    EXPECT_EQ(std::distance(fs::directory_iterator(page.dir / "html"), fs::directory_iterator()),
              1); // no temporary name left
    EXPECT_EQ(linkOrCopyFile(page.fd, (page.dir / "absent" / "stats.html").string()), ENOENT);
}

TEST(HtmlCopy, IsACopyOfTheOpenPageOnceItsNameNamesAnotherFile) {
    Page page(true);
    const fs::path copy = page.dir / "stats.html";
    ASSERT_EQ(linkOrCopyFile(page.fd, copy.string()), 0);
    EXPECT_EQ(readFile(copy), "the page\n");
    EXPECT_NE(inodeOf(copy), inodeOf(page.dir / "page.html"));
}

// A directory that gives new files its own group: the copy must get that
// group, which a second name of the page would not.
TEST(HtmlCopy, IsACopyWhereANewFileWouldGetAnotherGroup) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the directory another group";
    Page page;
    const fs::path html = page.dir / "html";
    fs::create_directory(html);
    ASSERT_EQ(chown(html.c_str(), static_cast<uid_t>(-1), 12345), 0);
    ASSERT_EQ(chmod(html.c_str(), 02755), 0);
    ASSERT_EQ(linkOrCopyFile(page.fd, (html / "stats.html").string()), 0);
    EXPECT_NE(inodeOf(html / "stats.html"), page.inode);
    EXPECT_EQ(readFile(html / "stats.html"), "the page\n");
    struct stat st {};
    ASSERT_EQ(stat((html / "stats.html").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, 12345u);
}

TEST(HtmlCopy, IsACopyOnAnotherFileSystem) {
    Page page;
    struct stat here {
    }, shm{};
    if (stat("/dev/shm", &shm) != 0 || stat(page.dir.c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    std::string name = "/dev/shm/wt_htmlcopy_XXXXXX";
    if (mkdtemp(name.data()) == nullptr)
        GTEST_SKIP() << "cannot make a directory in /dev/shm";
    const fs::path html = name;
    ASSERT_EQ(linkOrCopyFile(page.fd, (html / "stats.html").string()), 0);
    EXPECT_NE(inodeOf(html / "stats.html"), page.inode);
    EXPECT_EQ(readFile(html / "stats.html"), "the page\n");
    fs::remove_all(html);
}

} // namespace
