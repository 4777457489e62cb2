// Replacing a file: the database, the page and the page's copy are each
// written to a temporary file in the target's directory and renamed over
// the target only when complete, so a reader never sees half a file and a
// failed write keeps the previous one. A run killed while writing leaves
// its temporary file behind; the next run, once it holds the lock, removes
// those of its own targets before it writes.
#pragma once
#include <string>

// The mkstemp pattern for a temporary file beside target:
// "<dir>/.<name>.tmp-XXXXXX".
std::string temporaryPattern(const std::string &target);
// Removes the regular files that match temporaryPattern(target) with any
// six letters or digits. Call it only while holding the single-run lock.
void removeStaleTemporaries(const std::string &target);

// One replacement of a file in progress. The constructor removes the
// target's stale temporaries and creates a new one with the mode a plain
// create would give (0666 less the umask); the destructor closes it and
// removes it unless it was committed. Call it only while holding the
// single-run lock.
class TempFile {
  public:
    explicit TempFile(std::string target);
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    // The descriptor to write to (read/write), or -1 when the file could
    // not be created.
    int fd() const { return fd_; }
    // errno of the first failure, 0 while there is none.
    int error() const { return error_; }
    const std::string &target() const { return target_; }

    // Records a failure of the caller's own writes (err: its errno); a
    // later commit then fails with it. The first failure is kept.
    void fail(int err);

    // Completes the file: with sync, flushes it to the disk first; closes
    // it, or with kept hands the still open descriptor to the caller (who
    // closes it); then renames it over the target. 0, or errno of the
    // failing step, with the temporary file removed and the target as it
    // was.
    [[nodiscard]] int commit(bool sync, int *kept = nullptr);

  private:
    std::string target_;
    std::string temp_; // the temporary file's path; empty once committed
    int fd_ = -1;
    int error_ = 0;
};

// Copies the whole file open on from (from its start, whatever its
// position) over the file to, through a TempFile with from's permission
// bits. 0, or errno of the failure (to is then untouched).
[[nodiscard]] int copyFile(int from, const std::string &to);
// As copyFile, but to becomes a second name (a hard link) of the file open
// on from where that gives what a copy would: the same file system, and a
// directory that gives new files neither another group nor default access
// entries. 0, or errno of the failure (to is then untouched).
[[nodiscard]] int linkOrCopyFile(int from, const std::string &to);
