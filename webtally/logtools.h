// Log files: the list of listed logs with their read positions, and the
// incremental reading of their new lines.
#pragma once
#include "webtally.h"

#include <cstddef>
#include <cstdint>

inline constexpr int LOG_LIST_SIZE = 16;
extern LogEntryBlock log_list[LOG_LIST_SIZE]; // written only by this module

// Empties the log list and closes any log being read; both kinds start again
// before their first log.
void initLogList();
// Registers wwwlog_dir/log at position 0 in the first free slot. Nothing
// happens, silently, when the file is missing or empty, when all 16 slots
// are taken, or when the joined path does not fit 255 characters.
void addLogToLogList(const Char *log, LogType log_type);
// Gives the listed slot of that path and kind the stored position offset,
// or 0 when the file is now shorter than it (or offset is negative). An
// unlisted, missing or empty file changes nothing.
void updateLogInLogList(const Char *log, LogType log_type, Long offset);
// The next new line of the logs of that kind, as a C string without its
// line end (LF, or CR LF), of any length; a NUL inside the line ends the
// string early. Logs are read in slot order, each from its position to its
// end, and the slot's offset moves past every line handed out. Valid until
// the next call. Null when every log of the kind has been read, and from
// then on; a log that cannot be opened or positioned ends the scan there.
[[nodiscard]] const Char *getLogEntry(LogType log_type);
// The same lines in bulk, for callers that scan many at once: data receives
// size bytes (size > 0) holding one or more whole lines in log order, each
// ending in LF (CR LF), except a log's last line, which may lack it. The
// positions move past them. The bytes stay valid until the next call on
// this kind and may be overwritten by the caller, and so may data[size]
// when the block does not end in LF.
// 0 with a block, -1 when every log of the kind is exhausted.
[[nodiscard]] Int getLogBlock(LogType log_type, Char *&data, std::size_t &size);
// For callers that read a large stretch of a log themselves (in parallel):
// the open descriptor of the kind's current log and the file positions
// [from, to) of its unread bytes up to its end (at most up to the 2 GiB
// limit), given only for a regular file with at least min_size of them.
// The caller reads them with pread only, and then moves the position with
// skipLogTo. 0 with a stretch; 1 when the next bytes are not such a stretch
// (getLogBlock reads them); -1 when every log of the kind is exhausted.
[[nodiscard]] Int getLogStretch(LogType log_type, std::size_t min_size, int &fd, std::int64_t &from,
                                std::int64_t &to);
// Counts the bytes of the last stretch up to pos (just past a line end,
// from < pos <= to) as handed out: the position moves there.
void skipLogTo(LogType log_type, std::int64_t pos);
