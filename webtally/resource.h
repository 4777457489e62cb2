// Keyword-file reader: finds "KEYWORD:" anywhere in a text file and reads the
// values after it as a stream of typed tokens.
//
// The caller opens the file for reading, passes it to every operation and
// closes it; the reader never opens or closes a file. One file is read at a
// time (the module keeps the current line), so the operations are not
// reentrant. Calling order: locateKeyword, then optionally getParmTotal,
// then one reading operation with a count of at least 1.
#pragma once
#include <cstdint>
#include <cstdio>

#include "webtally.h"

// States of the tokenizer.
enum ParseMode : std::uint16_t {
    PARSEMODE_DELIMITER = 0,  // on a delimiter: step over it
    PARSEMODE_NEWLINE = 1,    // line used up: read the next one
    PARSEMODE_TOKEN = 2,      // on the first character of a token
    PARSEMODE_WHITESPACE = 3, // on white space: skip it and any delimiters
    PARSEMODE_UNDEFINED = 4,  // look at the current character
    PARSEMODE_LAST = 5
};

// Conversion of one value of a mixed list.
enum ParmType : std::uint16_t {
    PARMTYPE_BYTE = 0,    // integer conversion, low 8 bits, into a Char
    PARMTYPE_INTEGER = 1, // integer conversion into an Int
    PARMTYPE_DOUBLE = 2,  // decimal floating point into a double
    PARMTYPE_STRING = 3,  // the token unchanged into a TEXT_SIZE buffer
    PARMTYPE_LAST = 4
};

// One typed destination of getMixedParm.
struct ParmEntry {
    ParmType type; // how the value is converted
    void *result;  // where it is stored; the pointee's type follows type
};

// 1 when chr is one of the characters of list, else 0; the NUL never matches.
[[nodiscard]] Int scanList(const Char *list, Char chr);

// Forgets the current line, so that the next getToken reads a fresh one.
// Call it after opening a new file.
void resetKeywordReader();

// The next token into result (TEXT_SIZE bytes); empty when no more values
// follow (end of file, a comment character in token position, an empty
// quoted value). A token ending in ':' is a keyword token.
void getToken(FILE *rfp, Char *result);

// Searches for "keyword:" from the line after the current one to the end of
// the file, then once over the whole file. 1 when found: the values can then
// be read. 0 when absent; the file is then back at its start.
[[nodiscard]] Int locateKeyword(FILE *rfp, const Char *keyword);

// 1 and the name of the next keyword token (without ':') in result, or 0 and
// an empty result when none follows. Consumes nothing.
Int previewNextKeyword(FILE *rfp, Char *result);

// Number of values up to the next keyword or the end of the file. Consumes
// nothing.
[[nodiscard]] Int getParmTotal(FILE *rfp);

// Read up to count values into result[0..count) and return how many were
// stored (fewer when a keyword or the end of the values came first). The
// file position is restored; the current line is where reading stopped.
Int getByteParm(FILE *rfp, Char *result, Int count);
Int getIntegerParm(FILE *rfp, Int *result, Int count);
Int getDoubleParm(FILE *rfp, double *result, Int count);
Int getStringParm(FILE *rfp, Char **result, Int count); // each result[i] holds TEXT_SIZE bytes
// As above with one typed destination per value; -1 when an entry's type is
// none of the four conversions (reading stops there).
Int getMixedParm(FILE *rfp, ParmEntry *parmlist, Int count);

// The rest of the current line, unchanged, into result (TEXT_SIZE bytes);
// reads nothing from the file.
void getRawString(Char *result);
