// Shared definitions of Webtally: the width types, the records that the
// modules pass to each other, the enumerations, and the settings.
//
// Webtally is plain functions over plain records and fixed-size module
// tables. Each table has one writer: the settings are filled by ldparms
// only, the log list by logtools, the page list by pagetool, the visitor
// list by sitetool, site_db by sitetool and dbfile (it is the file's
// header), the country table by country; dbfile hands what it loads, and
// the day counts it saves, to the list's owner. Every other module only
// reads them.
#pragma once

#include <cstdint>

// Named integer widths. Calendar fields and per-day counts are 16-bit; counts,
// flags and results are 32-bit.
using Int = std::int32_t;
using Uint = std::uint32_t;
using Long = std::int32_t;
using Ulong = std::uint32_t;
using Short = std::int16_t;
using Ushort = std::uint16_t;
using Char = char;
using Uchar = unsigned char;

// Every text buffer holds 255 characters and the terminating NUL.
inline constexpr int TEXT_SIZE = 256;

// The files a run keeps in the work directory beside the page.
inline constexpr const Char *DATABASE_FILE_NAME = "webtally.db";
inline constexpr const Char *LOCK_FILE_NAME = "webtally.pid";
inline constexpr const Char *STATE_FILE_NAME = "webtally.state";
inline constexpr const Char *COUNTRY_FILE_NAME = "country.txt";
inline constexpr const Char *REUSE_FILE_NAME = "webtally.reuse";
inline constexpr const Char *ROBOTS_FILE_NAME = "webtally.robots"; // when ROBOT_LIST is set

// A local date and time; 12 bytes little-endian in the database file (the
// six fields in this order, each 16-bit). See tstamp.h.
struct TimeStamp {
    Ushort year;   // with all its digits: 1997, not 97
    Ushort month;  // 1-12
    Ushort day;    // 1-31
    Ushort hour;   // 0-23
    Ushort minute; // 0-59
    Ushort second; // 0-59
};

// One node of a day-counter list: at most one node per calendar date, new
// dates appended at the end.
struct TimeStampBlock {
    TimeStampBlock *next;  // null in the last node
    TimeStamp access_time; // latest stamp counted on this day; its date is the node's date
    Ushort access_count;   // visits counted on this day, 1-65535 (stops at 65535)
};

// One tracked page; page_list has 16 slots, occupied from slot 0 upward.
struct PageEntryBlock {
    Char page_id[TEXT_SIZE];    // text whose presence in a log line is a hit; empty: free slot
    Char page_label[TEXT_SIZE]; // name shown on the page
    Uint time_entries;          // node count, set only just before a save stores it
    TimeStampBlock *time_list;  // null while no visit is counted
};

inline constexpr int SITE_ID_SIZE = 80; // 79 characters and the NUL

// One visitor site with at least one counted visit.
struct VisitorEntryBlock {
    VisitorEntryBlock *next;    // null in the last visitor
    Char site_id[SITE_ID_SIZE]; // exactly as the log delivered it, cut to 79 bytes
    Uint time_entries; // node count as read from or written to the database; 0 for new visitors
    TimeStampBlock *time_list; // never empty
};

enum LogType : std::uint16_t {
    LOGTYPE_WWW = 0, // web server log
    LOGTYPE_FTP = 1, // FTP server log (no keyword registers one)
    LOGTYPE_LAST = 2
};

// One listed log; log_list has 16 slots.
struct LogEntryBlock {
    Char logname[TEXT_SIZE]; // full path: log directory, '/', file name; empty: free slot
    Long offset;             // byte position just past the last line read; 0: from the start
    LogType log_type;
};

// The database file header, in memory as site_db (sitetool).
struct HeaderBlock {
    Char version[32];      // version of the program that wrote the file: "2.1.0"
    TimeStamp last_access; // latest stamp counted in any visitor's day list
    Uint log_entries;      // number of log records in the file
    Uint page_entries;     // number of page records in the file
    Uint visitor_entries;  // number of visitor records in the file
};

