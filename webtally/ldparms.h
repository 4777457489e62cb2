// Settings: loads webtally.cfg into the settings of webtally.h.
#pragma once
#include <string>

#include "webtally.h"

// The settings that webtally.h shows every module as const, for
// loadParameters to fill (and tests to set by hand).
extern Settings settings_store;

inline constexpr Uint DEFAULT_CHART_DAYS = 30;
inline constexpr Uint MAX_CHART_DAYS = 366;

// Reads every keyword of the configuration file filename into the settings,
// registers the listed logs, selects the log format and registers the
// tracked pages. The file is opened as fileio says for files a run reads
// (non-blocking, a regular file only). Returns 0 when all settings are
// loaded, -1 on any failure, with why saying what failed: the file's
// reason, the keyword that is missing or has no valid value, or the file
// that OUTPUT_HTML would write the page over (the database, the lock, the
// state file, the page's reuse record, the robots' counts, the country table, the configuration,
// an owner's file, the robot list or a listed log, in the work directory or the HTML directory).
// What was filled before the failure keeps its new value. The file is closed on every path. Prints
// nothing.
[[nodiscard]] Int loadParameters(const Char *filename, std::string &why);
// The same without the reason.
[[nodiscard]] Int loadParameters(const Char *filename);
