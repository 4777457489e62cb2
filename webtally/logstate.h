// The state file webtally.state beside the database: what the runs knew of
// each log file they read (logtools' LogFileState), so that a run finds
// those files again after a rotation and reads positions past 2 GiB.
//
// The state and the database change together: the state is put in place
// before the database it describes, and keeps beside it the records that
// describe the database still in place, each set tied to its database by
// the file's identity. Whichever of the two renames a killed run did last,
// the state holds the records of the database there.
#pragma once
#include "logtools.h"
#include "webtally.h"

#include <cstdint>
#include <string>
#include <vector>

// Which webtally.db a set of records belongs to: the file's device, inode
// and size, and a hash of its first bytes (the header and the log records,
// which hold the latest visit and the positions); all 0 for no file. File
// times are left out: they are not the file's own (a clock set back, a
// restored copy).
struct DatabaseId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::uint64_t head_hash = 0;
    bool operator==(const DatabaseId &) const = default;
};
// The identity of the database file open on fd; all 0 when it cannot be
// examined.
[[nodiscard]] DatabaseId databaseIdOf(int fd);

// One set of records: the files a run read and when it first looked at
// its logs (firstLookAtLogs, nanoseconds of the clock of file times), for
// the database that run put in place.
struct LogStateSet {
    DatabaseId database;
    std::uint64_t since = 0;
    std::vector<LogFileState> files;
};

// The state file's bytes for these sets (at most two), tied to the work
// directory as it is now (see logstate.cpp for the layout).
[[nodiscard]] std::string encodeLogState(const std::vector<LogStateSet> &sets);
// The set of a state file's bytes that belongs to the database now at
// work_dir/webtally.db; false when the bytes are cut short, damaged or of
// another work directory, when no set belongs to that database, or when
// the set disagrees with the positions the database stored for the listed
// logs (once it is loaded).
[[nodiscard]] bool decodeLogState(const std::string &bytes, LogStateSet &set);

// The files of work_dir/webtally.state, for a look before the database is
// loaded (the database's positions are then not compared); false when the
// file is missing or cannot be used.
[[nodiscard]] bool readLogState(std::vector<LogFileState> &files);

// Reads work_dir/webtally.state and hands what it knows to followLogs. Call
// it after the database is loaded. A state that cannot be used beside an
// existing database makes the run read its logs from their start (see
// followLogs), with one line on standard error.
void loadLogState();
// Writes the state of the files read this run, for the database open on
// database (the file that the save is about to put in place), together
// with the records loaded for the database in place now, through a
// temporary file renamed over work_dir/webtally.state. Call it from the
// database save, before its rename. 0, or -1 with a line on standard error
// saying that the next run falls back (the old file is left untouched).
[[nodiscard]] Int saveLogState(int database);
