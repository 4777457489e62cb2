// Counting the new entries in bulk: the same decisions a line-by-line
// reading makes, over logs with awkward lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ldparms.h"
#include "logtools.h"
#include "pagetool.h"
#include "parselog.h"
#include "sitetool.h"
#include "tally.h"
#include "wt_test.h"

using wt_test::stamp;
using wt_test::TempDir;

namespace {

std::string line(const std::string &site, int hour, const std::string &path,
                 const char *end = "\n") {
    return site + " - - [08/Mar/1997:" + (hour < 10 ? "0" : "") + std::to_string(hour) +
           ":00:00 +0000] \"GET " + path + " HTTP/1.0\" 200 1" + end;
}

void prepare(const TempDir &dir, const std::string &log) {
    wt_test::writeFile(dir.file("a.log"), log);
    initSiteDatabase();
    initLogList();
    initPageList();
    wt_test::setText(settings_store.wwwlog_dir, dir.path());
    wt_test::setText(settings_store.user_name, "alice");
    ASSERT_EQ(parseSetLogType("default"), 0);
    addLogToLogList("a.log", LOGTYPE_WWW);
    addPageToPageList("/a.html", "A");
    addPageToPageList("/x/a.html", "XA");
}

// Visitors and their visit totals, in list order.
std::vector<std::string> visits() {
    std::vector<std::string> result;
    for (const VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next) {
        Uint unique = 0, total = 0;
        TimeStamp first{}, last{};
        getSiteStatistics(v, nullptr, unique, total, first, last, nullptr);
        result.push_back(std::string(v->site_id) + "=" + std::to_string(total));
    }
    return result;
}

Uint pageTotal(const char *id) {
    Uint current = 0, total = 0;
    getPageStatistics(id, stamp(1997, 3, 8), current, total);
    return total;
}

using Visits = std::vector<std::string>;

TEST(Tally, CountsWhatTheLineReaderWouldHandOut) {
    TempDir dir;
    // The line reader hands this line out as a C string that ends at the NUL.
    static const char nul_line[] = "nul - - [08/Mar/1997:11:00:00 +0000] \"GET \0/~alice/ \"\n";
    std::string log = line("home", 10, "/~alice/") +                 // home page
                      line("home", 11, "/%7Ealice/", "\r\n") +       // home page, CR LF end
                      line("both", 11, "/x/a.html?from=/~alice/ ") + // home pattern wins
                      line("low", 11, "/x/a.html") +                 // /a.html occurs: slot 0
                      line("none", 11, "/~alice/index.html") +       // nothing
                      std::string(nul_line, sizeof nul_line - 1) + std::string(70000, 'z') +
                      "\n" +                            // a long line, nothing
                      line("old", 9, "/~alice/") +      // before the cutoff
                      line("edge", 9, "/a.html") +      // equal to the cutoff
                      line("late", 12, "/~alice/", ""); // no line end yet: left for later
    prepare(dir, log);
    site_db.last_access = stamp(1997, 3, 8, 9, 0, 0);
    std::vector<Ulong> progress;
    static std::vector<Ulong> *seen = &progress;
    Ulong lines = tallyNewLogEntries([](Ulong n) { seen->push_back(n); });
    EXPECT_EQ(lines, 9u);
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(visits(), (Visits{"home=2", "both=1", "low=1"}));
    EXPECT_EQ(pageTotal("/a.html"), 1u);
    EXPECT_EQ(pageTotal("/x/a.html"), 0u);
    EXPECT_EQ(log_list[0].offset, static_cast<Long>(log.rfind('\n') + 1));
}

TEST(Tally, ProgressAtEveryMultipleOf1024) {
    TempDir dir;
    std::string log;
    for (int i = 0; i < 3000; ++i)
        log += i % 2 ? line(std::string("s").append(std::to_string(i % 7)), 12, "/~alice/") : "x\n";
    prepare(dir, log);
    std::vector<Ulong> progress;
    static std::vector<Ulong> *seen = &progress;
    EXPECT_EQ(tallyNewLogEntries([](Ulong n) { seen->push_back(n); }), 3000u);
    EXPECT_EQ(progress, (std::vector<Ulong>{1024, 2048}));
    Uint unique = 0, total = 0;
    getOverallSiteStatistics(unique, total);
    EXPECT_EQ(unique, 7u);
    EXPECT_EQ(total, 1500u);
    // Nothing new: nothing read.
    progress.clear();
    EXPECT_EQ(tallyNewLogEntries(nullptr), 0u);
}

} // namespace
