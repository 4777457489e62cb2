// Log files: the list of listed logs with their read positions, and the
// incremental reading of their new lines.
#pragma once
#include "webtally.h"

#include <cstddef>

inline constexpr int LOG_LIST_SIZE = 16;
extern LogEntryBlock log_list[LOG_LIST_SIZE]; // written only by this module

// Empties the log list.
void initLogList();
// Registers wwwlog_dir/log when it is an existing non-empty file and a slot is free.
void addLogToLogList(const Char *log, LogType log_type);
// Restores the stored position of log (a full path) when it is listed.
void updateLogInLogList(const Char *log, LogType log_type, Long offset);
// The next new line of the logs of that kind, without its line end, valid
// until the next call; null when every log is exhausted.
[[nodiscard]] const Char *getLogEntry(LogType log_type);
// The same lines in bulk, for callers that scan many at once: data receives
// size bytes (size > 0) holding one or more whole lines in log order, each
// ending in LF (CR LF), except a log's last line, which may lack it. The
// positions move past them. The bytes stay valid until the next call on
// this kind and may be overwritten by the caller, and so may data[size]
// when the block does not end in LF.
// 0 with a block, -1 when every log of the kind is exhausted.
[[nodiscard]] Int getLogBlock(LogType log_type, Char *&data, std::size_t &size);
