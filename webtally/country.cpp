// Placeholder: replaced by the country table.
#include "country.h"
Int initCountryCode() { return -1; }
const CountryCodeEntry *getCountryCode(const Char *) { return nullptr; }
