// Temporary files beside the files Webtally replaces (the database, the
// page, the page's copy). Each is written to a temporary file in the same
// directory and renamed over its target, so a reader never sees half a
// file. A run killed while writing leaves its temporary file behind; the
// next run, once it holds the lock, removes those of its own targets.
#pragma once
#include <string>

// The mkstemp pattern for a temporary file beside target:
// "<dir>/.<name>.tmp-XXXXXX".
std::string temporaryPattern(const std::string &target);
// Removes the regular files that match temporaryPattern(target) with any
// six letters or digits. Call it only while holding the single-run lock.
void removeStaleTemporaries(const std::string &target);
