// Settings: loads webtally.cfg into the settings of webtally.h.
#pragma once
#include "webtally.h"

// Reads every keyword of the configuration file filename into the settings,
// registers the listed logs, selects the log format and registers the
// tracked pages. Returns 0 when all settings are loaded, -1 on any failure;
// what was filled before the failure keeps its new value. The file is closed
// on every path. Prints nothing.
[[nodiscard]] Int loadParameters(const Char *filename);
