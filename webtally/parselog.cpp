// Log formats: how one access-log line is read.
//
// logtype_list is the constant table of known formats; logtype_index names
// the selected row. The three dispatchers parseHomePage, parseSiteName and
// parseTimeStamp hand a line to the selected row's functions, which are
// private to this file.
//
// A line is a NUL-terminated string without its line end. The site is the
// first field ("default": up to the first blank; "GN": up to the first
// colon followed by a blank). The stamp is read at fixed offsets where the
// format puts it and is checked whole: a line whose stamp is missing, cut
// short, not in digits, out of range or too far in the future is malformed
// and parseTimeStamp says so. Nothing past the terminating NUL is touched.
#include "parselog.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "tstamp.h"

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

// The number written in exactly `width` digits at p; with `blank_first`
// the first may be a blank (a day of one digit in a two-column field).
// -1 when a character is missing or is no digit.
int readDigits(const Char *p, int width, bool blank_first = false) {
    int value = 0;
    for (int i = 0; i < width; ++i) {
        if (i == 0 && blank_first && p[0] == ' ' && width > 1)
            continue;
        if (p[i] < '0' || p[i] > '9')
            return -1;
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

constexpr const Char *month_names[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// 1-12 for the three letters of a month abbreviation in any case at p, -1
// for any other text.
int readMonth(const Char *p) {
    Char text[4] = {};
    for (int i = 0; i < 3 && p[i] != 0; ++i)
        text[i] = (p[i] >= 'a' && p[i] <= 'z') ? static_cast<Char>(p[i] - 'a' + 'A') : p[i];
    for (int i = 0; i < 12; ++i)
        if (std::memcmp(text, month_names[i], 4) == 0)
            return i + 1;
    return -1;
}

TimeStamp latest_stamp = {65535, 12, 31, 23, 59, 59}; // stamps after it are refused

// The fields of a stamp as read, each -1 when missing or not a number.
struct StampFields {
    int year, month, day, hour, minute, second;
};

// 0 with result filled when every field is present and in range (day
// within its month, by the leap-year rule of the time stamps) and the stamp
// is not later than latest_stamp; -1 (result untouched) otherwise.
Int checkStamp(const StampFields &f, TimeStamp &result) {
    if (f.year < 0 || f.month < 1 || f.day < 1 || f.hour < 0 || f.hour > 23 || f.minute < 0 ||
        f.minute > 59 || f.second < 0 || f.second > 59)
        return -1;
    TimeStamp t{static_cast<Ushort>(f.year),   static_cast<Ushort>(f.month),
                static_cast<Ushort>(f.day),    static_cast<Ushort>(f.hour),
                static_cast<Ushort>(f.minute), static_cast<Ushort>(f.second)};
    if (t.day > daysInMonth(t.month, t.year))
        return -1;
    if (compareTimeStamps(t, latest_stamp) > 0)
        return -1;
    result = t;
    return 0;
}

// A view of the date text at p, at most `span` characters; an offset past
// the line's end reads as an empty text.
struct DateField {
    const Char *start;
    std::size_t length; // characters before the NUL, at most span

    const Char *at(std::size_t offset) const { return offset <= length ? start + offset : ""; }
};

DateField fieldAt(const Char *p, std::size_t span) { return {p, strnlen(p, span)}; }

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

// The colon that ends a "GN" site: the first one followed by a blank, so
// that a numeric IPv6 address keeps its own colons. Null when there is none.
const Char *gnSiteEnd(const Char *data) {
    for (const Char *p = std::strchr(data, ':'); p != nullptr; p = std::strchr(p + 1, ':'))
        if (p[1] == ' ')
            return p;
    return nullptr;
}

Int gnSiteName(const Char *data, Char *result) {
    const Char *end = gnSiteEnd(data);
    std::size_t n = end != nullptr ? static_cast<std::size_t>(end - data) : std::strlen(data);
    n = std::min<std::size_t>(n, TEXT_SIZE - 1);
    std::memcpy(result, data, n);
    result[n] = 0;
    return 0;
}

// "host ident user [dd/Mon/yyyy:hh:mm:ss zone] \"request\" ...": the stamp
// is the bracketed field just before the request's opening quote (the
// first "] \"" of the line), so that text a client puts in the ident or
// user field, brackets and blanks included, cannot stand in for it: a
// server writes a quote inside those fields escaped. A line without a
// request (which no client can shape so) has it in the fourth field.
// Behind its bracket: day at 0, month at 3, year at 7, then hour, minute
// and second at 12, 15 and 18.
Int defaultTimeStamp(const Char *data, TimeStamp &result) {
    const Char *p = nullptr;
    std::size_t span = 20;
    if (const Char *close = std::strstr(data, "] \"")) {
        for (const Char *at = close; at >= data && p == nullptr; --at)
            if (*at == '[')
                p = at;
        if (p == nullptr)
            return -1;
        span = static_cast<std::size_t>(close - p - 1);
    } else {
        p = data;
        for (int blanks = 0; blanks < 3; ++blanks) {
            p = std::strchr(p, ' ');
            if (p == nullptr)
                return -1;
            ++p;
        }
        if (*p != '[')
            return -1;
    }
    DateField f = fieldAt(p + 1, span);
    return checkStamp({readDigits(f.at(7), 4), readMonth(f.at(3)), readDigits(f.at(0), 2),
                       readDigits(f.at(12), 2), readDigits(f.at(15), 2), readDigits(f.at(18), 2)},
                      result);
}

// "site: Wkd Mon dd hh:mm:ss yyyy": behind the colon that ends the site,
// month at 5, day at 9 (two columns), hour, minute and second at 12, 15 and
// 18, year at 21.
Int gnTimeStamp(const Char *data, TimeStamp &result) {
    const Char *end = gnSiteEnd(data);
    if (end == nullptr)
        return -1;
    DateField f = fieldAt(end + 1, 25);
    return checkStamp({readDigits(f.at(21), 4), readMonth(f.at(5)), readDigits(f.at(9), 2, true),
                       readDigits(f.at(12), 2), readDigits(f.at(15), 2), readDigits(f.at(18), 2)},
                      result);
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

void parseSetLatestStamp(const TimeStamp &latest) { latest_stamp = latest; }

std::vector<std::string> getHomePagePatterns() {
    return {std::string("/~") + user_name + "/ ", std::string("/%7E") + user_name + "/ "};
}
