// The one byte copy between open files: inside the kernel between two
// files, through a buffer into a pipe, and an input that ends early told
// as such; UniqueFd closes what it holds, once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fdio.h"
#include "wt_test.h"

namespace {

using wt_test::TempDir;

TEST(CopyBytes, CopiesARangeIntoAFileOrAPipeAndTellsAShortInput) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += static_cast<char>('a' + i % 26);
    wt_test::writeFile(dir.file("in"), text);
    UniqueFd in(open(dir.file("in").c_str(), O_RDONLY));
    ASSERT_TRUE(in);

    UniqueFd out(open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    ASSERT_EQ(copyBytes(in.get(), 100, 15000, out.get()), 0);
    ASSERT_EQ(out.close(), 0);
    EXPECT_EQ(wt_test::readFile(dir.file("out")), text.substr(100, 15000));
    EXPECT_EQ(lseek(in.get(), 0, SEEK_CUR), 0); // the input's position is left alone

    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    UniqueFd reader(pipe_ends[0]), writer(pipe_ends[1]);
    ASSERT_EQ(copyBytes(in.get(), 19000, 1000, writer.get()), 0); // fits the pipe's buffer
    std::string got(1000, '\0');
    EXPECT_EQ(readFully(reader.get(), got.data(), got.size()), 1000u);
    EXPECT_EQ(got, text.substr(19000));

    UniqueFd rest(open(dir.file("rest").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    EXPECT_EQ(copyBytes(in.get(), 19500, 1000, rest.get()), ENODATA);
}

TEST(UniqueFd, ClosesWhatItHoldsAndHandsItOver) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        UniqueFd a(fds[0]);
        UniqueFd b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(b.get(), fds[0]);
    }
    EXPECT_EQ(fcntl(fds[0], F_GETFD), -1); // closed once, by b
    UniqueFd c(fds[1]);
    int kept = c.release();
    EXPECT_FALSE(c);
    EXPECT_NE(fcntl(kept, F_GETFD), -1);
    close(kept);
}

} // namespace
