// The page with the chart and the robots on, drawn by a real browser:
// headless Chromium takes a screenshot, and the bars must be where the
// day figures put them. Skipped where Chromium or ImageMagick's convert
// (which turns the screenshot into plain pixels) is not installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "chart.h"
#include "wt_test.h"

using wt_test::readFile;
using wt_test::TempDir;

namespace {

// The full path of program on PATH, or empty.
std::string onPath(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return dir + "/" + program;
    return "";
}

struct Rgb {
    int r, g, b;
    bool near(const Rgb &o) const {
        return std::abs(r - o.r) <= 4 && std::abs(g - o.g) <= 4 && std::abs(b - o.b) <= 4;
    }
};

Rgb colour(const char *hex) {
    unsigned v = static_cast<unsigned>(std::strtoul(hex + 1, nullptr, 16));
    return Rgb{static_cast<int>(v >> 16), static_cast<int>(v >> 8 & 0xff),
               static_cast<int>(v & 0xff)};
}

// A binary PPM (P6, 8 bits) as convert writes it.
struct Picture {
    int width = 0, height = 0;
    std::string pixels;
    bool read(const std::string &ppm) {
        int max = 0, used = 0;
        if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &max, &used) != 3 ||
            max != 255)
            return false;
        pixels = ppm.substr(static_cast<std::size_t>(used) + 1);
        return pixels.size() >=
               static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    }
    Rgb at(int x, int y) const {
        std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)) *
                        3;
        auto byte = [&](std::size_t k) { return static_cast<unsigned char>(pixels[i + k]); };
        return Rgb{byte(0), byte(1), byte(2)};
    }
};

// Rows of slot i in box whose pixels have colour c.
struct Box {
    int left, top, bottom; // the first column and the rows of the plot box
};

std::vector<int> rowsWith(const Picture &p, const Box &box, int slot, Uint days, const Rgb &c) {
    std::vector<int> rows;
    const int w = static_cast<int>(chartSlotWidth(days));
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left + slot * w; x < box.left + (slot + 1) * w; ++x)
            if (p.at(x, y).near(c)) {
                rows.push_back(y);
                break;
            }
    return rows;
}

TEST(BrowserTest, ChromiumDrawsTheBarsOfEachDayAndLeavesEmptyDaysEmpty) {
    const std::string chromium = onPath("chromium");
    const std::string convert = onPath("convert");
    if (chromium.empty() || convert.empty())
        GTEST_SKIP() << "needs chromium and convert (imagemagick) on PATH";

    // The week of chart_test's fixture (visits 0 3 0 1 4 2 6 from Mar 2),
    // with three robot requests on Mar 5.
    TempDir dir;
    const std::string fixtures = std::string(WEBTALLY_FIXTURES) + "/chart/";
    wt_test::writeFile(dir.file("webtally.cfg"),
                       readFile(fixtures + "chart.cfg") + "ROBOT_LIST: robots.txt\n");
    std::string robot;
    for (int i = 0; i < 3; ++i)
        robot += "crawler - - [05/Mar/1997:1" + std::to_string(i) +
                 ":00:00 +0000] \"GET /~alice/ HTTP/1.0\" 200 1 \"-\" \"ExampleBot/1.0\"\n";
    wt_test::writeFile(dir.file("access.log"), readFile(fixtures + "access.log") + robot);
    wt_test::writeFile(dir.file("robots.txt"), "ExampleBot/\n");
    wt_test::RunOptions options;
    options.now = "1997-03-08 12:00:00";
    ASSERT_EQ(wt_test::runProgram(dir.path(), options).status, 0);

    TempDir profile("wt_chromium_");
    const std::string shot = dir.file("shot.png");
    std::string command = "timeout 120 '" + chromium +
                          "' --headless --disable-gpu --disable-quic --no-first-run "
                          "--disable-background-networking --disable-component-update "
                          "--disable-sync --hide-scrollbars --force-device-scale-factor=1 "
                          "--window-size=800,700 --user-data-dir='" +
                          profile.path() + "' --screenshot='" + shot + "'";
    if (geteuid() == 0)
        command += " --no-sandbox"; // its sandbox cannot start as root
    command += " 'file://" + dir.file("stats.html") + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string ppm = dir.file("shot.ppm");
    ASSERT_EQ(std::system(("'" + convert + "' '" + shot + "' -depth 8 'ppm:" + ppm + "'").c_str()),
              0);
    Picture p;
    ASSERT_TRUE(p.read(readFile(ppm)));

    // The plot box: the topmost pixel of its fill that has more of it to
    // its right and below (a rule of the page is a thin grey line), then its
    // first column down to the axis (the bars keep off the slot's edges).
    const Rgb fill = colour(CHART_PLOT_FILL);
    auto isFill = [&](int x, int y) {
        return x < p.width && y < p.height && p.at(x, y).near(fill);
    };
    Box box{-1, -1, -1};
    for (int y = 0; y < p.height && box.top < 0; ++y)
        for (int x = 0; x < p.width; ++x)
            if (isFill(x, y) && isFill(x + 100, y) && isFill(x, y + 40)) {
                box = Box{x, y, y};
                break;
            }
    ASSERT_GE(box.top, 0) << "no chart box in the screenshot";
    while (isFill(box.left, box.bottom + 1))
        ++box.bottom;
    const int height = box.bottom - box.top + 1;
    EXPECT_NEAR(height, 159, 2); // the guide line at its top takes one row

    const Rgb visits = colour(CHART_VISITS), unique = colour(CHART_UNIQUE),
              robots = colour(CHART_ROBOTS);
    const int counts[] = {0, 3, 0, 1, 4, 2, 6};
    for (int day = 0; day < 7; ++day) {
        std::vector<int> bar = rowsWith(p, box, day, 7, visits);
        if (counts[day] == 0) {
            EXPECT_TRUE(bar.empty()) << "day " << day << " should be an empty slot";
            EXPECT_TRUE(rowsWith(p, box, day, 7, unique).empty()) << "day " << day;
        } else {
            ASSERT_FALSE(bar.empty()) << "no bar for day " << day;
            // The bar reaches from the floor to its share of the box.
            EXPECT_NEAR(box.bottom - bar.front() + 1, 160 * counts[day] / 6, 3) << "day " << day;
            EXPECT_EQ(bar.back(), box.bottom) << "day " << day;
            EXPECT_FALSE(rowsWith(p, box, day, 7, unique).empty()) << "day " << day;
        }
        EXPECT_EQ(rowsWith(p, box, day, 7, robots).empty(), day != 3) << "robots, day " << day;
    }
    EXPECT_NEAR(static_cast<int>(rowsWith(p, box, 3, 7, robots).size()), 160 * 3 / 6, 3);
}

} // namespace
