// Log files: the list of listed logs with their read positions, and the
// incremental reading of their new lines.
#pragma once
#include "webtally.h"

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
