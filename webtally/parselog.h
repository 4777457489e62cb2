// Log formats: the table of known line formats, the selected one, and the
// three questions asked of every log line.
#pragma once
#include "webtally.h"

#include <string>
#include <vector>

// Selects the format named type ("default" or "GN", exact). 0 on success,
// -1 when no format has that name (the selection is unchanged).
[[nodiscard]] Int parseSetLogType(const Char *type);
// Non-zero when the line requests the configured user's home page.
[[nodiscard]] Int parseHomePage(const Char *data);
// Writes the visitor's site name into result (TEXT_SIZE bytes). Returns 0.
Int parseSiteName(const Char *data, Char *result);
// Fills all six fields of result from the line. Returns 0.
Int parseTimeStamp(const Char *data, TimeStamp &result);
// The texts whose plain occurrence in a line makes parseHomePage non-zero:
// "/~user/ " and "/%7Euser/ " for the configured user. Lets a caller that
// scans many lines at once search them together with other texts.
[[nodiscard]] std::vector<std::string> getHomePagePatterns();
