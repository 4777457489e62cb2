// Log files: the list of listed logs, the files that hold their new lines
// (the logs themselves and, after a rotation, their rotated generations),
// and the incremental reading of those lines.
#pragma once
#include "webtally.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int LOG_LIST_SIZE = 16;
extern LogEntryBlock log_list[LOG_LIST_SIZE]; // written only by this module

// A line with this many bytes or more before its LF is over-long: it is
// skipped without being kept and handed out as one empty (malformed) line.
inline constexpr std::size_t MAX_LINE_LENGTH = std::size_t{1} << 20;

// What a run knows of one log file it has read, for the next run to find
// the file again under whatever name it has then (logstate keeps these).
struct LogFileState {
    std::string path;            // the name it was read under
    std::uint64_t device = 0;    // st_dev
    std::uint64_t inode = 0;     // st_ino
    std::uint64_t position = 0;  // byte position just past the last line read
    std::uint32_t fp_length = 0; // bytes of the fingerprint: the first min(4096, position)
    std::uint64_t fp_hash = 0;   // 64-bit FNV-1a of those bytes
};

// 64-bit FNV-1a of size bytes: the fingerprint of a file's first bytes.
[[nodiscard]] std::uint64_t hashBytes(const Char *data, std::size_t size);

// Empties the log list and forgets the reading plan; both kinds start again
// before their first log.
void initLogList();
// Registers wwwlog_dir/log at position 0 in the first free slot. Nothing
// happens, silently, when the file is missing or empty, when all 16 slots
// are taken, or when the joined path does not fit 255 characters. The name
// is remembered in any case (up to 16 names), so that a missing or empty
// log's rotated generation is still followed.
void addLogToLogList(const Char *log, LogType log_type);
// Gives the listed slot of that path and kind the stored position offset,
// or 0 when the file is now shorter than it (or offset is negative). An
// unlisted, missing or empty file changes nothing.
void updateLogInLogList(const Char *log, LogType log_type, Long offset);
// When this run first looked at its logs: the first addLogToLogList since
// initLogList, which decides from what a log holds then whether it is
// read (nanoseconds of the clock of file times; 0 before that). A file
// written after it may hold lines this run does not read.
[[nodiscard]] std::uint64_t firstLookAtLogs();
// The position the database stored for the listed log at path, as stored;
// false when it stored none.
[[nodiscard]] bool getStoredPosition(const Char *path, Long &offset);

// Decides which files this run reads, and from where, given what the last
// run knew of the files it read and when it first looked at them (since:
// nanoseconds of the clock of file times; 0 unknown). With fallback (there
// is a database but no state to trust) nothing is known: each listed log,
// and its newest rotated generation, is read from its start, and the run's
// cut-off keeps lines counted before from counting again. No position is
// ever applied to a file that is not known to be the one it was taken in. For each listed log, in
// list order: the file it was reading, found again under a rotated name (<log>.1, .0, .2,
// ..., -YYYYMMDD, -YYYYMMDD-HH, each also compressed as .gz) by device and
// inode or by the fingerprint of its first bytes, continued from its
// position; then every newer generation, and every other one written since,
// whole; then the log itself, continued when it is the same file, else
// from its start. A file reached twice (listed
// twice, a link, a rotated name listed too) is read once. Every file is
// opened once, and identified and read through that descriptor, so a
// rename or an unlink meanwhile changes nothing. A compressed generation
// beside its plain twin, or whose gzip stream is not complete, is not read
// in this run. A log whose
// previous file was rotated away and cannot be found gets one line on
// standard error. Call it once, after the database is loaded; the first
// read makes the plan with nothing known when it was not called.
void followLogs(const std::vector<LogFileState> &known, std::uint64_t since, bool fallback = false);
// The files read this run with the positions reached, to be kept for the
// next run: every uncompressed file of the plan, except a rotated one that
// gained nothing since the last run, and the known files left for a later
// run as they were.
[[nodiscard]] std::vector<LogFileState> getLogFileStates();

// true when the file known is still at its path, the same file (device and
// inode, and the fingerprint of its first bytes) and exactly position bytes
// long, so that a run would read nothing from it. Opened as the logs are.
[[nodiscard]] bool isLogFileAtItsEnd(const LogFileState &known);

// The next new line of the logs of that kind, as a C string without its
// line end (LF, or CR LF); a NUL inside the line ends the string early.
// Valid until the next call. Files are read in plan order, each from its
// position to the size it had once the whole plan was open (the sizes are
// taken then, newest file first, so that no line of a newer file is read
// before an earlier one a writer was still adding to an older file; what
// comes later is the next run's), and the slot's offset moves past every
// line handed out. A last line without a line end is left for the next
// run (the position stays at its start) unless its file has been rotated
// away. An over-long line (see MAX_LINE_LENGTH) comes out as an empty
// line. Null when every file of the kind has been read, and from then on;
// a file that cannot be opened or positioned ends the scan there.
[[nodiscard]] const Char *getLogEntry(LogType log_type);
// The same lines in bulk, for callers that scan many at once: data receives
// size bytes (size > 0) holding one or more whole lines in log order, each
// ending in LF (CR LF), except the last line of a rotated file, which may
// lack it. The positions move past them. The bytes stay valid until the
// next call on this kind and may be overwritten by the caller, and so may
// data[size] when the block does not end in LF. An over-long line comes
// as a lone LF, or whole when its end was read with it: the caller treats
// it as empty either way.
// 0 with a block, -1 when every file of the kind is exhausted.
[[nodiscard]] Int getLogBlock(LogType log_type, Char *&data, std::size_t &size);
// For the test build's stop points: hook (null for none) is called each
// time the reading of a kind moves on from one file of its plan to the
// next, before that file is read.
void setNextFileHook(void (*hook)());
// For callers that read a large stretch of a file themselves (in
// parallel): the open descriptor of the kind's current file of the plan
// (a listed log or a rotated generation, as the plan decided) and the file
// positions [from, to) of its unread bytes up to the end the plan took
// for it (see getLogEntry), given only for an uncompressed file with at
// least min_size of them. The caller reads them with pread only, applies
// the rules of getLogEntry to the whole lines it finds, leaves the bytes
// after the last line end to getLogBlock, and then moves the position
// with skipLogTo. 0 with a stretch; 1 when the next bytes are not such a
// stretch (getLogBlock reads them); -1 when every file of the kind is
// exhausted.
[[nodiscard]] Int getLogStretch(LogType log_type, std::size_t min_size, int &fd, std::int64_t &from,
                                std::int64_t &to);
// Counts the bytes of the last stretch up to pos (just past a line end,
// from < pos <= to) as handed out: the position moves there.
void skipLogTo(LogType log_type, std::int64_t pos);
