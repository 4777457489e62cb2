// The state file webtally.state beside the database: what the last run knew
// of each log file it read (logtools' LogFileState), so that this run finds
// those files again after a rotation and reads positions past 2 GiB.
#pragma once
#include "logtools.h"
#include "webtally.h"

#include <string>
#include <vector>

// The state file's bytes for these files, tied to the work directory and
// to the database file as they are now (see logstate.cpp for the layout).
[[nodiscard]] std::string encodeLogState(const std::vector<LogFileState> &files);
// The files of a state file's bytes; false when they are cut short,
// damaged, of another work directory or of another database file than the
// one there now, or when they disagree with the positions the database
// stored for the listed logs.
[[nodiscard]] bool decodeLogState(const std::string &bytes, std::vector<LogFileState> &files);

// The files of work_dir/webtally.state, for a look before the database is
// loaded (the database's positions are then not compared); false when the
// file is missing or cannot be used.
[[nodiscard]] bool readLogState(std::vector<LogFileState> &files);

// Reads work_dir/webtally.state and hands what it knows to followLogs. Call
// it after the database is loaded. A state file that cannot be used (or a
// missing one beside an existing database) leaves the database's positions
// in force, with one line on standard error.
void loadLogState();
// Writes the state of the files read this run to a temporary file that then
// replaces work_dir/webtally.state. Call it right after the database was
// saved. 0, or -1 with a line on standard error and the old file untouched
// (the next run then falls back to the database's positions).
[[nodiscard]] Int saveLogState();
