// The visits per day as an inline SVG bar chart.
//
// Layout of one chart, in pixels: the value labels on the left, then the
// plot box (CHART_PLOT_FILL) of one slot per day, oldest on the left, with
// the date labels below it; the main chart has a legend above the box.
// In a slot, the visits bar takes 0.1 to 0.6 of its width when robots are
// drawn (0.1 to 0.9 otherwise), the visitors bar the middle half of it,
// and the robots' pale bar 0.65 to 0.9. Heights are count / largest of the
// chart times the box's height; a count above 0 is at least one pixel.
#include "chart.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "tstamp.h"

namespace {

constexpr Uint LEFT = 48;         // room for the value labels
constexpr Uint RIGHT = 12;        // room for the last date label's second half
constexpr Uint LEGEND = 22;       // height of the legend row above a main chart
constexpr Uint TOP = 8;           // above the box
constexpr Uint BOTTOM = 22;       // below the box: the date labels
constexpr Uint PLOT_HEIGHT = 160; // of a main chart's box
constexpr Uint SMALL_HEIGHT = 48; // of a tracked page's
constexpr Uint LABEL_WIDTH = 44;  // room a date label needs

std::string dateText(const TimeStamp &t, bool year) {
    char buf[32];
    if (year)
        std::snprintf(buf, sizeof buf, "%s %u, %u", monthName(t.month), unsigned{t.day},
                      unsigned{t.year});
    else
        std::snprintf(buf, sizeof buf, "%s %u", monthName(t.month), unsigned{t.day});
    return buf;
}

// Text content: the three characters that markup gives a meaning.
std::string escapedText(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// A coordinate with at most one decimal.
std::string px(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    std::string s = buf;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0)
        s.resize(s.size() - 2);
    return s;
}

std::string rect(double x, double y, double w, double h, const char *fill) {
    return "<rect x=\"" + px(x) + "\" y=\"" + px(y) + "\" width=\"" + px(w) + "\" height=\"" +
           px(h) + "\" fill=\"" + fill + "\"/>\n";
}

std::string text(double x, double y, const char *anchor, const std::string &s) {
    return "<text x=\"" + px(x) + "\" y=\"" + px(y) + "\" text-anchor=\"" + anchor + "\">" +
           escapedText(s) + "</text>\n";
}

// The height of a bar for value in a box of height plot scaled to largest.
double barHeight(std::uint64_t value, std::uint64_t largest, Uint plot) {
    if (value == 0 || largest == 0)
        return 0;
    double h =
        static_cast<double>(plot) * static_cast<double>(value) / static_cast<double>(largest);
    return std::max(h, 1.0);
}

// The text alternative: what is counted over which days, and the largest day.
std::string description(const std::vector<ChartDay> &days, const ChartOptions &o) {
    std::size_t best = 0;
    std::size_t empty = 0;
    std::uint64_t robots = 0;
    for (std::size_t i = 0; i < days.size(); ++i) {
        if (days[i].visits > days[best].visits)
            best = i;
        if (days[i].visits == 0)
            ++empty;
        robots += days[i].robots;
    }
    std::string d;
    if (days[best].visits == 0) {
        d = "No visits on these days.";
    } else {
        d = "Largest day: " + dateText(days[best].date, true) + ", with " +
            std::to_string(days[best].visits) + (days[best].visits == 1 ? " visit" : " visits");
        if (o.unique)
            d += " by " + std::to_string(days[best].unique) +
                 (days[best].unique == 1 ? " visitor" : " visitors");
        d += ". Days without visits: " + std::to_string(empty) + " of " +
             std::to_string(days.size()) + ".";
    }
    if (o.robots)
        d += " Robot requests on these days, drawn as pale bars: " + std::to_string(robots) + ".";
    return d;
}

std::string legend(const ChartOptions &o) {
    std::string s;
    double x = LEFT;
    auto entry = [&](const char *fill, const char *label, double width) {
        s += rect(x, 5, 10, 10, fill);
        s += text(x + 14, 14, "start", label);
        x += width;
    };
    entry(CHART_VISITS, "visits", 70);
    if (o.unique)
        entry(CHART_UNIQUE, "visitors", 80);
    if (o.robots)
        entry(CHART_ROBOTS, "robot requests", 120);
    return s;
}

} // namespace

Uint chartSlotWidth(Uint count) {
    return std::max<Uint>(2, CHART_PLOT_WIDTH / std::max<Uint>(count, 1));
}

std::vector<ChartDay> chartDays(const TimeStamp &today, Uint count) {
    std::vector<ChartDay> days(count);
    TimeStamp date = today;
    for (std::size_t i = days.size(); i-- > 0;) {
        days[i].date = date;
        decrementDate(date);
    }
    return days;
}

