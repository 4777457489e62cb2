// Loading webtally.cfg into the settings, the log list and the page list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ldparms.h"
#include "logtools.h"
#include "pagetool.h"
#include "parselog.h"
#include "wt_test.h"

namespace fs = std::filesystem;

namespace {

using wt_test::minimalWith;
using wt_test::writeFile;

// The qualified call matters: it reaches the shared helper with "config" filled in, where an
// unqualified one could find this function instead. The result is configuration text, so tests
// append lines to it directly.
std::string fixture(const char *name) { return wt_test::fixture("config", name); }

// A temporary work directory that is also the current directory, with two
// non-empty logs (the log list only takes existing, non-empty files).
class WorkDir {
  public:
    // Both the top directory and logs/ get an access.log and an other.log, so a configuration
    // naming either "." or "logs" as its log directory finds files to list.
    WorkDir() {
        dir_ = wt_test::makeTempDir("wt_ldparms_");
        // Has to be read before the change of directory below, since the destructor returns to it.
        old_ = fs::current_path();
        fs::current_path(dir_);
        fs::create_directory(dir_ / "logs");
        for (const char *log : {"access.log", "other.log", "logs/access.log", "logs/other.log"})
            writeFile(dir_ / log, "x\n");
    }
    // The process leaves the directory before it is deleted; otherwise the next test would start
    // in a current directory that no longer exists.
    ~WorkDir() {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    // Writes cfg as webtally.cfg and loads it into emptied lists.
    Int load(const std::string &cfg) const {
        // The lists are globals shared by all tests, so they are emptied before each load and
        // counts cover this load alone. The settings are deliberately not reset here: whatever
        // default appears after a second load was put there by loadParameters itself.
        writeFile(dir_ / "webtally.cfg", cfg);
        initLogList();
        initPageList();
        return loadParameters("webtally.cfg");
    }
    const fs::path &path() const { return dir_; }

  private:
    fs::path dir_, old_;
};

// Counts up to the first empty page_id, so an entry behind a gap would not be seen. The bound is
// tested first, which keeps a completely filled list from being read past its end.
int pageCount() {
    int n = 0;
    while (n < PAGE_LIST_SIZE && page_list[n].page_id[0] != 0)
        ++n;
    return n;
}

// Looks at every slot, unlike pageCount, so an empty slot between two logs does not end the count.
int logCount() {
    int n = 0;
    for (const LogEntryBlock &log : log_list)
        n += log.logname[0] != 0;
    return n;
}

} // namespace

TEST(LoadParameters, FullConfigurationFillsEverySetting) {
    WorkDir w;
    ASSERT_EQ(w.load(fixture("full.cfg")), 0);
    EXPECT_STREQ(wwwlog_dir, "logs");
    EXPECT_STREQ(work_dir, ".");
    EXPECT_STREQ(html_dir, "public");
    EXPECT_STREQ(user_name, "alice");
    EXPECT_STREQ(output_html, "stats page.html");
    EXPECT_STREQ(page_title, "Alice's Page Statistics");
    EXPECT_STREQ(opening_file, "open.txt");
    EXPECT_STREQ(closing_file, "close.txt");
    EXPECT_STREQ(country_id, "nz");
    EXPECT_EQ(prior_report, 7u);
    EXPECT_EQ(country_names_flag, 1u);
    EXPECT_EQ(daily_list_flag, 1u);
    EXPECT_EQ(full_list_flag, 1u);
    EXPECT_EQ(daily_sort_key, SORTKEY_VISITS);
    EXPECT_EQ(daily_sort_order, SORTORDER_REVERSE);
    EXPECT_EQ(full_sort_key, SORTKEY_ALPHANUMERIC);
    EXPECT_EQ(full_sort_order, SORTORDER_FORWARD);

    // The log directory and the listed name are joined with a slash: "logs" and "access.log" give
    // "logs/access.log".
    EXPECT_STREQ(log_list[0].logname, "logs/access.log");
    EXPECT_STREQ(log_list[1].logname, "logs/other.log");
    EXPECT_EQ(log_list[0].log_type, LOGTYPE_WWW);
    // Stops the test on a wrong count, before the entries are compared one by one.
    ASSERT_EQ(pageCount(), 2);
    EXPECT_STREQ(page_list[0].page_id, "/~alice/cv.html");
    EXPECT_STREQ(page_list[0].page_label, "Curriculum vitae");
    EXPECT_STREQ(page_list[1].page_id, "/~alice/photos/");
    EXPECT_STREQ(page_list[1].page_label, "Photos");
}

TEST(LoadParameters, MinimalConfigurationRestoresEveryDefault) {
    WorkDir w;
    ASSERT_EQ(w.load(fixture("full.cfg")), 0); // leaves non-default values behind
    ASSERT_EQ(w.load(fixture("minimal.cfg")), 0);
    EXPECT_STREQ(page_title, "Page Statistics");
    EXPECT_STREQ(opening_file, "");
    EXPECT_STREQ(closing_file, "");
    EXPECT_STREQ(country_id, "");
    EXPECT_EQ(prior_report, 0u);
    EXPECT_EQ(country_names_flag, 0u);
    EXPECT_EQ(daily_list_flag, 0u);
    EXPECT_EQ(full_list_flag, 0u);
    EXPECT_EQ(daily_sort_key, SORTKEY_NONE);
    EXPECT_EQ(full_sort_key, SORTKEY_NONE);
    EXPECT_EQ(daily_sort_order, SORTORDER_FORWARD);
    EXPECT_EQ(full_sort_order, SORTORDER_FORWARD);
    EXPECT_EQ(pageCount(), 0);
    EXPECT_STREQ(log_list[0].logname, "./access.log");
    EXPECT_STREQ(output_html, "stats.html");
}

TEST(LoadParameters, EachRequiredKeywordMissingFails) {
    WorkDir w;
    // Each pass leaves out one keyword and keeps the others, so a failed load can be put down to
    // that keyword.
    for (const char *kw : {"WWW_LOG_DIRECTORY", "WORK_DIRECTORY", "HTML_DIRECTORY", "WWW_LOG_LIST",
                           "WWW_LOG_TYPE", "USER_ID", "OUTPUT_HTML"}) {
        SCOPED_TRACE(kw);
        std::string cfg = minimalWith(kw, "");
        // Makes sure the keyword is really gone from the text; if it were still there, the result
        // of the load would say nothing about its absence.
        ASSERT_EQ(cfg.find(std::string(kw) + ":"), std::string::npos);
        EXPECT_EQ(w.load(cfg), -1);
    }
}

TEST(LoadParameters, KeywordWithoutValueFails) {
    WorkDir w;
    // Each row spoils one thing in the minimal configuration, which loads with 0 by itself, so the
    // -1 comes from that row. An optional keyword may be absent, but once present it needs a
    // value.
    struct Row {
        const char *name;
        std::string cfg;
    } rows[] = {
        {"optional keyword followed by the next keyword",
         fixture("minimal.cfg") + "CLOSING_FILE: PAGE_TITLE: x\n"},
        {"optional keyword at the end of the file", fixture("minimal.cfg") + "PAGE_TITLE:"},
        {"integer without value", fixture("minimal.cfg") + "PRIOR_REPORTS:  # none\n"},
        {"flag without value", fixture("minimal.cfg") + "DAILY_LIST: \"\"\n"},
        {"required text as empty quotes", minimalWith("USER_ID", "USER_ID: \"\"\n")},
        {"log list without values", minimalWith("WWW_LOG_LIST", "WWW_LOG_LIST:\n")},
        {"unknown log format", minimalWith("WWW_LOG_TYPE", "WWW_LOG_TYPE: common\n")},
        {"log format in other case", minimalWith("WWW_LOG_TYPE", "WWW_LOG_TYPE: gn\n")},
        {"user name of 250 characters",
         minimalWith("USER_ID", "USER_ID:\n" + std::string(250, 'u') + "\n")},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(w.load(r.cfg), -1);
    }
}

TEST(LoadParameters, ValuesAndWords) {
    WorkDir w;
    // Each row gives all five expected settings, so it also checks that its extra line leaves the
    // others at their defaults. Numbers are read from their leading digits: "7x" gives 7 and "abc"
    // gives 0. 70000 keeps its low 16 bits, 70000 - 65536 = 4464, while -3 becomes 0 rather than
    // wrapping to 65533.
    struct Row {
        const char *name;
        std::string extra;
        const Char *title;
        Uint prior;
        Uint names_flag;
        SortKey daily_key;
        SortOrder daily_order;
    } rows[] = {
        {"unquoted title keeps its first word", "PAGE_TITLE: My Site Statistics\n", "My", 0, 0,
         SORTKEY_NONE, SORTORDER_FORWARD},
        {"quoted title keeps its blanks", "PAGE_TITLE: \"My Site Statistics\"\n",
         "My Site Statistics", 0, 0, SORTKEY_NONE, SORTORDER_FORWARD},
        {"words are case-sensitive",
         "DAILY_SORT_KEY: Visits\nDAILY_SORT_ORDER: Reverse\nCOUNTRY_NAMES: Enabled\n",
         "Page Statistics", 0, 0, SORTKEY_NONE, SORTORDER_FORWARD},
        {"other words leave the defaults", "COUNTRY_NAMES: yes\nDAILY_SORT_KEY: name\n",
         "Page Statistics", 0, 0, SORTKEY_NONE, SORTORDER_FORWARD},
        {"date key and reverse order", "DAILY_SORT_KEY: date\nDAILY_SORT_ORDER: reverse\n",
         "Page Statistics", 0, 0, SORTKEY_DATE, SORTORDER_REVERSE},
        {"country names enabled", "COUNTRY_NAMES: enabled\n", "Page Statistics", 0, 1, SORTKEY_NONE,
         SORTORDER_FORWARD},
        {"prior reports 7x", "PRIOR_REPORTS: 7x\n", "Page Statistics", 7, 0, SORTKEY_NONE,
         SORTORDER_FORWARD},
        {"prior reports abc", "PRIOR_REPORTS: abc\n", "Page Statistics", 0, 0, SORTKEY_NONE,
         SORTORDER_FORWARD},
        {"negative prior reports count as none", "PRIOR_REPORTS: -3\n", "Page Statistics", 0, 0,
         SORTKEY_NONE, SORTORDER_FORWARD},
        {"prior reports cut to 16 bits", "PRIOR_REPORTS: 70000\n", "Page Statistics", 4464, 0,
         SORTKEY_NONE, SORTORDER_FORWARD},
        {"a value after the first is ignored", "PRIOR_REPORTS: 3 4\n", "Page Statistics", 3, 0,
         SORTKEY_NONE, SORTORDER_FORWARD},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // A row that does not load ends the whole test, whereas a wrong setting is reported and
        // the next row still runs.
        ASSERT_EQ(w.load(fixture("minimal.cfg") + r.extra), 0);
        EXPECT_STREQ(page_title, r.title);
        EXPECT_EQ(prior_report, r.prior);
        EXPECT_EQ(country_names_flag, r.names_flag);
        EXPECT_EQ(daily_sort_key, r.daily_key);
        EXPECT_EQ(daily_sort_order, r.daily_order);
    }
}

TEST(LoadParameters, PageList) {
    WorkDir w;
    // Directly followed by the next keyword: no page, no failure.
    ASSERT_EQ(w.load(fixture("minimal.cfg") + "WWW_PAGE_LIST: PAGE_TITLE: t\n"), 0);
    EXPECT_EQ(pageCount(), 0);
    // An odd count gives the last page an empty label.
    ASSERT_EQ(w.load(fixture("minimal.cfg") + "WWW_PAGE_LIST: a.html A b.html\n"), 0);
    // Values are taken in pairs of page and label: a.html with A, then b.html with nothing left
    // for its label.
    ASSERT_EQ(pageCount(), 2);
    EXPECT_STREQ(page_list[1].page_id, "b.html");
    EXPECT_STREQ(page_list[1].page_label, "");
    // A long list is read whole; the page list keeps its first 16.
    std::string many = "WWW_PAGE_LIST:\n";
    // Entry i is the pair "p<i>" and "L<i>", so index 15 must hold p15 and L15. The 284 pairs
    // beyond the sixteenth are dropped without making the load fail.
    for (int i = 0; i < 300; ++i)
        many.append("p").append(std::to_string(i)).append(" L").append(std::to_string(i)) += "\n";
    ASSERT_EQ(w.load(fixture("minimal.cfg") + many), 0);
    EXPECT_EQ(pageCount(), 16);
    EXPECT_STREQ(page_list[15].page_id, "p15");
    EXPECT_STREQ(page_list[15].page_label, "L15");
}

TEST(LoadParameters, LogListAndDirectories) {
    WorkDir w;
    // A trailing slash doubles the separator, which is harmless.
    ASSERT_EQ(w.load(minimalWith("WWW_LOG_DIRECTORY", "WWW_LOG_DIRECTORY: logs/\n")), 0);
    EXPECT_STREQ(log_list[0].logname, "logs//access.log");
    // Every value of the list is offered; missing logs are not listed.
    ASSERT_EQ(w.load(minimalWith("WWW_LOG_LIST", "WWW_LOG_LIST: none.log access.log other.log\n")),
              0);
    // Three names are offered, but none.log does not exist, so two slots are filled.
    EXPECT_EQ(logCount(), 2);
}

TEST(LoadParameters, RepeatedKeywordResolvesFromLineAfterPreviousKeyword) {
    WorkDir w;
    // WORK_DIRECTORY is searched from the line after WWW_LOG_DIRECTORY on,
    // so the second occurrence wins; HTML_DIRECTORY then wraps to the top.
    std::string cfg = "WORK_DIRECTORY: first\nHTML_DIRECTORY: top\n" + fixture("minimal.cfg") +
                      "WORK_DIRECTORY: third\n";
    // Takes out the later HTML_DIRECTORY line, leaving "top" as the one value to find. The
    // replacement is a line end, so that the neighbouring lines do not run together.
    cfg = wt_test::replaceAll(cfg, "\nHTML_DIRECTORY: .\n", "\n");
    ASSERT_EQ(w.load(cfg), 0);
    // Neither the first nor the last occurrence in the file: "first" lies before the point where
    // the search starts, and "third" comes after the match.
    EXPECT_STREQ(work_dir, ".");
    EXPECT_STREQ(html_dir, "top");
}

TEST(LoadParameters, UnreadableFiles) {
    WorkDir w;
    EXPECT_EQ(loadParameters("no-such.cfg"), -1);
    // Called directly, because load() would write a regular file and pass its name.
    EXPECT_EQ(loadParameters(w.path().c_str()), -1); // a directory
    EXPECT_EQ(w.load(""), -1);
    std::string binary;
    // The bytes are the same on every run. As 7919 is odd, any 256 consecutive steps yield each
    // byte value once, NUL included, and the first byte is already NUL. The largest product, about
    // 554 million, fits an int.
    for (int i = 0; i < 70000; ++i)
        binary += static_cast<char>((i * 7919) & 0xff);
    EXPECT_EQ(w.load(binary), -1);
    // The required settings come before the long word, so an open quote and a lone backslash at
    // the very end of the file do not make the load fail.
    EXPECT_EQ(w.load(fixture("minimal.cfg") + std::string(3000, 'x') + "\"\\"), 0);
}

// The accepted side of the length limit; the same configuration with 250 characters is refused in
// KeywordWithoutValueFails.
TEST(LoadParameters, UserNameOf249CharactersLoads) {
    WorkDir w;
    std::string name(249, 'u');
    ASSERT_EQ(w.load(minimalWith("USER_ID", "USER_ID:\n" + name + "\n")), 0);
    // Compares the whole name, so one that was loaded but cut short would not pass.
    EXPECT_EQ(std::string(user_name), name);
}
