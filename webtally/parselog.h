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
// Fills all six fields of result from the line's stamp and returns 0. A
// line whose stamp is malformed gives -1 and leaves result untouched: the
// stamp is not where the format puts it, its month is not one of the twelve
// names, a field is missing or not written in digits, a field is out of
// range (the day for its month), or it is later than the latest stamp set
// by parseSetLatestStamp. Such a line is not to be counted.
[[nodiscard]] Int parseTimeStamp(const Char *data, TimeStamp &result);
// Sets the latest stamp parseTimeStamp accepts; a run sets its own clock
// plus one day before it reads the logs, so that a stamp from the future
// cannot hold back every later line. Until it is set, no stamp is too late.
void parseSetLatestStamp(const TimeStamp &latest);
// The texts whose plain occurrence in a line makes parseHomePage non-zero:
// "/~user/ " and "/%7Euser/ " for the configured user. Lets a caller that
// scans many lines at once search them together with other texts.
[[nodiscard]] std::vector<std::string> getHomePagePatterns();
