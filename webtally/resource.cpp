// Keyword-file reader.
//
// Representation: the file is read one line at a time into workbuf (at most
// 255 characters per read, so a longer line arrives as several lines) and
// workbuf_index marks the next character to examine. Keyword searches move
// the file position; counting and previewing put back position, line and
// index; the reading operations put back only the position, so the next
// keyword search always starts on the line after the keyword found last.
//
// Lexical rules in short: white space and delimiters separate tokens (two
// delimiters in a row make no empty value); a comment character ends the
// line when white space stands before it, and otherwise yields an empty
// token, which means "no more values"; a double quote starts a quoted token
// in which a backslash takes the next character literally.
#include "resource.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr const Char *comment_list = "!*|#";
constexpr const Char *delimiter_list = ",;";
constexpr const Char *whitespace_list = "\t ";
constexpr int LINE_MAX_CHARS = TEXT_SIZE - 1; // one read takes at most this many

Char workbuf[TEXT_SIZE];
Ushort workbuf_index;

// Everything that counting and previewing put back.
struct ReaderState {
    long position;
    Char line[TEXT_SIZE];
    Ushort index;
};

void saveState(FILE *rfp, ReaderState &state) {
    state.position = std::ftell(rfp);
    std::memcpy(state.line, workbuf, sizeof workbuf);
    state.index = workbuf_index;
}

void restoreState(FILE *rfp, const ReaderState &state) {
    if (state.position >= 0)
        std::fseek(rfp, state.position, SEEK_SET);
    std::memcpy(workbuf, state.line, sizeof workbuf);
    workbuf_index = state.index;
}

void restorePosition(FILE *rfp, long position) {
    if (position >= 0)
        std::fseek(rfp, position, SEEK_SET);
}

// Reads the next piece of a line into workbuf without its line end: up to a
// line feed (a carriage return right before it goes too) or 255 characters,
// whichever comes first. false at the end of the file or on a read error,
// with workbuf empty so that nothing stale is examined.
bool readLine(FILE *rfp) {
    int used = 0;
    bool got_any = false;
    while (used < LINE_MAX_CHARS) {
        int c = std::getc(rfp);
        if (c == EOF)
            break;
        got_any = true;
        if (c == '\n')
            break;
        if (c == '\r') {
            int next = std::getc(rfp);
            if (next == '\n')
                break;
            if (next != EOF)
                std::ungetc(next, rfp);
        }
        workbuf[used++] = static_cast<Char>(c);
    }
    workbuf[used] = '\0';
    workbuf_index = 0;
    return got_any;
}

// A line the keyword search and the tokenizer pass over as a whole.
bool isSkippedLine() { return workbuf[0] == '\0' || scanList(comment_list, workbuf[0]); }

bool isKeywordToken(const Char *token) {
    std::size_t len = std::strlen(token);
    return len > 0 && token[len - 1] == ':';
}

// Copies the token that starts at workbuf_index into result and leaves the
// index on the first character after it.
void copyToken(Char *result) {
    int out = 0;
    if (workbuf[workbuf_index] == '"') {
        ++workbuf_index;
        while (workbuf[workbuf_index] != '\0' && workbuf[workbuf_index] != '"') {
            if (workbuf[workbuf_index] == '\\') {
                ++workbuf_index;
                if (workbuf[workbuf_index] == '\0')
                    break; // a trailing backslash ends the value like the line end
            }
            if (out < LINE_MAX_CHARS)
                result[out++] = workbuf[workbuf_index];
            ++workbuf_index;
        }
        if (workbuf[workbuf_index] == '"')
            ++workbuf_index;
    } else {
        while (workbuf[workbuf_index] != '\0' &&
               !scanList(whitespace_list, workbuf[workbuf_index]) &&
               !scanList(delimiter_list, workbuf[workbuf_index]) &&
               !scanList(comment_list, workbuf[workbuf_index])) {
            if (out < LINE_MAX_CHARS)
                result[out++] = workbuf[workbuf_index];
            ++workbuf_index;
        }
    }
    result[out] = '\0';
}

// Integer conversion of a value: leading white space, an optional sign, then
// decimal digits up to the first other character (none gives 0), gathered in
// 32 bits and cut to a signed 16-bit value: 70000 reads as 4464.
Short convertInteger(const Char *text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' ||
           *text == '\v')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    Uint value = 0; // unsigned: overflow wraps instead of being undefined
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10u + static_cast<Uint>(*text - '0');
    if (negative)
        value = 0u - value;
    return static_cast<Short>(static_cast<Ushort>(value));
}

// Stores one token at parm according to its type. false for an unknown type.
bool storeValue(const Char *token, ParmType type, void *parm) {
    switch (type) {
    case PARMTYPE_BYTE:
        *static_cast<Char *>(parm) = static_cast<Char>(static_cast<Uchar>(convertInteger(token)));
        return true;
    case PARMTYPE_INTEGER:
        *static_cast<Int *>(parm) = convertInteger(token);
        return true;
    case PARMTYPE_DOUBLE:
        *static_cast<double *>(parm) = std::strtod(token, nullptr);
        return true;
    case PARMTYPE_STRING:
        std::memcpy(parm, token, std::strlen(token) + 1);
        return true;
    case PARMTYPE_LAST:
        break;
    }
    return false;
}

