// Placeholder: replaced by the log list module.
#include "logtools.h"
LogEntryBlock log_list[LOG_LIST_SIZE];
void initLogList() {}
void addLogToLogList(const Char *, LogType) {}
void updateLogInLogList(const Char *, LogType, Long) {}
const Char *getLogEntry(LogType) { return nullptr; }
