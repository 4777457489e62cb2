// Files a run reads, and the one way a run tells why a file failed it.
//
// Webtally runs unattended, often in directories other users can reach, so
// every file it reads (the configuration, the database, the country table,
// the site owner's opening and closing files) is opened the same way: non-blocking,
// so that a FIFO or a device cannot stall the run; refused unless it is a
// regular file, checked on the descriptor that is then read; and, in a
// directory that anyone but the running user can write, without following
// a symbolic link and only when the running user owns it. The owner's files
// and the country table are read up to READ_LIMIT bytes.
//
// Console lines (standard output) belong to the run driver. The reasons
// behind a failure go to standard error, one line each, through
// tellFailure, from the module that sees the reason.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "fdio.h"

// Bytes read of an owner's file or of the country table; the rest of a
// longer file is left out, from the last line end within the limit on.
inline constexpr std::size_t READ_LIMIT = std::size_t{1} << 20;

// How the files of one directory may be opened.
struct ReadPolicy {
    bool follow_links;   // true only in a directory nobody but the running user can write
    bool own_files_only; // true in a directory others can write (a sticky one)
};

// The policy for files in dir: links are followed only in a directory that
// belongs to the running user and that neither its group nor others can
// write; in one that others can write, only the running user's files are
// read. A directory that cannot be examined gets the strictest policy.
[[nodiscard]] ReadPolicy readPolicy(const char *dir);

// Whether dir may serve as the work directory: only a directory that
// nobody but the running user (or root, who owns the system) can write,
// since anyone who can add or replace a file there can hold the lock or
// plant a database, a state or a reuse record. A directory with the group
// or others write bit, sticky or not, or one that belongs to another user,
// is refused: false with the reason in why. A directory that cannot be
// examined passes: the stage that uses it tells why it fails.
[[nodiscard]] bool isSafeWorkDirectory(const char *dir, std::string &why);

// Opens path for reading as described above. The descriptor (close-on-exec,
// non-blocking), or -1 with errno set and the reason in why (ENOENT: there
// is no such file); the caller closes the descriptor.
[[nodiscard]] int openRegularFile(const std::string &path, ReadPolicy policy, std::string &why);

// Reads the file of fd from its current position: all of it when it holds
// at most limit bytes; otherwise the first limit bytes cut back to just
// after their last line end (nothing when there is none), with cut set.
// true, or false with errno's reason in why (text then holds what was read).
[[nodiscard]] bool readUpTo(int fd, std::size_t limit, std::string &text, bool &cut,
                            std::string &why);

// The file name in dir, read as above with dir's policy: up to READ_LIMIT
// bytes into text, a cut told on standard error. false when it cannot be
// read, told there too unless it is absent and quiet_if_absent is set.
[[nodiscard]] bool readSmallFile(const char *dir, const char *name, std::string &text,
                                 bool quiet_if_absent);

// Closes the stream it holds when it goes out of scope.
struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using FileHolder = std::unique_ptr<std::FILE, FileCloser>;

// Prints "webtally: <action> <path>: <reason>" as one line on standard error.
void tellFailure(const char *action, const std::string &path, const std::string &reason);