// The common loop of the reading operations: destination(i) gives the type
// and place of value i. Returns the number stored, or -1 for an unknown type.
template <typename Destination> Int readValues(FILE *rfp, Int count, Destination destination) {
    long position = std::ftell(rfp);
    Char token[TEXT_SIZE];
    Int stored = 0;
    while (stored < count) {
        getToken(rfp, token);
        if (token[0] == '\0' || isKeywordToken(token))
            break;
        auto [type, place] = destination(stored);
        if (!storeValue(token, type, place)) {
            restorePosition(rfp, position);
            return -1;
        }
        ++stored;
    }
    restorePosition(rfp, position);
    return stored;
}

} // namespace

Int scanList(const Char *list, Char chr) {
    if (chr == '\0')
        return 0;
    return std::strchr(list, chr) != nullptr ? 1 : 0;
}

void resetKeywordReader() {
    workbuf[0] = '\0';
    workbuf_index = 0;
}

void getToken(FILE *rfp, Char *result) {
    ParseMode mode = PARSEMODE_UNDEFINED;
    for (;;) {
        Char c = workbuf[workbuf_index];
        switch (mode) {
        case PARSEMODE_UNDEFINED:
            if (scanList(delimiter_list, c))
                mode = PARSEMODE_DELIMITER;
            else if (c == '\0')
                mode = PARSEMODE_NEWLINE;
            else if (scanList(whitespace_list, c))
                mode = PARSEMODE_WHITESPACE;
            else
                mode = PARSEMODE_TOKEN;
            break;
        case PARSEMODE_DELIMITER:
            ++workbuf_index;
            mode = PARSEMODE_UNDEFINED;
            break;
        case PARSEMODE_WHITESPACE:
            while (scanList(whitespace_list, workbuf[workbuf_index]) ||
                   scanList(delimiter_list, workbuf[workbuf_index]))
                ++workbuf_index;
            c = workbuf[workbuf_index];
            // After white space a comment character drops the rest of the line.
            mode = (c == '\0' || scanList(comment_list, c)) ? PARSEMODE_NEWLINE : PARSEMODE_TOKEN;
            break;
        case PARSEMODE_NEWLINE:
            do {
                if (!readLine(rfp)) {
                    result[0] = '\0';
                    return;
                }
            } while (isSkippedLine());
            mode = PARSEMODE_UNDEFINED;
            break;
        case PARSEMODE_TOKEN:
            copyToken(result);
            return;
        case PARSEMODE_LAST:
            result[0] = '\0';
            return;
        }
    }
}

Int locateKeyword(FILE *rfp, const Char *keyword) {
    std::size_t klen = std::strlen(keyword) + 1; // with its colon
    int pass = 0;
    while (pass < 2) {
        if (!readLine(rfp)) {
            std::rewind(rfp);
            ++pass;
            continue;
        }
        if (isSkippedLine())
            continue;
        std::size_t len = std::strlen(workbuf);
        if (len < klen)
            continue;
        // The rightmost occurrence in the line wins.
        for (std::size_t pos = len - klen + 1; pos-- > 0;) {
            if (workbuf[pos + klen - 1] == ':' &&
                std::memcmp(workbuf + pos, keyword, klen - 1) == 0) {
                workbuf_index = static_cast<Ushort>(pos + klen);
                return 1;
            }
        }
    }
    resetKeywordReader();
    return 0;
}

Int previewNextKeyword(FILE *rfp, Char *result) {
    ReaderState saved;
    saveState(rfp, saved);
    Char token[TEXT_SIZE];
    Int found = 0;
    result[0] = '\0';
    for (;;) {
        getToken(rfp, token);
        if (token[0] == '\0')
            break;
        if (isKeywordToken(token)) {
            std::size_t len = std::strlen(token);
            std::memcpy(result, token, len - 1);
            result[len - 1] = '\0';
            found = 1;
            break;
        }
    }
    restoreState(rfp, saved);
    return found;
}

Int getParmTotal(FILE *rfp) {
    ReaderState saved;
    saveState(rfp, saved);
    Char token[TEXT_SIZE];
    Int total = 0;
    for (;;) {
        getToken(rfp, token);
        if (token[0] == '\0' || isKeywordToken(token))
            break;
        ++total;
    }
    restoreState(rfp, saved);
    return total;
}

Int getByteParm(FILE *rfp, Char *result, Int count) {
    return readValues(rfp, count, [result](Int i) {
        return std::pair<ParmType, void *>{PARMTYPE_BYTE, result + i};
    });
}

Int getIntegerParm(FILE *rfp, Int *result, Int count) {
    return readValues(rfp, count, [result](Int i) {
        return std::pair<ParmType, void *>{PARMTYPE_INTEGER, result + i};
    });
}

Int getDoubleParm(FILE *rfp, double *result, Int count) {
    return readValues(rfp, count, [result](Int i) {
        return std::pair<ParmType, void *>{PARMTYPE_DOUBLE, result + i};
    });
}

Int getStringParm(FILE *rfp, Char **result, Int count) {
    return readValues(rfp, count, [result](Int i) {
        return std::pair<ParmType, void *>{PARMTYPE_STRING, result[i]};
    });
}

Int getMixedParm(FILE *rfp, ParmEntry *parmlist, Int count) {
    return readValues(rfp, count, [parmlist](Int i) {
        return std::pair<ParmType, void *>{parmlist[i].type, parmlist[i].result};
    });
}

void getRawString(Char *result) {
    std::size_t len = std::strlen(workbuf + workbuf_index);
    std::memcpy(result, workbuf + workbuf_index, len + 1);
    workbuf_index = static_cast<Ushort>(workbuf_index + len);
}
