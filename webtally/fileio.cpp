/*
 * Reads small files whole, deciding from the directory's owner and mode how far its contents may
 * be relied on. readSmallFile ties the steps together: readPolicy examines the directory,
 * openRegularFile applies the result to the open and to the descriptor it got, and readUpTo
 * collects the text. The helpers hand their reason back in why, and readSmallFile passes it to
 * tellFailure. isSafeWorkDirectory stands apart, judging a directory without opening anything in
 * it.
 */
#include "fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t WRITABLE_BY_OTHERS = S_IWGRP | S_IWOTH;

std::string octalMode(mode_t mode) {
    // The mask leaves at most four octal digits, so the text and its NUL fit; a directory of mode
    // 041777 gives "1777".
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

} // namespace

ReadPolicy readPolicy(const char *dir) {
    struct stat st;
    if (stat(dir, &st) != 0)
        return {false, true};
    bool mine = st.st_uid == geteuid();
    bool shared = (st.st_mode & WRITABLE_BY_OTHERS) != 0;
    // The two flags are not opposites: another user's directory of mode 0755 gives {false, false},
    // so links are refused there but files of any owner are read.
    return {mine && !shared, shared};
}

bool isSafeWorkDirectory(const char *dir, std::string &why) {
    struct stat st;
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode))
        return true;
    if ((st.st_mode & WRITABLE_BY_OTHERS) != 0) {
        why = "users other than its owner can write it (mode " + octalMode(st.st_mode) +
              "), so they could plant or hold the run's files; allow only its owner to write it";
        return false;
    }
    if (st.st_uid != geteuid() && st.st_uid != 0) {
        why = "it belongs to user " + std::to_string(st.st_uid) +
              ", who could plant or hold the run's files; use a directory of your own";
        return false;
    }
    return true;
}

int openRegularFile(const std::string &path, ReadPolicy policy, std::string &why) {
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    // O_NOFOLLOW concerns only the last component of path; links among the directories leading to
    // it are still followed.
    if (!policy.follow_links)
        flags |= O_NOFOLLOW;
    UniqueFd fd(open(path.c_str(), flags));
    if (!fd) {
        why = errno == ELOOP && !policy.follow_links
                  ? "a symbolic link, which is not followed in a directory that others can write "
                    "or own"
                  : std::strerror(errno);
        return -1;
    }
    struct stat st;
    int err = 0;
    if (fstat(fd.get(), &st) != 0) {
        err = errno;
        why = std::strerror(err);
    } else if (!S_ISREG(st.st_mode)) {
        err = EINVAL;
        why = "not a regular file";
    } else if (policy.own_files_only && st.st_uid != geteuid()) {
        err = EPERM;
        why = "belongs to another user, in a directory that others can write";
    } else {
        return fd.release();
    }
    // Closing may change errno, so the descriptor goes first and the saved err is put back after
    // it for the caller to test.
    fd.reset();
    errno = err;
    return -1;
}

bool readUpTo(int fd, std::size_t limit, std::string &text, bool &cut, std::string &why) {
    text.clear();
    cut = false;
    char block[65536];
    for (;;) {
        // One byte past the limit tells a file of exactly limit bytes from a longer one.
        std::size_t want = std::min(sizeof block, limit + 1 - text.size());
        // want is at least 1, since the loop ends once text exceeds limit; a read of 0 bytes
        // therefore means the end of the file.
        ssize_t n = read(fd, block, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        text.append(block, static_cast<std::size_t>(n));
        if (text.size() > limit)
            break;
    }
    cut = true;
    text.resize(limit);
    // With limit 10, "abc\ndefghijk" is first cut to "abc\ndefghi"; the last line end is at 3, so
    // 4 bytes remain, "abc\n".
    std::size_t end = text.rfind('\n');
    text.resize(end == std::string::npos ? 0 : end + 1);
    return true;
}

bool readSmallFile(const char *dir, const char *name, std::string &text, bool quiet_if_absent) {
    std::string path, why;
    if (!joinPath(dir, name, path)) {
        tellFailure("cannot read", path, std::strerror(ENAMETOOLONG));
        return false;
    }
    UniqueFd fd(openRegularFile(path, readPolicy(dir), why));
    if (!fd) {
        if (errno != ENOENT || !quiet_if_absent)
            tellFailure("cannot read", path, why);
        return false;
    }
    bool cut = false;
    bool read = readUpTo(fd.get(), READ_LIMIT, text, cut, why);
    if (!read) {
        tellFailure("cannot read", path, why);
        return false;
    }
    // A cut still counts as success: the caller gets true and the shortened text.
    if (cut)
        tellFailure("left out the end of", path,
                    "longer than " + std::to_string(READ_LIMIT) + " bytes");
    return true;
}

void tellFailure(const char *action, const std::string &path, const std::string &reason) {
    std::fprintf(stderr, "webtally: %s %s: %s\n", action, path.c_str(), reason.c_str());
}
