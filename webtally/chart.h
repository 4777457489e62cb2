// The visits per day as a picture: one inline SVG bar chart, drawn with
// nothing but rectangles, lines and text, so that it shows in any browser
// and in a mail client that shows HTML, with no script, file or font to
// fetch.
#pragma once
#include "webtally.h"

#include <cstdint>
#include <string>
#include <vector>

// One day of a chart.
struct ChartDay {
    TimeStamp date{};         // its year, month and day
    Uint visits = 0;          // visits counted on that day
    Uint unique = 0;          // visitors counted on that day
    std::uint64_t robots = 0; // robot requests of that day
};

struct ChartOptions {
    std::string id;      // unique within the page: names the title and the description
    std::string subject; // what is counted, for the text alternative: "Visits", "Visits of CV"
    bool unique = true;  // draws the visitors as a second, narrower bar
    bool robots = false; // draws the robot requests as a third, pale bar
    bool small = false;  // the low chart of a tracked page
};

// count days ending on today's date, oldest first, all counts 0.
[[nodiscard]] std::vector<ChartDay> chartDays(const TimeStamp &today, Uint count);
// Adds the visits of a day-counter list to the days of the chart they fall on.
void addDayVisits(std::vector<ChartDay> &days, const TimeStampBlock *list);

// The chart of days as one <svg> element and its line end. The bars rise
// from a labelled axis (dates a week apart, ending on the last day; zero
// and the largest value) to the height of their day's count, the largest
// count of the chart at the top; a day with nothing counted is an empty
// slot. Its <title> and <desc> give the range and the largest day.
[[nodiscard]] std::string chartSvg(const std::vector<ChartDay> &days, const ChartOptions &options);

// The chart's colours and geometry, for a test that looks at it rendered.
// clang-format off
inline constexpr const char *CHART_PLOT_FILL = "#f2f4f7"; // the box the bars stand in
inline constexpr const char *CHART_VISITS = "#4a78b0";
inline constexpr const char *CHART_UNIQUE = "#1f3d66";
inline constexpr const char *CHART_ROBOTS = "#e3c98f";
// clang-format on
inline constexpr Uint CHART_PLOT_WIDTH = 600; // at most; a slot has a whole number of pixels
// Pixels of one day's slot for a chart of count days.
[[nodiscard]] Uint chartSlotWidth(Uint count);
