// Time stamps: the clock, comparisons and one-day calendar steps over
// TimeStamp (webtally.h). All stamps are local time; there are no time zones.
#pragma once
#include "webtally.h"

#include <cstdint>
#include <string>

// Month abbreviations indexed by month: [0] is null, [1] "Jan" ... [12] "Dec".
extern const Char *const month_list[13];
// The abbreviation of month; a month outside 1-12 (only a damaged database
// can hold one) shows as "???" instead of reading past the table.
[[nodiscard]] const Char *monthName(Ushort month);
// "<B>Mon d, yyyy - hh:mm:ss</B>\n": how the page writes a stamp. Within
// one day its width stays the same.
[[nodiscard]] std::string longDateText(const TimeStamp &t);

// 1 when year is divisible by 4 (no century rule), else 0.
[[nodiscard]] Int isLeapYear(Ushort year);
// Days of month (1-12) in year, by the leap-year rule above; 0 for a month
// out of range.
[[nodiscard]] Ushort daysInMonth(Ushort month, Ushort year);
// Fills result with the current local date and time.
void getCurrentTime(TimeStamp &result);
// Fills result with the local time of ticks (seconds since 1970, UTC).
void ticksToTimeStamp(Long ticks, TimeStamp &result);
// A stamp's date as one number that orders as the dates do (year, then
// month, then day, each field in full, also out of its range), and its time
// of day likewise; dateOfKey gives the date back (at 00:00:00). For the
// loops that compare every visit's stamp: stamps order as the pair
// (dateKey, timeKey) does.
[[nodiscard]] constexpr std::uint64_t dateKey(const TimeStamp &t) {
    return std::uint64_t{t.year} << 32 | std::uint64_t{t.month} << 16 | t.day;
}
[[nodiscard]] constexpr std::uint64_t timeKey(const TimeStamp &t) {
    return std::uint64_t{t.hour} << 32 | std::uint64_t{t.minute} << 16 | t.second;
}
[[nodiscard]] constexpr TimeStamp dateOfKey(std::uint64_t key) {
    return TimeStamp{static_cast<Ushort>(key >> 32),
                     static_cast<Ushort>(key >> 16),
                     static_cast<Ushort>(key),
                     0,
                     0,
                     0};
}
// Whether stamp a is later than b (all six fields, as compareTimeStamps).
[[nodiscard]] inline bool isLaterStamp(const TimeStamp &a, const TimeStamp &b) {
    const std::uint64_t date_a = dateKey(a), date_b = dateKey(b);
    return date_a != date_b ? date_a > date_b : timeKey(a) > timeKey(b);
}
// -1, 0 or 1 as the date (year, month, day) of stamp1 is earlier, equal or later.
[[nodiscard]] Int compareDates(const TimeStamp &stamp1, const TimeStamp &stamp2);
// -1, 0 or 1 as stamp1 is earlier, equal (all six fields) or later.
[[nodiscard]] Int compareTimeStamps(const TimeStamp &stamp1, const TimeStamp &stamp2);
// Moves the date one day forward / back; the time of day is untouched.
void incrementDate(TimeStamp &stamp);
void decrementDate(TimeStamp &stamp);
