/*
 * Transfers bytes between descriptors in loops that resume after a short transfer or an EINTR.
 * copyBytes builds on the other two: what the kernel copy leaves over goes through readFully and
 * writeAll.
 */
#include "fdio.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

void UniqueFd::reset(int fd) {
    // Without the second test, resetting to the descriptor already held would close it and then
    // keep its dead number.
    if (fd_ >= 0 && fd_ != fd) {
        int saved = errno;
        ::close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

int UniqueFd::close() {
    // Released before closing, so the destructor can't close the same number again, even when
    // close fails.
    int fd = release();
    return fd >= 0 && ::close(fd) != 0 ? errno : 0;
}

int writeAll(int fd, const void *data, std::size_t size) {
    const char *p = static_cast<const char *>(data);
    for (std::size_t done = 0; done < size;) {
        ssize_t n = write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

std::size_t readFully(int fd, void *dest, std::size_t size, off_t at) {
    char *p = static_cast<char *>(dest);
    std::size_t got = 0;
    errno = 0;
    while (got < size) {
        ssize_t n = at < 0 ? read(fd, p + got, size - got)
                           : pread(fd, p + got, size - got, at + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

int copyBytes(int in, std::uint64_t from, std::uint64_t size, int out) {
    auto at = static_cast<off_t>(from);
    while (size > 0) {
        // The call advances at itself, so the loop below resumes where this one stopped: with 60
        // of 100 bytes copied, it reads the remaining 40 from from + 60.
        ssize_t n = copy_file_range(in, &at, out, nullptr, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // not between these files, or cut short: plain reads do the rest
        size -= static_cast<std::uint64_t>(n);
    }
    char buf[1 << 16];
    while (size > 0) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof buf));
        std::size_t n = readFully(in, buf, want, at);
        // A short but nonzero read is still written; the next pass then gets 0 and ends here.
        if (n == 0)
            return errno != 0 ? errno : ENODATA;
        if (int err = writeAll(out, buf, n))
            return err;
        at += static_cast<off_t>(n);
        size -= n;
    }
    return 0;
}

bool joinPath(const char *dir, const char *name, std::string &path) {
    path = std::string(dir) + "/" + name;
    // The separator counts: 200 + 1 + 54 bytes just fit.
    return path.size() <= PATH_LIMIT;
}
