// Time stamps: the clock, comparisons and one-day calendar steps.
//
// Every TimeStamp is local time: year with all its digits, month 1-12, day
// 1-31, hour 0-23, minute and second 0-59. In the database file a stamp is
// 12 bytes, the six fields in that order, each 16-bit little-endian (the
// database writer does the byte work). "Later" always means the first field
// that differs, in the order year, month, day, hour, minute, second, is
// larger; the comparisons order any field values, also out-of-range ones.
//
// The leap-year rule is deliberately the plain one: every year divisible by
// 4 is a leap year, centuries included (1900 and 2100 count as leap years).
// Stored day lists rely on it, so it must not be "corrected".
#include "tstamp.h"

#include <cstdio>
#include <ctime>

const Char *const month_list[13] = {nullptr, "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul",   "Aug", "Sep", "Oct", "Nov", "Dec"};

const Char *monthName(Ushort month) {
    return (month >= 1 && month <= 12) ? month_list[month] : "???";
}

std::string longDateText(const TimeStamp &t) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "<B>%s %u, %u - %02u:%02u:%02u</B>\n", monthName(t.month),
                  static_cast<unsigned>(t.day), static_cast<unsigned>(t.year),
                  static_cast<unsigned>(t.hour), static_cast<unsigned>(t.minute),
                  static_cast<unsigned>(t.second));
    return buf;
}

namespace {

// Days per month, indexed by month; index 0 is no month.
// clang-format off
constexpr Short reg_days_in_month[13]  = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr Short leap_days_in_month[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// clang-format on

void fromBrokenDown(const std::tm &tm, TimeStamp &result) {
    result.year = static_cast<Ushort>(tm.tm_year + 1900);
    result.month = static_cast<Ushort>(tm.tm_mon + 1); // tm_mon counts from 0
    result.day = static_cast<Ushort>(tm.tm_mday);
    result.hour = static_cast<Ushort>(tm.tm_hour);
    result.minute = static_cast<Ushort>(tm.tm_min);
    result.second = static_cast<Ushort>(tm.tm_sec);
}

// -1, 0 or 1 as a is smaller, equal or larger.
Int compareKeys(std::uint64_t a, std::uint64_t b) {
    if (a < b)
        return -1;
    return a > b ? 1 : 0;
}

} // namespace

Int isLeapYear(Ushort year) { return year % 4 == 0 ? 1 : 0; }

Ushort daysInMonth(Ushort month, Ushort year) {
    if (month > 12)
        return 0;
    const Short *table = isLeapYear(year) ? leap_days_in_month : reg_days_in_month;
    return static_cast<Ushort>(table[month]);
}

void getCurrentTime(TimeStamp &result) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    fromBrokenDown(tm, result);
}

// The broken-down local time gives the same fields as reading them back out
// of the 24-character text of the standard time-to-text conversion, for
// every 32-bit calendar time (years 1901-2038 always have four digits).
void ticksToTimeStamp(Long ticks, TimeStamp &result) {
    std::time_t t = ticks;
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) {
        result = {};
        return;
    }
    fromBrokenDown(tm, result);
}

Int compareDates(const TimeStamp &stamp1, const TimeStamp &stamp2) {
    return compareKeys(dateKey(stamp1), dateKey(stamp2));
}

Int compareTimeStamps(const TimeStamp &stamp1, const TimeStamp &stamp2) {
    if (Int r = compareDates(stamp1, stamp2))
        return r;
    return compareKeys(timeKey(stamp1), timeKey(stamp2));
}

void incrementDate(TimeStamp &stamp) {
    stamp.day = static_cast<Ushort>(stamp.day + 1);
    if (stamp.day <= daysInMonth(stamp.month, stamp.year))
        return;
    stamp.day = 1;
    stamp.month = static_cast<Ushort>(stamp.month + 1);
    if (stamp.month > 12) {
        stamp.month = 1;
        stamp.year = static_cast<Ushort>(stamp.year + 1);
    }
}

void decrementDate(TimeStamp &stamp) {
    stamp.day = static_cast<Ushort>(stamp.day - 1);
    if (stamp.day > 0)
        return;
    if (stamp.month == 1) {
        stamp.year = static_cast<Ushort>(stamp.year - 1);
        stamp.month = 12;
        stamp.day = 31;
        return;
    }
    stamp.month = static_cast<Ushort>(stamp.month - 1);
    stamp.day = daysInMonth(stamp.month, stamp.year);
}
