// The site database file work_dir/webtally.db: the store (the log
// positions, the page days, the visitor list and site_db) read from it and
// written back to it. The format is fixed: see the record sizes in dbfile.cpp.
#pragma once
#include "webtally.h"

#include <cstdint>
#include <functional>

// Reads work_dir/webtally.db: the header into site_db, the stored positions
// to updateLogInLogList, the day lists of still configured pages into
// page_list, the visitors appended to the list. 0 when read completely, 1
// when there is no file (nothing loaded), or the negative code of the
// record that was cut short or found no memory: -1 header (also a file that
// is there but cannot be opened, or is no regular file), -2 log, -3 page,
// -4/-5 page day (memory/cut), -6/-7 visitor, -8/-9 visitor day. What was
// read before a failure stays loaded. Never reads past the file's end,
// whatever its counts promise.
[[nodiscard]] Int loadSiteDatabase();
// Called by a save with a descriptor of the file that is to be webtally.db
// once the save ends (the complete temporary file, flushed to the disk, or
// the file in place when the save leaves it as it is), just before that
// file is renamed into place: what must describe the database (the state
// file) is written there.
using BeforeDatabaseCommit = std::function<void(int fd)>;

// Recomputes site_db (refreshSiteHeader) and writes the whole store to a temporary
// file in the work directory that then replaces webtally.db; before_commit
// runs as said above. 0, or -1 with the previous file untouched and no
// temporary file left.
[[nodiscard]] Int saveSiteDatabase(const BeforeDatabaseCommit &before_commit = {});

// A database whose visitor records take min_bytes (default 1 MiB) or more
// is loaded on threads threads (0, the default: runThreads()); the store
// is the same either way. For tests.
void setLoadParallelism(std::uint64_t min_bytes, unsigned threads);