enum SortKey : std::uint16_t {
    SORTKEY_ALPHANUMERIC = 0, // site names, byte order
    SORTKEY_DATE = 1,         // time of the most recent counted visit
    SORTKEY_NONE = 2,         // keep the list order
    SORTKEY_VISITS = 3,       // total visits
    SORTKEY_LAST = 4
};

enum SortOrder : std::uint16_t {
    SORTORDER_FORWARD = 0, // smaller key first
    SORTORDER_REVERSE = 1, // larger key first
    SORTORDER_LAST = 2
};

// One country of the table "country.txt".
struct CountryCodeEntry {
    Char code[4];   // two-letter code, NUL after the second character
    Char label[64]; // the country's name, at most 63 characters
};

// The settings, filled by loadParameters (ldparms) and never changed after.
// Directory values are used as given and joined to file names with '/'.
struct Settings {
    Char wwwlog_dir[TEXT_SIZE]{};  // WWW_LOG_DIRECTORY
    Char work_dir[TEXT_SIZE]{};    // WORK_DIRECTORY: database, lock, country table, page
    Char html_dir[TEXT_SIZE]{};    // HTML_DIRECTORY: where the page is copied
    Char user_name[TEXT_SIZE]{};   // USER_ID: the user whose home page is counted
    Char output_html[TEXT_SIZE]{}; // OUTPUT_HTML: file name of the page
    Char page_title[TEXT_SIZE] = "Page Statistics"; // PAGE_TITLE
    Char opening_file[TEXT_SIZE]{};                 // OPENING_FILE; empty: none
    Char closing_file[TEXT_SIZE]{};                 // CLOSING_FILE; empty: none
    Char country_id[TEXT_SIZE]{};                   // COUNTRY_ID; empty: none
    Uint prior_report = 0;                          // PRIOR_REPORTS: previous days listed; 0: none
    Uint country_names_flag = 0;                    // COUNTRY_NAMES "enabled": 1
    Uint daily_list_flag = 0;                       // DAILY_LIST "enabled": 1
    Uint full_list_flag = 0;                        // FULL_LIST "enabled": 1
    SortKey daily_sort_key = SORTKEY_NONE;          // DAILY_SORT_KEY
    SortKey full_sort_key = SORTKEY_NONE;           // FULL_SORT_KEY
    SortOrder daily_sort_order = SORTORDER_FORWARD; // DAILY_SORT_ORDER
    SortOrder full_sort_order = SORTORDER_FORWARD;  // FULL_SORT_ORDER
    Uint daily_chart_flag = 0;                      // DAILY_CHART "enabled": 1
    Uint chart_days = 30;                           // CHART_DAYS: days the chart shows, 1-366
    Char robot_list[TEXT_SIZE]{};                   // ROBOT_LIST: file in work_dir; empty: none
};
// Every module reads the settings through these const names; only ldparms
// (and the tests that set them up by hand) write them, through
// settings_store (ldparms.h).
// clang-format off
extern const Char (&wwwlog_dir)[TEXT_SIZE];
extern const Char (&work_dir)[TEXT_SIZE];
extern const Char (&html_dir)[TEXT_SIZE];
extern const Char (&user_name)[TEXT_SIZE];
extern const Char (&output_html)[TEXT_SIZE];
extern const Char (&page_title)[TEXT_SIZE];
extern const Char (&opening_file)[TEXT_SIZE];
extern const Char (&closing_file)[TEXT_SIZE];
extern const Char (&country_id)[TEXT_SIZE];
extern const Uint &prior_report;
extern const Uint &country_names_flag;
extern const Uint &daily_list_flag;
extern const Uint &full_list_flag;
extern const SortKey &daily_sort_key;
extern const SortKey &full_sort_key;
extern const SortOrder &daily_sort_order;
extern const SortOrder &full_sort_order;
extern const Uint &daily_chart_flag;
extern const Uint &chart_days;
extern const Char (&robot_list)[TEXT_SIZE];
// clang-format on
