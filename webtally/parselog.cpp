// Placeholder: replaced by the log format module.
#include "parselog.h"
Int parseSetLogType(const Char *) { return 0; }
Int parseHomePage(const Char *) { return 0; }
Int parseSiteName(const Char *, Char *result) { result[0] = 0; return 0; }
Int parseTimeStamp(const Char *, TimeStamp &result) { result = {}; return 0; }
