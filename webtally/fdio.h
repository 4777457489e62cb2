// The low-level file helpers every module of Webtally uses: a descriptor
// that closes itself, whole writes and reads that survive short transfers
// and signals, one byte copy between open files, and the one way a path is
// joined.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>

// Owns one descriptor and closes it when it goes out of scope; -1 holds
// nothing.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Hands the descriptor to the caller, who closes it.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes what it holds and takes fd. errno is left as it was, so that
    // a caller can still tell why an earlier call failed.
    void reset(int fd = -1);
    // Closes what it holds; 0, or errno of close (a write that failed late).
    [[nodiscard]] int close();

  private:
    int fd_ = -1;
};

// Writes all size bytes of data to fd at its position. 0, or errno of the
// write that failed (EIO for a write that took nothing).
[[nodiscard]] int writeAll(int fd, const void *data, std::size_t size);
[[nodiscard]] inline int writeAll(int fd, const std::string &bytes) {
    return writeAll(fd, bytes.data(), bytes.size());
}

// Reads up to size bytes from fd into dest: from its position, or with
// at >= 0 from that file position (the descriptor's own position is then
// not moved). The number read, fewer only at the file's end or on an error
// (errno is then set, and is 0 at the end).
[[nodiscard]] std::size_t readFully(int fd, void *dest, std::size_t size, off_t at = -1);

// Appends size bytes of in, from position from on, at out's position (in's
// own position is not moved), inside the kernel where it can, through a
// buffer elsewhere. 0, or errno of the failure (ENODATA when in ends
// before size bytes).
[[nodiscard]] int copyBytes(int in, std::uint64_t from, std::uint64_t size, int out);

// Longest path a run builds: what a setting or a record of the database
// holds. A longer one is refused rather than cut, which would name another
// file.
inline constexpr std::size_t PATH_LIMIT = 255;

// dir, '/' and name into path, whole. true when it fits PATH_LIMIT bytes;
// false when it is longer and must not be used other than in a message
// (errno's word for it is ENAMETOOLONG). A directory written with a
// trailing '/' gives a doubled one, which is harmless.
[[nodiscard]] bool joinPath(const char *dir, const char *name, std::string &path);