void addDayVisits(std::vector<ChartDay> &days, const TimeStampBlock *list) {
    if (days.empty())
        return;
    const std::uint64_t first = dateKey(days.front().date);
    const std::uint64_t last = dateKey(days.back().date);
    for (const TimeStampBlock *node = list; node != nullptr; node = node->next) {
        std::uint64_t key = dateKey(node->access_time);
        if (key < first || key > last)
            continue;
        auto at =
            std::lower_bound(days.begin(), days.end(), key, [](const ChartDay &d, std::uint64_t k) {
                return dateKey(d.date) < k;
            });
        if (at != days.end() && dateKey(at->date) == key)
            at->visits += node->access_count;
    }
}

std::string chartSvg(const std::vector<ChartDay> &days, const ChartOptions &o) {
    if (days.empty())
        return "";
    const Uint n = static_cast<Uint>(days.size());
    const Uint slot = chartSlotWidth(n);
    const Uint plot_w = slot * n;
    const Uint plot_h = o.small ? SMALL_HEIGHT : PLOT_HEIGHT;
    const Uint top = TOP + (o.small ? 0 : LEGEND);
    const Uint width = LEFT + plot_w + RIGHT;
    const Uint height = top + plot_h + BOTTOM;
    std::uint64_t largest = 0;
    for (const ChartDay &d : days)
        largest = std::max({largest, std::uint64_t{d.visits}, o.robots ? d.robots : 0});

    const std::string title = o.subject + " per day, " + dateText(days.front().date, true) +
                              " to " + dateText(days.back().date, true);
    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                    "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                    std::to_string(width) + " " + std::to_string(height) +
                    "\" role=\"img\" aria-labelledby=\"" + o.id + "-title " + o.id +
                    "-desc\" font-family=\"sans-serif\" font-size=\"11\" fill=\"#333\">\n";
    s += "<title id=\"" + o.id + "-title\">" + escapedText(title) + "</title>\n";
    s += "<desc id=\"" + o.id + "-desc\">" + escapedText(description(days, o)) + "</desc>\n";
    if (!o.small)
        s += legend(o);
    s += rect(LEFT, top, plot_w, plot_h, CHART_PLOT_FILL);

    // The value axis: 0 and the largest count, with a guide line at the top.
    const double base = top + plot_h;
    s += text(LEFT - 6, base, "end", "0");
    if (largest > 0) {
        s += "<line x1=\"" + px(LEFT) + "\" y1=\"" + px(top + 0.5) + "\" x2=\"" +
             px(LEFT + plot_w) + "\" y2=\"" + px(top + 0.5) + "\" stroke=\"#c8ccd2\"/>\n";
        s += text(LEFT - 6, top + 8, "end", std::to_string(largest));
    }

    const bool robots = o.robots;
    const double visits_from = 0.1, visits_to = robots ? 0.6 : 0.9;
    const double unique_from = visits_from + (visits_to - visits_from) / 4;
    const double unique_to = visits_to - (visits_to - visits_from) / 4;
    for (Uint i = 0; i < n; ++i) {
        const ChartDay &d = days[i];
        const double x = LEFT + i * slot;
        if (double h = barHeight(d.visits, largest, plot_h); h > 0)
            s += rect(x + slot * visits_from, base - h, slot * (visits_to - visits_from), h,
                      CHART_VISITS);
        if (double h = o.unique ? barHeight(d.unique, largest, plot_h) : 0; h > 0)
            s += rect(x + slot * unique_from, base - h, slot * (unique_to - unique_from), h,
                      CHART_UNIQUE);
        if (double h = robots ? barHeight(d.robots, largest, plot_h) : 0; h > 0)
            s += rect(x + slot * 0.65, base - h, slot * 0.25, h, CHART_ROBOTS);
    }

    // The date axis: a tick and a date for every week back from the last
    // day, every few weeks when the slots are too narrow for weekly dates.
    s += "<line x1=\"" + px(LEFT) + "\" y1=\"" + px(base + 0.5) + "\" x2=\"" + px(LEFT + plot_w) +
         "\" y2=\"" + px(base + 0.5) + "\" stroke=\"#666\"/>\n";
    const Uint weeks = std::max<Uint>(1, (LABEL_WIDTH + 7 * slot - 1) / (7 * slot));
    for (Uint back = 0; back < n; back += 7 * weeks) {
        const Uint i = n - 1 - back;
        const double centre = LEFT + i * slot + slot / 2.0;
        s += "<line x1=\"" + px(centre) + "\" y1=\"" + px(base) + "\" x2=\"" + px(centre) +
             "\" y2=\"" + px(base + 4) + "\" stroke=\"#666\"/>\n";
        s += text(centre, base + 15, "middle", dateText(days[i].date, false));
    }
    s += "</svg>\n";
    return s;
}
