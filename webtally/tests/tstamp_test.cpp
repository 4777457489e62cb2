// Calendar rules, comparisons and the clock of the time stamp module.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "tstamp.h"
#include "wt_test.h"

using wt_test::stamp;

namespace {

// Compares field by field instead of through compareTimeStamps, so the calendar tests do not
// depend on the comparison that another test here checks.
bool sameStamp(const TimeStamp &a, const TimeStamp &b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

// Text for failure messages: the expectations stream it only when they fail.
std::string show(const TimeStamp &t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u-%u-%u %u:%u:%u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

// Sets TZ for the duration of a test and restores it afterwards.
class ScopedTz {
  public:
    explicit ScopedTz(const char *tz) {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid once the variable is changed.
        if (const char *old = std::getenv("TZ")) {
            had_ = true;
            old_ = old;
        }
        setenv("TZ", tz, 1);
        // Makes the C library take up the new TZ now; localtime_r, for one, is not required to
        // look at the variable again.
        tzset();
    }
    ~ScopedTz() {
        // A TZ that was unset is removed again, not set to an empty string, which the C library
        // would treat as a setting of its own.
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool had_ = false;
    std::string old_;
};

} // namespace

// Each year divisible by four is a leap year here, so 1900 and 2100 give 1 although the Gregorian
// calendar has no 29 February in them. The result must be exactly 1 or 0, not merely non-zero.
TEST(LeapYear, EveryFourthYearWithoutCenturyRule) {
    struct Row {
        int year;
        Int leap;
    } rows[] = {{1996, 1}, {1997, 0}, {1998, 0}, {1900, 1},
                {2000, 1}, {2100, 1}, {2001, 0}, {0, 1}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.year);
        EXPECT_EQ(isLeapYear(static_cast<Ushort>(r.year)), r.leap);
    }
}

// Only the date may move: the rows with a time of day expect it back unchanged, as in 2000-1-1
// 23:59:59 to 1999-12-31 23:59:59.
TEST(CalendarSteps, DecrementDate) {
    struct Row {
        const char *name;
        TimeStamp in, out;
    } rows[] = {
        {"leap year March 1", stamp(1996, 3, 1, 13, 14, 15), stamp(1996, 2, 29, 13, 14, 15)},
        {"1900 counts as leap", stamp(1900, 3, 1), stamp(1900, 2, 29)},
        {"common year March 1", stamp(1997, 3, 1), stamp(1997, 2, 28)},
        {"new year", stamp(2000, 1, 1, 23, 59, 59), stamp(1999, 12, 31, 23, 59, 59)},
        {"May 1 to 30 April", stamp(2001, 5, 1), stamp(2001, 4, 30)},
        {"mid month", stamp(2001, 5, 17), stamp(2001, 5, 16)},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // The step changes its argument in place, so it works on a copy of the row's input.
        TimeStamp t = r.in;
        decrementDate(t);
        EXPECT_TRUE(sameStamp(t, r.out)) << show(t);
    }
}

TEST(CalendarSteps, IncrementDate) {
    struct Row {
        const char *name;
        TimeStamp in, out;
    } rows[] = {
        {"2000 leap day", stamp(2000, 2, 28, 1, 2, 3), stamp(2000, 2, 29, 1, 2, 3)},
        {"2001 no leap day", stamp(2001, 2, 28), stamp(2001, 3, 1)},
        {"2100 has a leap day", stamp(2100, 2, 28), stamp(2100, 2, 29)},
        {"leap day to March", stamp(2004, 2, 29), stamp(2004, 3, 1)},
        {"year end", stamp(1999, 12, 31, 23, 59, 59), stamp(2000, 1, 1, 23, 59, 59)},
        {"30 April", stamp(1999, 4, 30), stamp(1999, 5, 1)},
        {"31 January", stamp(1999, 1, 31), stamp(1999, 2, 1)},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TimeStamp t = r.in;
        incrementDate(t);
        EXPECT_TRUE(sameStamp(t, r.out)) << show(t);
    }
}

// 1996 has 366 days, so the walk crosses 29 February and each month's end once in either
// direction.
TEST(CalendarSteps, WholeYearForwardThenBackReturnsToStart) {
    // 366 steps through a leap year land on the same day a year later.
    TimeStamp t = stamp(1996, 1, 1);
    for (int i = 0; i < 366; ++i)
        incrementDate(t);
    EXPECT_TRUE(sameStamp(t, stamp(1997, 1, 1))) << show(t);
    for (int i = 0; i < 366; ++i)
        decrementDate(t);
    EXPECT_TRUE(sameStamp(t, stamp(1996, 1, 1))) << show(t);
}

TEST(CalendarSteps, OutOfRangeMonthStaysInsideTables) {
    TimeStamp t = stamp(2000, 13, 5);
    incrementDate(t); // no length known for month 13: the month rolls over
    EXPECT_TRUE(sameStamp(t, stamp(2001, 1, 1))) << show(t);
    t = stamp(2000, 0, 1);
    decrementDate(t);
    // With month 0 only the day is checked: one step back from day 1 gives 0.
    EXPECT_EQ(t.day, 0);
}

// compareDates ignores the time of day, so stamps that differ only in seconds give 0 there and -1
// or 1 from compareTimeStamps. The year 65535 must rank after year 1; read as a signed 16-bit
// number it would be -1 and rank before it.
TEST(Compare, FirstDifferingFieldDecides) {
    struct Row {
        const char *name;
        TimeStamp a, b;
        Int dates, stamps;
    } rows[] = {
        {"equal", stamp(1997, 5, 6, 7, 8, 9), stamp(1997, 5, 6, 7, 8, 9), 0, 0},
        {"seconds only", stamp(1997, 5, 6, 7, 8, 9), stamp(1997, 5, 6, 7, 8, 10), 0, -1},
        {"seconds only, later", stamp(1997, 5, 6, 7, 8, 11), stamp(1997, 5, 6, 7, 8, 10), 0, 1},
        {"hour beats minute", stamp(1997, 5, 6, 8, 0, 0), stamp(1997, 5, 6, 7, 59, 59), 0, 1},
        {"year beats all", stamp(1996, 12, 31, 23, 59, 59), stamp(1997, 1, 1, 0, 0, 0), -1, -1},
        {"year, same month and day", stamp(2001, 3, 3, 0, 0, 0), stamp(2000, 3, 3, 23, 59, 59), 1,
         1},
        {"month beats day", stamp(1997, 2, 1), stamp(1997, 1, 31), 1, 1},
        {"day", stamp(1997, 2, 1, 23), stamp(1997, 2, 2, 0), -1, -1},
        {"unsigned fields", stamp(65535, 1, 1), stamp(1, 1, 1), 1, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(compareDates(r.a, r.b), r.dates);
        EXPECT_EQ(compareTimeStamps(r.a, r.b), r.stamps);
        // Swapping the operands must flip the sign exactly, which also covers the opposite order
        // of each row.
        EXPECT_EQ(compareDates(r.b, r.a), -r.dates);
        EXPECT_EQ(compareTimeStamps(r.b, r.a), -r.stamps);
    }
}

// The list is indexed by the month number itself, 1 to 12, so slot 0 holds a null pointer and must
// not be used as a string.
TEST(MonthList, NullThenAbbreviations) {
    EXPECT_EQ(month_list[0], nullptr);
    EXPECT_STREQ(month_list[1], "Jan");
    EXPECT_STREQ(month_list[12], "Dec");
}

TEST(Clock, TicksToTimeStampInLocalTime) {
    // Expected values from `date -d @<ticks>` with the same TZ.
    struct Row {
        // A POSIX zone string counts hours west of UTC as positive: EST5 is five hours behind, so
        // 946684800, midnight UTC on 1 January 2000, becomes 19:00 the evening before.
        const char *tz;
        Long ticks;
        TimeStamp out;
    } rows[] = {
        {"UTC0", 0, stamp(1970, 1, 1, 0, 0, 0)},
        {"UTC0", 946684800, stamp(2000, 1, 1, 0, 0, 0)},
        {"UTC0", 951782400, stamp(2000, 2, 29, 0, 0, 0)},
        {"UTC0", 2147483647, stamp(2038, 1, 19, 3, 14, 7)},
        {"EST5", 946684800, stamp(1999, 12, 31, 19, 0, 0)},
        {"UTC0", -86400, stamp(1969, 12, 31, 0, 0, 0)},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.tz) + " " + std::to_string(r.ticks));
        // Must be set before the conversion below; it goes out of scope at the end of each row, so
        // no row's zone reaches the next.
        ScopedTz tz(r.tz);
        TimeStamp t{};
        ticksToTimeStamp(r.ticks, t);
        EXPECT_TRUE(sameStamp(t, r.out)) << show(t);
    }
}

// The reading is bracketed by two others, since comparing it with a single one would fail whenever
// a second passed between the calls. Equality at either end is allowed, as all three often fall in
// the same second.
TEST(Clock, CurrentTimeIsTheLocalNow) {
    ScopedTz tz("UTC0");
    TimeStamp before{}, now{}, after{};
    ticksToTimeStamp(static_cast<Long>(std::time(nullptr)), before);
    getCurrentTime(now);
    ticksToTimeStamp(static_cast<Long>(std::time(nullptr)), after);
    EXPECT_GE(compareTimeStamps(now, before), 0) << show(now);
    EXPECT_LE(compareTimeStamps(now, after), 0) << show(now);
    // Months count from 1, unlike tm_mon in the C library, which counts from 0.
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
}
