#include "tempfile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "fdio.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *SUFFIX = ".tmp-";
constexpr std::size_t UNIQUE_LENGTH = 6; // the six characters mkstemp fills in

// The directory and the name prefix ("." + name + SUFFIX) of target's temporaries.
void splitTarget(const std::string &target, std::string &dir, std::string &prefix) {
    fs::path path(target);
    dir = path.has_parent_path() ? path.parent_path().string() : std::string(".");
    prefix.assign(1, '.');
    prefix += path.filename().string();
    prefix += SUFFIX;
}

// The permission bits a newly created file gets: 0666 less the umask.
mode_t newFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::string temporaryPattern(const std::string &target) {
    std::string dir, prefix;
    splitTarget(target, dir, prefix);
    return dir + "/" + prefix + std::string(UNIQUE_LENGTH, 'X');
}

void removeStaleTemporaries(const std::string &target) {
    std::string dir, prefix;
    splitTarget(target, dir, prefix);
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != prefix.size() + UNIQUE_LENGTH ||
            name.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (!std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                         [](unsigned char c) { return std::isalnum(c) != 0; }))
            continue;
        std::error_code file_ec;
        if (entry.is_regular_file(file_ec))
            fs::remove(entry.path(), file_ec);
    }
}

TempFile::TempFile(std::string target) : target_(std::move(target)) {
    removeStaleTemporaries(target_);
    temp_ = temporaryPattern(target_);
    fd_ = mkstemp(temp_.data());
    if (fd_ < 0) {
        error_ = errno;
        temp_.clear();
        return;
    }
    // mkstemp creates the file for its owner only; the page must stay
    // readable by the web server, as a plain create would have left it.
    if (fchmod(fd_, newFileMode()) != 0)
        error_ = errno;
}

TempFile::~TempFile() {
    UniqueFd owned(fd_); // closed on the way out
    if (!temp_.empty())
        unlink(temp_.c_str());
}

void TempFile::fail(int err) {
    if (error_ == 0)
        error_ = err != 0 ? err : EIO;
}

int TempFile::commit(bool sync, int *kept) {
    if (error_ == 0 && sync && fsync(fd_) != 0)
        error_ = errno;
    if (error_ == 0 && kept == nullptr) {
        UniqueFd fd(fd_);
        fd_ = -1;
        error_ = fd.close();
    }
    if (error_ == 0 && std::rename(temp_.c_str(), target_.c_str()) != 0)
        error_ = errno;
    if (error_ != 0)
        return error_; // the destructor removes the temporary file
    temp_.clear();
    if (kept != nullptr) {
        *kept = fd_;
        fd_ = -1;
    }
    return 0;
}

int copyFile(int from, const std::string &to) {
    struct stat st;
    if (fstat(from, &st) != 0)
        return errno;
    TempFile out(to);
    if (out.fd() < 0)
        return out.error();
    if (int err = copyBytes(from, 0, static_cast<std::uint64_t>(st.st_size), out.fd()))
        out.fail(err);
    if (out.error() == 0 && fchmod(out.fd(), st.st_mode & 0777) != 0)
        out.fail(errno);
    return out.commit(false);
}

// ---- A copy that is a second name --------------------------------------
//
// The page's copy in the HTML directory need not be written byte for byte
// again when it can be the page itself under a second name: a hard link,
// made at a temporary name and renamed over the target, so that a reader
// never finds the target missing. It is one only when the result is what a
// copy would be: the same file system, and a directory that gives a new
// file neither another group (set-group-ID) nor default access entries.
int linkOrCopyFile(int from, const std::string &to) {
    struct stat page, dir, named;
    std::string dir_name, prefix;
    splitTarget(to, dir_name, prefix);
    bool plain_dir = fstat(from, &page) == 0 && stat(dir_name.c_str(), &dir) == 0 &&
                     dir.st_dev == page.st_dev &&
                     (!(dir.st_mode & S_ISGID) || dir.st_gid == page.st_gid) &&
                     getxattr(dir_name.c_str(), "system.posix_acl_default", nullptr, 0) < 0 &&
                     (errno == ENODATA || errno == ENOTSUP);
    if (!plain_dir)
        return copyFile(from, to);
    if (lstat(to.c_str(), &named) == 0 && named.st_dev == page.st_dev &&
        named.st_ino == page.st_ino)
        return 0; // already its name
    removeStaleTemporaries(to);
    // The open file itself, whatever its name names by now.
    const std::string self = "/proc/self/fd/" + std::to_string(from);
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp = temporaryPattern(to);
        static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        for (std::size_t i = temp.size() - UNIQUE_LENGTH; i < temp.size(); ++i)
            temp[i] = letters[static_cast<std::size_t>(std::rand()) % (sizeof letters - 1)];
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return copyFile(from, to); // no /proc, or links refused here
        }
        if (std::rename(temp.c_str(), to.c_str()) == 0)
            return 0;
        int err = errno;
        unlink(temp.c_str());
        return err;
    }
    return copyFile(from, to);
}
