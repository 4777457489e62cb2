// The visits per day as a chart: the keywords that ask for it, the bars of
// a page against numbers counted out by hand, the text alternatives, the
// date axis, and one chart compared byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "chart.h"
#include "ldparms.h"
#include "logtools.h"
#include "pagetool.h"
#include "wt_test.h"

using wt_test::readFile;
using wt_test::TempDir;

namespace {

const std::string FIXTURES = std::string(WEBTALLY_FIXTURES) + "/chart/";

TEST(ChartSettings, ReadsTheChartAndRobotKeywords) {
    struct Case {
        std::string lines; // added to the minimal configuration
        bool loads;
        Uint chart, days;
        std::string robots, why;
    } cases[] = {
        {"", true, 0, 30, "", ""},
        {"DAILY_CHART: enabled\n", true, 1, 30, "", ""},
        {"DAILY_CHART: Enabled\nCHART_DAYS: 366\n", true, 0, 366, "", ""},
        {"CHART_DAYS: 1\nROBOT_LIST: bots.txt\n", true, 0, 1, "bots.txt", ""},
        {"CHART_DAYS: 0\n", false, 0, 30, "", "CHART_DAYS: must be a number of days from 1 to 366"},
        {"CHART_DAYS: 367\n", false, 0, 30, "",
         "CHART_DAYS: must be a number of days from 1 to 366"},
        {"CHART_DAYS: -7\n", false, 0, 30, "",
         "CHART_DAYS: must be a number of days from 1 to 366"},
        {"CHART_DAYS:\nROBOT_LIST: x\n", false, 0, 30, "", "CHART_DAYS: has no value"},
        {"ROBOT_LIST: stats.html\n", false, 0, 30, "stats.html", ""},
    };
    for (const Case &c : cases) {
        TempDir dir;
        wt_test::writeFile(dir.file("webtally.cfg"),
                           readFile(std::string(WEBTALLY_FIXTURES) + "/config/minimal.cfg") +
                               c.lines);
        initLogList();
        initPageList();
        std::string why;
        ASSERT_EQ(loadParameters(dir.file("webtally.cfg").c_str(), why) == 0, c.loads) << c.lines;
        if (c.loads) {
            EXPECT_EQ(daily_chart_flag, c.chart) << c.lines;
            EXPECT_EQ(chart_days, c.days) << c.lines;
            EXPECT_EQ(std::string(robot_list), c.robots) << c.lines;
        } else if (!c.why.empty()) {
            EXPECT_EQ(why, c.why) << c.lines;
        } else {
            // The page may not be written over the robot list.
            EXPECT_NE(why.find("over the owner's file"), std::string::npos) << why;
        }
    }
}

// One bar of a chart as drawn.
struct Bar {
    double x, y, width, height;
};

// The bars of the first chart after from in page, by colour.
std::map<std::string, std::vector<Bar>> barsOf(const std::string &page, const std::string &from) {
    std::map<std::string, std::vector<Bar>> bars;
    std::size_t at = page.find(from);
    std::size_t end = page.find("</svg>", at);
    for (at = page.find("<rect ", at); at < end; at = page.find("<rect ", at + 1)) {
        Bar b{};
        char fill[8] = {};
        if (std::sscanf(page.c_str() + at,
                        "<rect x=\"%lf\" y=\"%lf\" width=\"%lf\" height=\"%lf\" fill=\"%7s", &b.x,
                        &b.y, &b.width, &b.height, fill) == 5 &&
            b.y + b.height > 20) // not a square of the legend above the box
            bars[fill].push_back(b);
    }
    return bars;
}

// Height of each day's bar of one colour, by slot; 0 for a slot without one.
std::vector<double> heights(const std::vector<Bar> &bars, Uint days) {
    std::vector<double> h(days, 0);
    const Uint slot = chartSlotWidth(days);
    for (const Bar &b : bars) {
        Uint i = static_cast<Uint>((b.x - 48) / slot);
        if (i < days)
            h[i] = b.height;
    }
    return h;
}

void expectHeights(const std::vector<double> &got, const std::vector<double> &counts,
                   double largest, double box, const char *what) {
    ASSERT_EQ(got.size(), counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i)
        EXPECT_NEAR(got[i], box * counts[i] / largest, 0.06) << what << ", day " << i;
}

// Mar 2 to Mar 8, counted out from the fixture log by hand. Visits:
// Mar 3 a a(CV) b, Mar 5 c, Mar 6 a b(CV) c d, Mar 7 a a, Mar 8 a a(CV) a b
// c(CV) e; Mar 1 lies before the week, and x asks for another user.
TEST(ChartPage, BarsAreTheDayFiguresOfTheVisitorList) {
    TempDir dir;
    wt_test::writeFile(dir.file("webtally.cfg"), readFile(FIXTURES + "chart.cfg"));
    wt_test::writeFile(dir.file("access.log"), readFile(FIXTURES + "access.log"));
    wt_test::RunOptions options;
    options.now = "1997-03-08 12:00:00";
    wt_test::RunResult run = wt_test::runProgram(dir.path(), options);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = readFile(dir.file("stats.html"));

    // After the summary, before the other sections; the previous days stay.
    EXPECT_NE(page.find("Total web site visits: <B>17</B>\n"
                        "<HR>\n"
                        "<B>Visits per Day:</B>\n"
                        "<P>\n"
                        "<svg "),
              std::string::npos);
    EXPECT_NE(page.find("</svg>\n<HR>\n<B>Previous Day's Totals:</B>\n<P>\n"
                        "Unique Web Site visits on Mar 7: <B>1</B> (2 Total)\n<BR>\n"
                        "Unique Web Site visits on Mar 6: <B>4</B> (4 Total)\n"),
              std::string::npos);
    EXPECT_NE(page.find("<title id=\"webtally-chart-title\">Visits per day, Mar 2, 1997 to Mar 8, "
                        "1997</title>\n<desc id=\"webtally-chart-desc\">Largest day: Mar 8, 1997, "
                        "with 6 visits by 4 visitors. Days without visits: 2 of 7.</desc>\n"),
              std::string::npos);
    EXPECT_EQ(page.find("robot"), std::string::npos); // no list, no robots' bar or line

    auto bars = barsOf(page, "webtally-chart-title");
    expectHeights(heights(bars[CHART_VISITS], 7), {0, 3, 0, 1, 4, 2, 6}, 6, 160, "visits");
    expectHeights(heights(bars[CHART_UNIQUE], 7), {0, 2, 0, 1, 4, 1, 4}, 6, 160, "visitors");
    EXPECT_TRUE(bars[CHART_ROBOTS].empty());
    // All bars stand on the box's floor.
    for (const Bar &b : bars[CHART_VISITS])
        EXPECT_NEAR(b.y + b.height, 8 + 22 + 160, 0.11);

    EXPECT_NE(page.find("<P>\nCV:<BR>\n<svg "), std::string::npos);
    EXPECT_NE(page.find(">Visits of CV per day, Mar 2, 1997 to Mar 8, 1997</title>\n<desc "
                        "id=\"webtally-chart-0-desc\">Largest day: Mar 8, 1997, with 2 visits. "
                        "Days without visits: 4 of 7.</desc>"),
              std::string::npos);
    auto cv = barsOf(page, "webtally-chart-0-title");
    expectHeights(heights(cv[CHART_VISITS], 7), {0, 1, 0, 0, 1, 0, 2}, 2, 48, "CV");
    EXPECT_TRUE(cv[CHART_UNIQUE].empty());
}

TEST(Chart, DatesAWeekApartEndingOnTheLastDay) {
    struct Case {
        Uint days;
        std::vector<std::string> dates;
    } cases[] = {
        {1, {"Jan 2"}},
        {7, {"Jan 2"}}, // the day a week back is not on the chart
        {8, {"Jan 2", "Dec 26"}},
        {30, {"Jan 2", "Dec 26", "Dec 19", "Dec 12", "Dec 5"}},
    };
    for (const Case &c : cases) {
        std::string svg = chartSvg(chartDays(wt_test::stamp(2027, 1, 2), c.days), {"c", "Visits"});
        std::vector<std::string> dates;
        for (std::size_t at = svg.find("text-anchor=\"middle\">"); at != std::string::npos;
             at = svg.find("text-anchor=\"middle\">", at + 1)) {
            std::size_t from = at + 21;
            dates.push_back(svg.substr(from, svg.find('<', from) - from));
        }
        EXPECT_EQ(dates, c.dates) << c.days;
    }
    // A year of days: dates only every four weeks, so that they do not overlap.
    std::string year = chartSvg(chartDays(wt_test::stamp(2027, 1, 2), 366), {"c", "Visits"});
    std::size_t labels = 0;
    for (std::size_t at = year.find("text-anchor=\"middle\""); at != std::string::npos;
         at = year.find("text-anchor=\"middle\"", at + 1))
        ++labels;
    EXPECT_EQ(labels, 14u);
}

// The chart of a week with robots, as the page holds it: the golden file
// was looked at in a browser.
TEST(Chart, WeekWithRobotsIsTheGoldenChart) {
    std::vector<ChartDay> days = chartDays(wt_test::stamp(1997, 3, 8), 7);
    const Uint visits[] = {0, 3, 0, 1, 4, 2, 6}, unique[] = {0, 2, 0, 1, 4, 1, 4};
    const std::uint64_t robots[] = {1, 0, 0, 7, 2, 0, 3};
    for (std::size_t i = 0; i < days.size(); ++i) {
        days[i].visits = visits[i];
        days[i].unique = unique[i];
        days[i].robots = robots[i];
    }
    std::string svg = chartSvg(days, {"week", "Visits & <more>", true, true, false});
    EXPECT_EQ(svg, readFile(FIXTURES + "week.svg"));
    // The robots' largest day sets the scale when it is the largest.
    auto bars = barsOf(svg, "<svg");
    expectHeights(heights(bars[CHART_ROBOTS], 7), {1, 0, 0, 7, 2, 0, 3}, 7, 160, "robots");
    // Nothing counted at all: empty slots and a plain description.
    std::string empty = chartSvg(chartDays(wt_test::stamp(1997, 3, 8), 3), {"e", "Visits"});
    EXPECT_NE(empty.find("<desc id=\"e-desc\">No visits on these days.</desc>"), std::string::npos);
    EXPECT_EQ(barsOf(empty, "<svg")[CHART_VISITS].size(), 0u);
}

} // namespace
