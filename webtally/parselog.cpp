// Log formats: how one access-log line is read.
//
// logtype_list is the constant table of known formats; logtype_index names
// the selected row. The three dispatchers parseHomePage, parseSiteName and
// parseTimeStamp hand a line to the selected row's functions, which are
// private to this file.
//
// A line is a NUL-terminated string without its line end. Fields are read at
// fixed offsets behind a delimiter ("[" for "default", ":" for "GN"). A line
// that lacks its delimiter or ends early is read as if NUL bytes followed
// it: a number past the end reads 0, an incomplete month reads 12, and a
// missing delimiter puts the read position at the end of the line. Nothing
// past the terminating NUL is ever touched.
#include "parselog.h"

#include <cstring>
#include <string>

namespace {

Int defaultHomePage(const Char *data);
Int defaultSiteName(const Char *data, Char *result);
Int defaultTimeStamp(const Char *data, TimeStamp &result);
Int gnSiteName(const Char *data, Char *result);
Int gnTimeStamp(const Char *data, TimeStamp &result);

struct LogTypeEntry {
    const Char *name; // as written after WWW_LOG_TYPE; null ends the table
    Int (*home_func)(const Char *data);
    Int (*site_func)(const Char *data, Char *result);
    Int (*time_func)(const Char *data, TimeStamp &result);
};

// To add a format, add a row before the null row; its name is the value of
// WWW_LOG_TYPE that selects it.
// clang-format off
constexpr LogTypeEntry logtype_list[] = {
    {"default", defaultHomePage, defaultSiteName, defaultTimeStamp},
    {"GN",      defaultHomePage, gnSiteName,      gnTimeStamp},
    {nullptr,   nullptr,         nullptr,         nullptr},
};
// clang-format on

Ushort logtype_index = 0; // selected row; "default" until parseSetLogType says otherwise

// The decimal conversion of the C library (blanks skipped, optional sign,
// digits up to the first non-digit, none gives 0), kept to the width of the
// field. Wraps instead of overflowing on absurdly long digit runs.
Ushort readNumber(const Char *p) {
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    Uint value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<Uint>(*p - '0');
    return static_cast<Ushort>(negative ? 0u - value : value);
}

// Month abbreviations 1 to 11; there is no row for December, so "Dec" and
// every other text read 12.
constexpr const Char *month_names[11] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV"};

Ushort readMonth(const Char *p) {
    Char text[4] = {};
    for (int i = 0; i < 3 && p[i] != 0; ++i)
        text[i] = (p[i] >= 'a' && p[i] <= 'z') ? static_cast<Char>(p[i] - 'a' + 'A') : p[i];
    for (int i = 0; i < 11; ++i)
        if (std::memcmp(text, month_names[i], 4) == 0)
            return static_cast<Ushort>(i + 1);
    return 12;
}

// A view of the date text behind a delimiter: at most `span` characters are
// looked at, and an offset at or past the line's end reads as an empty text.
struct DateField {
    const Char *start;
    std::size_t length; // characters before the NUL, at most span

    const Char *at(std::size_t offset) const { return offset <= length ? start + offset : ""; }
};

DateField dateAfter(const Char *data, Char delimiter, std::size_t span) {
    const Char *p = std::strchr(data, delimiter);
    p = p != nullptr ? p + 1 : data + std::strlen(data);
    return {p, strnlen(p, span)};
}

// The part of the line before the first `delimiter` (the whole line when
// there is none), at most 255 characters.
void copyUntil(const Char *data, Char delimiter, Char *result) {
    std::size_t n = 0;
    while (n < TEXT_SIZE - 1 && data[n] != 0 && data[n] != delimiter)
        ++n;
    std::memcpy(result, data, n);
    result[n] = 0;
}

// Plain, case-sensitive search for "/~user/ " and then "/%7Euser/ ". The
// user name is not cut: a name of any length gives its full patterns.
Int defaultHomePage(const Char *data) {
    for (const std::string &pattern : getHomePagePatterns())
        if (std::strstr(data, pattern.c_str()) != nullptr)
            return 1;
    return 0;
}

Int defaultSiteName(const Char *data, Char *result) {
    copyUntil(data, ' ', result);
    return 0;
}

Int gnSiteName(const Char *data, Char *result) {
    copyUntil(data, ':', result);
    return 0;
}

// "[dd/Mon/yyyy:hh:mm:ss zone]": day at 0, month at 3, year at 7, then hour,
// minute and second at 12, 15 and 18 behind the bracket.
Int defaultTimeStamp(const Char *data, TimeStamp &result) {
    DateField f = dateAfter(data, '[', 20);
    result.day = readNumber(f.at(0));
    result.month = readMonth(f.at(3));
    result.year = readNumber(f.at(7));
    result.hour = readNumber(f.at(12));
    result.minute = readNumber(f.at(15));
    result.second = readNumber(f.at(18));
    return 0;
}

// ": Wkd Mon dd hh:mm:ss yyyy": month at 5, day at 9, hour, minute and
// second at 12, 15 and 18, year at 21 behind the colon.
Int gnTimeStamp(const Char *data, TimeStamp &result) {
    DateField f = dateAfter(data, ':', 25);
    result.month = readMonth(f.at(5));
    result.day = readNumber(f.at(9));
    result.hour = readNumber(f.at(12));
    result.minute = readNumber(f.at(15));
    result.second = readNumber(f.at(18));
    result.year = readNumber(f.at(21));
    return 0;
}

} // namespace

Int parseSetLogType(const Char *type) {
    for (Ushort i = 0; logtype_list[i].name != nullptr; ++i) {
        if (std::strcmp(logtype_list[i].name, type) == 0) {
            logtype_index = i;
            return 0;
        }
    }
    return -1;
}

Int parseHomePage(const Char *data) { return logtype_list[logtype_index].home_func(data); }

Int parseSiteName(const Char *data, Char *result) {
    return logtype_list[logtype_index].site_func(data, result);
}

Int parseTimeStamp(const Char *data, TimeStamp &result) {
    return logtype_list[logtype_index].time_func(data, result);
}

std::vector<std::string> getHomePagePatterns() {
    return {std::string("/~") + user_name + "/ ", std::string("/%7E") + user_name + "/ "};
}
