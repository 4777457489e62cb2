// The log formats: home-page test, site names and time stamps of both
// formats, and the lines whose stamps are malformed.
#include <gtest/gtest.h>

#include <string>

#include "ldparms.h"
#include "parselog.h"
#include "wt_test.h"

using wt_test::show;

namespace {

// Feeds log lines to the parser and compares the site, the time stamp and the home-page answer
// with what each row expects. The chosen log format, the latest accepted stamp and the user name
// are state that outlives a test, so a test that reads sites or stamps selects its format first,
// and one that switches to GN or lowers the latest stamp sets it back at its end. Rows with a site
// and a stamp pass through expectParsed, which makes a separate call for each, so a malformed
// stamp must not spoil the site.
struct LineCase {
    const char *name;
    const char *line;
    const char *site;
    const char *time; // as show() prints it; null: the stamp is malformed
};

// An ASSERT leaves just this helper when it fails; the calling test goes on with the format
// selected before.
void selectFormat(const char *name) { ASSERT_EQ(parseSetLogType(name), 0) << name; }

void expectParsed(const LineCase &row) {
    SCOPED_TRACE(row.name);
    // The filler shows whether the parser writes at all: for the empty line the site must become
    // "", not stay "untouched".
    Char site[TEXT_SIZE] = "untouched";
    // Nines in all fields form a stamp that no row expects, so a failed parse that stored some of
    // its fields would show.
    TimeStamp t{9, 9, 9, 9, 9, 9};
    EXPECT_EQ(parseSiteName(row.line, site), 0);
    EXPECT_STREQ(site, row.site);
    // The null has to be sorted out here, since comparing the string from show() with a null
    // pointer is undefined.
    if (row.time == nullptr) {
        EXPECT_EQ(parseTimeStamp(row.line, t), -1);
        EXPECT_EQ(show(t), "0009-09-09 09:09:09"); // left untouched
    } else {
        EXPECT_EQ(parseTimeStamp(row.line, t), 0);
        EXPECT_EQ(show(t), row.time);
    }
}

TEST(LogFormat, DefaultLines) {
    selectFormat("default");
    // The site ends at the first blank. The stamp is the bracket directly before the request's
    // quote, so brackets further left, which a user field may hold, must lose. The zone is not
    // applied: 14:05:09 -0500 stays 14:05:09. Days are checked against month and year: 29 February
    // passes in 2024 and fails in 1998.
    const LineCase rows[] = {
        {"common log format",
         "pc1.example.org - - [07/Mar/1997:14:05:09 -0500] \"GET /~abc/ HTTP/1.0\" 200 512",
         "pc1.example.org", "1997-03-07 14:05:09"},
        {"numeric address, December",
         "10.0.0.7 - - [31/Dec/1996:23:59:59 +0000] \"GET / HTTP/1.0\" 200 1", "10.0.0.7",
         "1996-12-31 23:59:59"},
        {"colon inside the site is kept", "host:8080 - - [01/jan/1998:00:00:01 +0000] x",
         "host:8080", "1998-01-01 00:00:01"},
        {"29 February of a leap year", "h - - [29/Feb/2024:00:00:00 +0000]", "h",
         "2024-02-29 00:00:00"},
        {"unknown month", "h - - [05/Xyz/1999:01:02:03 +0000]", "h", nullptr},
        {"day not a number", "h - - [x1/Dec/1998:09:38:01 +0000]", "h", nullptr},
        {"second of -1", "h - - [01/Dec/1998:09:38:-1 +0000]", "h", nullptr},
        {"day 0", "h - - [00/Dec/1998:09:38:01 +0000]", "h", nullptr},
        {"31 April", "h - - [31/Apr/1998:09:38:01 +0000]", "h", nullptr},
        {"29 February of a common year", "h - - [29/Feb/1998:00:00:00 +0000]", "h", nullptr},
        {"hour 24", "h - - [01/Dec/1998:24:00:00 +0000]", "h", nullptr},
        {"minute 60", "h - - [01/Dec/1998:23:60:00 +0000]", "h", nullptr},
        {"second 60", "h - - [01/Dec/1998:23:59:60 +0000]", "h", nullptr},
        {"bracket in the user field is not the stamp",
         "h - x[01/Jan/1999:00:00:00+0000] [02/Feb/1998:03:04:05 +0000] \"GET /\"", "h",
         "1998-02-02 03:04:05"},
        {"stamp planted with a blank in the user field",
         "h - x[01/Jan/2099:00:00:00 +0000] [02/Feb/1998:03:04:05 +0000] \"GET /\"", "h",
         "1998-02-02 03:04:05"},
        {"a whole stamp planted as the user field",
         "h - x [31/Dec/2026:23:59:59 +0000] [02/Feb/1998:03:04:05 +0000] \"GET /~abc/ HTTP/1.0\"",
         "h", "1998-02-02 03:04:05"},
        {"a planted stamp with an escaped quote behind it",
         "h - x [31/Dec/2026:23:59:59 +0000] \\\" [02/Feb/1998:03:04:05 +0000] \"GET /\"", "h",
         "1998-02-02 03:04:05"},
        {"the stamp before the request, whatever field it is",
         "h - [01/Jan/1999:00:00:00 +0000] \"GET /\"", "h", "1999-01-01 00:00:00"},
        {"bracket before the request's quote is no stamp", "h - - [x] \"GET /\"", "h", nullptr},
        {"no blank: the whole line is the site", "lonelyhost", "lonelyhost", nullptr},
        {"line ends inside the month", "h - - [10/Oc", "h", nullptr},
        {"line ends inside the year", "h - - [10/Oct/19", "h", nullptr},
        {"line ends before the seconds", "h - - [10/Oct/1999:12:30:", "h", nullptr},
        {"empty line", "", "", nullptr},
    };
    for (const LineCase &row : rows)
        expectParsed(row);
}

TEST(LogFormat, GnLines) {
    selectFormat("GN");
    // Here the site ends at a colon followed by a blank, so colons inside it survive:
    // "2001:db8::1: Thu" gives "2001:db8::1". The year stands behind the time, so a line cut after
    // the time has no valid stamp.
    const LineCase rows[] = {
        {"two-digit day", "pc1.example.org: Fri Mar 07 14:05:09 1997 GET /~abc/ ",
         "pc1.example.org", "1997-03-07 14:05:09"},
        {"blank before a one-digit day", "h.net: Sun Jun  1 08:00:00 1997 x", "h.net",
         "1997-06-01 08:00:00"},
        {"IPv6 site ends at the colon before the blank",
         "2001:db8::1: Thu Dec 24 10:11:12 1998 GET /~abc/ ", "2001:db8::1", "1998-12-24 10:11:12"},
        {"port kept in the site", "host:8080: Sun Jun  1 08:00:00 1997", "host:8080",
         "1997-06-01 08:00:00"},
        {"garbage stamp", "ftp.x: Tue Xyz x1 09:38:-1 1998 \"GET /private/ HTTP/1.0\" 200 1",
         "ftp.x", nullptr},
        {"no colon", "just text", "just text", nullptr},
        {"line ends before the year", "h: Sun dec 21 10:11:12", "h", nullptr},
    };
    for (const LineCase &row : rows)
        expectParsed(row);
    // The selection is not tied to a test; without this line GN would stay active for whatever
    // runs next.
    selectFormat("default");
}

TEST(LogFormat, MonthNamesInAnyCase) {
    selectFormat("default");
    const struct {
        const char *text;
        // The 0 also serves as the expected t.month, because t starts zeroed and a failed parse
        // leaves it alone.
        int month; // 0: not a month
    } rows[] = {{"Jan", 1},  {"feb", 2},  {"Mar", 3},  {"mar", 3},  {"MAR", 3}, {"aPr", 4},
                {"May", 5},  {"Jun", 6},  {"Jul", 7},  {"Aug", 8},  {"Sep", 9}, {"Oct", 10},
                {"nov", 11}, {"Dec", 12}, {"dec", 12}, {"DEC", 12}, {"Xyz", 0}, {"Ja/", 0}};
    for (const auto &row : rows) {
        std::string line = std::string("h - - [01/") + row.text + "/2000:00:00:00 +0000]";
        TimeStamp t{};
        Int result = parseTimeStamp(line.c_str(), t);
        EXPECT_EQ(result, row.month == 0 ? -1 : 0) << row.text;
        EXPECT_EQ(t.month, row.month) << row.text;
    }
}

TEST(LogFormat, StampsLaterThanTheLatestAcceptedAreMalformed) {
    selectFormat("default");
    // The limit itself is still accepted: 10:00:00 passes, and one second later fails.
    parseSetLatestStamp({2026, 12, 31, 10, 0, 0});
    TimeStamp t{};
    EXPECT_EQ(parseTimeStamp("h - - [31/Dec/2026:10:00:00 +0000]", t), 0);
    EXPECT_EQ(parseTimeStamp("h - - [31/Dec/2026:10:00:01 +0000]", t), -1);
    EXPECT_EQ(parseTimeStamp("h - - [31/Dec/2099:23:59:59 +0000]", t), -1);
    // Puts the limit far beyond the years used in the other tests, which would otherwise have
    // their later stamps refused.
    parseSetLatestStamp({65535, 12, 31, 23, 59, 59});
}

// The trailing blank belongs to the pattern, so "/~abc/index.html" and "/~abc" do not count.
// Letter case matters in the name and in %7E. The pattern may stand anywhere, even in a line that
// is no log record.
TEST(LogFormat, HomePageNeedsTheDirectoryFollowedByABlank) {
    wt_test::setText(settings_store.user_name, "abc");
    const struct {
        const char *line;
        int home;
    } rows[] = {
        {"h - - [x] \"GET /~abc/ HTTP/1.0\" 200 1", 1},
        {"h - - [x] \"GET /%7Eabc/ HTTP/1.0\" 200 1", 1},
        {"h - - [x] \"GET /%7eabc/ HTTP/1.0\" 200 1", 0}, // small e
        {"h - - [x] \"GET /~abc/index.html HTTP/1.0\" 200 1", 0},
        {"h - - [x] \"GET /~abc HTTP/1.0\" 200 1", 0},
        {"h - - [x] \"GET /~ABC/ HTTP/1.0\" 200 1", 0},
        {"/~abc/ ", 1},
    };
    for (const auto &row : rows)
        EXPECT_EQ(parseHomePage(row.line), row.home) << row.line;
    // Vectors compare in order, so the form with the tilde has to come first.
    EXPECT_EQ(getHomePagePatterns(), (std::vector<std::string>{"/~abc/ ", "/%7Eabc/ "}));
}

TEST(LogFormat, UnknownNameKeepsTheSelection) {
    selectFormat("GN");
    EXPECT_EQ(parseSetLogType("gn"), -1);
    EXPECT_EQ(parseSetLogType("Default"), -1);
    EXPECT_EQ(parseSetLogType(""), -1);
    Char site[TEXT_SIZE];
    (void)parseSiteName("a:b: c", site);
    // The site tells which format is active: for "a:b: c" GN stops at the colon before the blank,
    // while the default format stops at the blank and keeps that colon.
    EXPECT_STREQ(site, "a:b"); // still "GN"
    selectFormat("default");
    (void)parseSiteName("a:b: c", site);
    EXPECT_STREQ(site, "a:b:");
}

TEST(LogFormat, LongSiteNameFillsTheBufferOnly) {
    selectFormat("default");
    std::string line(300, 'x');
    Char site[TEXT_SIZE];
    (void)parseSiteName(line.c_str(), site);
    // Of the 300 characters 255 are kept. Building the string from site also needs the closing
    // NUL; without it the read would run past the buffer.
    EXPECT_EQ(std::string(site), std::string(255, 'x'));
}

} // namespace
