// The program run on the bundled example site (examples/), with the clock
// frozen at 2026-12-31 18:00:00, the last day of its logs.
//
// The expected figures were counted from the bundled logs with grep, e.g.
//   cat access.log.1 access.log | grep -cE '/~alice/ |/%7Ealice/ |/~alice/cv\.html|...'
// for the visits and "| awk '{print $1}' | sort -u | wc -l" for the visitors;
// examples/make-logs.sh made the logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "wt_test.h"

namespace fs = std::filesystem;

namespace {

const fs::path EXAMPLES = fs::path(WEBTALLY_SOURCE_DIR) / "examples";
constexpr const char *FROZEN_NOW = "2026-12-31 18:00:00";

using wt_test::readFile;
using wt_test::RunResult;
using wt_test::writeFile;

std::string replaceAll(std::string text, const std::string &from, const std::string &to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Runs the program in dir under faketime with the clock frozen, with no
// configuration variables set, and collects its standard output.
RunResult runWebtally(const fs::path &dir) {
    wt_test::RunOptions options;
    options.now = FROZEN_NOW;
    options.captureErr = false;
    return wt_test::runProgram(dir, options);
}

// A scratch copy of examples/ as scripts/run-example.sh makes it: the
// folder in work/, the directories filled in, an empty html/ beside it.
class ExampleSite {
  public:
    ExampleSite() {
        root_ = wt_test::makeTempDir("wt_example_");
        fs::create_directories(html());
        fs::copy(EXAMPLES, work(), fs::copy_options::recursive);
        fillIn(work() / "webtally.cfg", work(), html());
        fillIn(work() / "gn" / "webtally.cfg", work() / "gn", work() / "gn");
    }
    ~ExampleSite() { fs::remove_all(root_); }
    fs::path work() const { return root_ / "work"; }
    fs::path html() const { return root_ / "html"; }

  private:
    static void fillIn(const fs::path &cfg, const fs::path &dir, const fs::path &html_dir) {
        std::string text = readFile(cfg);
        text = replaceAll(text, "@LOGDIR@", dir.string());
        text = replaceAll(text, "@WORKDIR@", dir.string());
        text = replaceAll(text, "@HTMLDIR@", html_dir.string());
        writeFile(cfg, text);
    }
    fs::path root_;
};

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The <LI> lines of the section whose heading is given.
std::vector<std::string> listEntries(const std::string &page, const std::string &heading) {
    std::vector<std::string> entries;
    std::size_t at = page.find(heading);
    if (at == std::string::npos)
        return entries;
    std::size_t end = page.find("</UL>", at);
    std::istringstream lines(page.substr(at, end - at));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("<LI>", 0) == 0)
            entries.push_back(line);
    return entries;
}

std::string siteOf(const std::string &entry) {
    std::string name = entry.substr(std::strlen("<LI><B>"));
    return name.substr(0, name.find_first_of(" :<"));
}

TEST(Example, DefaultFormatSite) {
    ExampleSite site;
    RunResult run = runWebtally(site.work());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(contains(run.out, "\b\b\b\b3600 found - Done!\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "Copying HTML page to " + (site.html() / "stats.html").string() +
                                      "...Done!\n"));
    EXPECT_TRUE(contains(
        run.out, "   Unique visits today: 54 (68 total)\n   Unique visits: 150 (579 total)\n"))
        << run.out;

    const std::string page = readFile(site.work() / "stats.html");
    EXPECT_EQ(readFile(site.html() / "stats.html"), page); // the copy is the page
    EXPECT_EQ(
        page.rfind(
            "<HTML>\n<HEAD>\n<TITLE>Alice's Home Page Statistics</TITLE>\n</HEAD>\n<BODY>\n<HR>\n"
            "<H1>Who has been visiting my home page?</H1>\n",
            0),
        0u);
    for (const char *line : {
             "These statistics last updated on: <B>Dec 31, 2026 - 18:00:00</B>\n",
             "Unique web site visits today: <B>54</B>\n<BR>\nTotal web site visits today: "
             "<B>68</B>\n",
             "Unique web site visits: <B>150</B>\n<BR>\nTotal web site visits: <B>579</B>\n",
             "Unique Web Site visits on Dec 30: <B>52</B> (70 Total)\n",
             "Unique Web Site visits on Dec 24: <B>53</B> (72 Total)\n<BR>\n<HR>\n",
             "<LI>Curriculum vitae: <B>14</B> Visits Today (85 Total)\n",
             "<LI>Links & bookmarks: ", // the owner's label as it stands
             "<P><A HREF=\"/~alice/\">Back to my home page</A></P>\n<ADDRESS>\n",
         })
        EXPECT_TRUE(contains(page, line)) << line;

    // Today's list: 54 visitors, most visits first; the comprehensive list:
    // all 150, names in byte order, countries named except the home country.
    std::vector<std::string> today = listEntries(page, "<B>Today's Visitor List:</B>");
    EXPECT_EQ(today.size(), 54u);
    std::vector<int> totals;
    const std::string total = " Total)"; // an entry ends "(n Total)" when n > 1
    for (const std::string &entry : today) {
        std::size_t open = entry.rfind('(');
        bool counted = entry.size() > total.size() &&
                       entry.compare(entry.size() - total.size(), total.size(), total) == 0 &&
                       open != std::string::npos;
        totals.push_back(counted ? std::stoi(entry.substr(open + 1)) : 1);
    }
    EXPECT_TRUE(std::is_sorted(totals.rbegin(), totals.rend()));
    std::vector<std::string> all = listEntries(page, "<B>Comprehensive Visitor List:</B>");
    ASSERT_EQ(all.size(), 150u);
    std::vector<std::string> names;
    for (const std::string &entry : all)
        names.push_back(siteOf(entry));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_TRUE(contains(page, ".it (Italy)"));
    EXPECT_FALSE(contains(page, "(United States)"));
}

TEST(Example, LaterRunsReadOnlyNewLines) {
    ExampleSite site;
    ASSERT_EQ(runWebtally(site.work()).status, 0);
    const std::string first_page = readFile(site.work() / "stats.html");

    RunResult again = runWebtally(site.work());
    ASSERT_EQ(again.status, 0);
    EXPECT_TRUE(contains(again.out, "Processing new logfile entries...0 found - Done!\n"));
    EXPECT_EQ(readFile(site.work() / "stats.html"), first_page);

    // A home-page visit and a tracked page, each by a new visitor, and two
    // near misses (a file in the home directory; the tracked page's id
    // appears only with the escaped tilde), after the live log's last line
    // (23:56:48).
    std::ofstream(site.work() / "access.log", std::ios::app)
        << "new.example.de - - [31/Dec/2026:23:58:00 +0000] \"GET /~alice/ HTTP/1.0\" 200 100\n"
        << "new.example.de - - [31/Dec/2026:23:58:30 +0000] \"GET /~alice/index.html HTTP/1.0\" "
           "200 100\n"
        << "192.0.2.1 - - [31/Dec/2026:23:59:00 +0000] \"GET /~alice/papers/ HTTP/1.0\" 200 100\n"
        << "192.0.2.9 - - [31/Dec/2026:23:59:30 +0000] \"GET /%7Ealice/papers/ HTTP/1.0\" 200 "
           "100\n";
    RunResult third = runWebtally(site.work());
    ASSERT_EQ(third.status, 0);
    EXPECT_TRUE(contains(third.out, "Processing new logfile entries...4 found - Done!\n"))
        << third.out;
    EXPECT_TRUE(contains(third.out, "   Unique visits: 152 (581 total)\n")) << third.out;
    const std::string page = readFile(site.html() / "stats.html");
    EXPECT_TRUE(contains(page, "<LI><B>new.example.de (Germany):</B> First Visit Today\n"));
}

TEST(Example, GnFormatSiteKeepsThePageInPlace) {
    ExampleSite site;
    RunResult run = runWebtally(site.work() / "gn");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(contains(run.out, "1500 found - Done!\n"));
    EXPECT_FALSE(contains(run.out, "Copying")); // the HTML directory is the work directory
    EXPECT_TRUE(contains(
        run.out, "   Unique visits today: 31 (41 total)\n   Unique visits: 76 (194 total)\n"))
        << run.out;
    const std::string page = readFile(site.work() / "gn" / "stats.html");
    EXPECT_EQ(listEntries(page, "<B>Comprehensive Visitor List:</B>").size(), 76u);
    EXPECT_TRUE(contains(page, "Unique Web Site visits on Dec 28: "));
    EXPECT_FALSE(contains(page, "Unique Web Site visits on Dec 27: "));
}

} // namespace
