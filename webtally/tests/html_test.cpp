// The statistics page, compared byte for byte with hand-written pages.
//
// "Today" on the page is the clock's date, so this program runs itself
// again under faketime with the clock frozen at 2027-01-02 12:00:00 UTC:
// the previous days then walk back over a year end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "country.h"
#include "html.h"
#include "ldparms.h"
#include "pagetool.h"
#include "sitetool.h"
#include "tstamp.h"
#include "wt_test.h"

namespace fs = std::filesystem;

using wt_test::readFile;
using wt_test::stamp;

namespace {

constexpr const char *FROZEN_NOW = "2027-01-02 12:00:00";
const fs::path FIXTURES = fs::path(WEBTALLY_FIXTURES) / "report";

// The page with the footer's link address replaced by "ADDRESS", which the
// expected pages hold in its place.
std::string withoutAddress(std::string page) {
    const std::string open = "\n<A HREF=\"";
    std::size_t start = page.find(open);
    if (start == std::string::npos)
        return page;
    start += open.size();
    std::size_t end = page.find("\"><B>Webtally</B></A>\n", start);
    if (end == std::string::npos || page.find('\n', start) < end)
        return page;
    return page.replace(start, end - start, "ADDRESS");
}

void copyText(const char *text, Char *setting) { std::snprintf(setting, TEXT_SIZE, "%s", text); }

// A scratch work directory with the page settings at their defaults, an
// empty store and an empty page list.
class WorkDir {
  public:
    WorkDir() {
        dir_ = wt_test::makeTempDir("wt_html_");
        copyText(dir_.c_str(), settings_store.work_dir);
        copyText("stats.html", settings_store.output_html);
        copyText("Page Statistics", settings_store.page_title);
        copyText("", settings_store.opening_file);
        copyText("", settings_store.closing_file);
        copyText("", settings_store.country_id);
        settings_store.prior_report = 0;
        settings_store.country_names_flag = settings_store.daily_list_flag =
            settings_store.full_list_flag = 0;
        settings_store.daily_sort_key = settings_store.full_sort_key = SORTKEY_NONE;
        settings_store.daily_sort_order = settings_store.full_sort_order = SORTORDER_FORWARD;
        initSiteDatabase();
        initPageList();
        (void)initCountryCode(); // no country.txt yet: an empty table
    }
    ~WorkDir() { fs::remove_all(dir_); }
    const fs::path &path() const { return dir_; }
    std::string page() const { return readFile(dir_ / output_html); }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    fs::path dir_;
};

void visit(const char *site, const TimeStamp &when) {
    ASSERT_EQ(addSiteToSiteDatabase(site, when), 0);
}

// Every section, with entries for each rule of both visitor lists that a
// real store can reach. Today's list is sorted by all visits, most first:
// c.example.nz and b.example.de tie at 3 and keep their list order.
void fillFullStore() {
    // Its visits arrive out of date order: the page's "since" line still
    // names the earliest day (Dec 20), and the latest day (Dec 28) is the
    // one its comprehensive entry names.
    visit("<script>&'\"x", stamp(2026, 12, 28, 18, 30, 5));
    visit("<script>&'\"x", stamp(2026, 12, 28, 10));
    visit("<script>&'\"x", stamp(2026, 12, 20, 8, 15));
    visit("<script>&'\"x", stamp(2026, 12, 20, 9));
    visit("<script>&'\"x", stamp(2026, 12, 20, 7));
    visit("old.example.fr", stamp(2026, 12, 30, 23, 59, 59));
    visit("x.example.jp", stamp(2026, 12, 31, 10));
    visit("x.example.jp", stamp(2027, 1, 1, 0, 0, 1));
    visit("c.example.nz", stamp(2026, 12, 31, 11));
    visit("c.example.nz", stamp(2026, 12, 31, 12));
    visit("c.example.nz", stamp(2027, 1, 2, 8));
    for (int h : {1, 5, 9, 13})
        visit("10.0.0.7", stamp(2027, 1, 1, h));
    visit("10.0.0.7", stamp(2027, 1, 2, 2));
    visit("10.0.0.7", stamp(2027, 1, 2, 3));
    visit("a.example.com", stamp(2027, 1, 2, 9, 30));
    for (int m : {0, 1, 2})
        visit("b.example.de", stamp(2027, 1, 2, 10, m));

    addPageToPageList("/~alice/cv.html", "Curriculum vitae");
    addPageToPageList("/~alice/photos/", "Photos & more");
    updatePageInPageList("/~alice/cv.html", stamp(2026, 12, 31, 11));
    updatePageInPageList("/~alice/cv.html", stamp(2027, 1, 2, 8));
    updatePageInPageList("/~alice/cv.html", stamp(2027, 1, 2, 9));
    updatePageInPageList("/~alice/photos/", stamp(2027, 1, 1, 5));
}

TEST(HtmlPage, ClockIsFrozen) {
    TimeStamp now{};
    getCurrentTime(now);
    ASSERT_EQ(now.year, 2027);
    ASSERT_EQ(now.month, 1);
    ASSERT_EQ(now.day, 2);
    ASSERT_EQ(now.hour, 12);
}

TEST(HtmlPage, EverySection) {
    WorkDir work;
    for (const char *name : {"open.txt", "close.txt", "country.txt"})
        fs::copy_file(FIXTURES / name, work.path() / name);
    copyText("Alice's Page Statistics", settings_store.page_title);
    copyText("open.txt", settings_store.opening_file);
    copyText("close.txt", settings_store.closing_file);
    copyText("NZ", settings_store.country_id);
    settings_store.prior_report = 3;
    settings_store.country_names_flag = settings_store.daily_list_flag =
        settings_store.full_list_flag = 1;
    settings_store.daily_sort_key = SORTKEY_VISITS;
    settings_store.daily_sort_order = SORTORDER_REVERSE;
    settings_store.full_sort_key = SORTKEY_ALPHANUMERIC;
    ASSERT_EQ(initCountryCode(), 0);
    fillFullStore();

    testing::internal::CaptureStdout();
    ASSERT_EQ(generateHTMLPage(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Done!\n");
    EXPECT_EQ(withoutAddress(work.page()), readFile(FIXTURES / "full.html"));
}

TEST(HtmlPage, EmptyStore) {
    WorkDir work;
    copyText("missing.txt", settings_store.opening_file); // passed over without a trace
    settings_store.daily_list_flag = settings_store.full_list_flag = 1;
    settings_store.prior_report = 0;
    testing::internal::CaptureStdout();
    ASSERT_EQ(generateHTMLPage(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(withoutAddress(work.page()), readFile(FIXTURES / "empty.html"));
}

TEST(HtmlPage, OwnerFilesAreCopiedAsTheyStand) {
    using namespace std::string_literals;
    WorkDir work;
    // A NUL byte, CR LF line ends, and a last line without a line end.
    std::ofstream(work.path() / "open.txt", std::ios::binary) << "a\0b\r\n<P>last"s;
    copyText("open.txt", settings_store.opening_file);
    copyText("open.txt", settings_store.closing_file);
    testing::internal::CaptureStdout();
    ASSERT_EQ(generateHTMLPage(), 0);
    testing::internal::GetCapturedStdout();
    const std::string page = work.page();
    EXPECT_NE(page.find("<HR>\na\0b\n<P>last\nThese statistics last"s), std::string::npos);
    EXPECT_NE(page.find("<HR>\na\0b\n<P>last\n<ADDRESS>\n"s), std::string::npos);
}

TEST(HtmlPage, FooterLinksToTheProjectOnly) {
    WorkDir work;
    testing::internal::CaptureStdout();
    ASSERT_EQ(generateHTMLPage(), 0);
    testing::internal::GetCapturedStdout();
    std::string page = work.page();
    EXPECT_NE(page.find("\n<A HREF=\"https://webtally.example/\"><B>Webtally</B></A>\n"),
              std::string::npos);
}

TEST(HtmlPage, ReplacesThePageWholeAndLeavesNoTemporaryFile) {
    WorkDir work;
    std::ofstream(work.path() / "stats.html") << "an older page\n";
    visit("a.example.com", stamp(2027, 1, 2, 9));
    settings_store.full_list_flag = 1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(generateHTMLPage(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(work.page().find("<LI><B>a.example.com:</B> First Visit Today\n"), std::string::npos);
    // Nothing beside the page: the run records it for reuse, not the writer.
    EXPECT_EQ(work.files(), (std::vector<std::string>{"stats.html"}));
    // A web server must be able to read it.
    EXPECT_NE(fs::status(work.path() / "stats.html").permissions() & fs::perms::others_read,
              fs::perms::none);
}

// A large store is walked, sorted and its lists formatted in slices on
// several threads: the page must be the one a single thread writes.
TEST(HtmlPage, ParallelListsGiveTheSerialPage) {
    WorkDir work;
    std::ofstream(work.path() / "country.txt") << "de Germany\nnz New Zealand\n";
    (void)initCountryCode();
    copyText("US", settings_store.country_id);
    settings_store.country_names_flag = settings_store.daily_list_flag =
        settings_store.full_list_flag = 1;
    settings_store.prior_report = 12;
    const char *tlds[] = {"de", "nz", "com", "<&>"};
    for (int i = 0; i < 3001; ++i) {
        char site[64];
        std::snprintf(site, sizeof site, "s%d.example.%s", i * 7919 % 3001, tlds[i % 4]);
        visit(site, stamp(2027, 1, 1 + i % 2, 10));
        if (i % 3 == 0)
            visit(site, stamp(2026, 12, 20 + i % 10, 9));
    }
    for (SortKey key : {SORTKEY_ALPHANUMERIC, SORTKEY_DATE, SORTKEY_VISITS}) {
        settings_store.daily_sort_key = settings_store.full_sort_key = key;
        std::string serial;
        for (unsigned threads : {1u, 3u, 8u}) {
            setPageParallelism(threads == 1 ? 1 << 30 : 1, threads);
            testing::internal::CaptureStdout();
            ASSERT_EQ(generateHTMLPage(), 0);
            testing::internal::GetCapturedStdout();
            if (threads == 1)
                serial = work.page();
            EXPECT_GT(serial.size(), 100000u);
            EXPECT_TRUE(work.page() == serial) << "key " << key << ", " << threads << " threads";
        }
    }
    setPageParallelism(8192, 0);
}

TEST(HtmlPage, UncreatablePageFailsSilently) {
    WorkDir work;
    copyText((work.path() / "no such dir").c_str(), settings_store.work_dir);
    testing::internal::CaptureStdout();
    EXPECT_EQ(generateHTMLPage(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ""); // only the driver reports
    // A page name that is a directory cannot be replaced; nothing is left behind.
    copyText(work.path().c_str(), settings_store.work_dir);
    fs::create_directory(work.path() / "stats.html");
    testing::internal::CaptureStdout();
    EXPECT_EQ(generateHTMLPage(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(work.files(), std::vector<std::string>{"stats.html"});
}

} // namespace

// Runs the tests under faketime with the clock frozen (see the top of the
// file); the marker variable tells the second start that it is the one.
int main(int argc, char **argv) {
    if (std::getenv("WT_HTML_TEST_FROZEN") == nullptr) {
        setenv("WT_HTML_TEST_FROZEN", "1", 1);
        setenv("TZ", "UTC", 1);
        // The sanitizer run time must come first among the loaded libraries
        // unless told otherwise; faketime's preload comes before it.
        std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        setenv("ASAN_OPTIONS",
               (asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
        std::vector<char *> args = {const_cast<char *>("faketime"), const_cast<char *>("-f"),
                                    const_cast<char *>(FROZEN_NOW)};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("faketime", args.data());
        std::perror("html_test: cannot run faketime (Debian package faketime)");
        return 2;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
