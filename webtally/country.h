// Country names: the table "country.txt" and the look-up of a site's country.
#pragma once
#include "webtally.h"

// Loads work_dir/country.txt, up to READ_LIMIT bytes of it. 0 when an empty
// line ended the table; -1 when the file cannot be opened or is refused (the
// reason is told on standard error, for an absent file only when
// COUNTRY_NAMES is enabled), ends before an empty line, or memory runs out
// (what was loaded stays).
Int initCountryCode();
// The country of a site name, or null (numeric addresses, unknown codes).
[[nodiscard]] const CountryCodeEntry *getCountryCode(const Char *site);
