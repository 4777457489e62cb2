// The HTML statistics page: work_dir/output_html, rewritten on every run.
//
// Entry point: generateHTMLPage; everything else here is private. The page
// is made of fixed sections in a fixed order: the head with the title, the
// site owner's opening file, the covered period, today's and overall totals,
// the previous days, the tracked pages, today's visitor list, the
// comprehensive visitor list, the owner's closing file and the footer.
// "Today" is the date of the clock when the page is written.
//
// The page is written into a temporary file beside it and renamed over it
// only when complete, so a web server reading the page never sees half of
// it, and a failed write keeps the previous page. Site names come from the
// logs and are HTML-escaped; every other text (title, page labels, country
// names, the opening and closing files) is the site owner's and is written
// as it stands.
//
// The page is formatted into one large buffer, with the numbers and dates
// formatted here rather than by the C library, and handed to the file in
// a few large writes: the visitor lists make up almost all of the page (two
// lines per visitor), and at 10^5 visitors a library call per field costs
// more than everything else the page needs. The figures of the store (the
// covered period, the day totals, both visitor lists) come from one walk over
// it.
#include "html.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "chart.h"
#include "country.h"
#include "fileio.h"
#include "pagereuse.h"
#include "pagetool.h"
#include "robots.h"
#include "sitetool.h"
#include "sort.h"
#include "tempfile.h"
#include "threads.h"
#include "tstamp.h"

namespace {

constexpr const Char *PROGRAM_VERSION = WEBTALLY_VERSION; // set in CMakeLists.txt
constexpr const Char *HOME_PAGE_URL = "https://webtally.example/";

// The page being written: bytes collect in a fixed buffer that goes to the
// file whenever it is full and once at the end. A failed write stops all
// further output and is remembered, so the page is then not put in place.
class PageOutput {
  public:
    void open(int fd) {
        fd_ = fd;
        sink_ = nullptr;
        len_ = 0;
        flushed_ = 0;
        error_ = 0;
    }
    // Output into text instead of a file.
    void openText(std::string &text) {
        open(-1);
        sink_ = &text;
    }
    // errno of the failed write, 0 while none failed.
    int error() const { return error_; }
    bool failed() const { return error_ != 0; }
    // Bytes of the page so far.
    std::uint64_t position() const { return flushed_ + len_; }

    PageOutput &text(std::string_view s) {
        while (!s.empty()) {
            if (len_ == sizeof buf_)
                flush();
            std::size_t n = std::min(s.size(), sizeof buf_ - len_);
            std::memcpy(buf_ + len_, s.data(), n);
            len_ += n;
            s.remove_prefix(n);
        }
        return *this;
    }
    PageOutput &number(Uint n) {
        Char digits[10];
        int count = 0;
        do {
            digits[count++] = static_cast<Char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        room(sizeof digits);
        while (count > 0)
            buf_[len_++] = digits[--count];
        return *this;
    }
    // A number with at least two digits: 7 gives "07".
    PageOutput &twoDigits(Uint n) {
        if (n < 10)
            text("0");
        return number(n);
    }
    // A site name, with the five characters that HTML gives a meaning
    // replaced by their entities.
    PageOutput &escaped(const Char *s) {
        while (*s != '\0') {
            std::size_t plain = std::strcspn(s, "&<>\"'");
            text({s, plain});
            s += plain;
            switch (*s) {
            case '&':
                text("&amp;");
                break;
            case '<':
                text("&lt;");
                break;
            case '>':
                text("&gt;");
                break;
            case '"':
                text("&quot;");
                break;
            case '\'':
                text("&#39;");
                break;
            default: // the end of the name
                return *this;
            }
            ++s;
        }
        return *this;
    }

    // Writes out what the buffer holds.
    void flush() {
        if (sink_ != nullptr && error_ == 0) {
            try {
                sink_->append(buf_, len_);
            } catch (const std::bad_alloc &) {
                error_ = ENOMEM;
            }
        }
        for (std::size_t at = 0; sink_ == nullptr && at < len_ && error_ == 0;) {
            ssize_t n = ::write(fd_, buf_ + at, len_ - at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                error_ = errno;
            else if (n == 0)
                error_ = EIO;
            else
                at += static_cast<std::size_t>(n);
        }
        flushed_ += len_;
        len_ = 0;
    }

  private:
    // Makes room for n more bytes (n is small).
    void room(std::size_t n) {
        if (sizeof buf_ - len_ < n)
            flush();
    }

    int fd_ = -1;
    std::string *sink_ = nullptr;
    Char buf_[1 << 20];
    std::size_t len_ = 0;
    std::uint64_t flushed_ = 0;
    int error_ = 0;
};

PageOutput out; // the page being written, open only inside generateHTMLPage

// Where the page holds the time of its writing, and the run's figures,
// for reusing the page.
PageStamp page_clock;

void writeLongDate(const TimeStamp &t) { out.text(longDateText(t)); }

// Copies text into the page line by line, each line with its line end (LF,
// or CR LF) replaced by one LF; a last line without a line end gets one.
// Lines are copied whole whatever their length.
void appendText(const std::string &text) {
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.text(line).text("\n"); // any byte, NUL included, as it stands
    }
}

// Copies the owner's file name (in the work directory) in, when one is set:
// up to READ_LIMIT bytes of it, opened as fileio says. A file that cannot be
// read is passed over with a line on standard error.
void appendOwnerFile(const Char *name) {
    if (name[0] == '\0')
        return;
    std::string text;
    if (readSmallFile(work_dir, name, text, false))
        appendText(text);
}

// Visitors counted on one day, and their visits on that day.
struct DayFigures {
    TimeStamp date; // its year, month and day are the day's
    Uint unique = 0;
    Uint total = 0;
};

// What the page shows of the store as a whole, gathered in one walk.
struct StoreFigures {
    // The earliest access_time of any day node, whole stamps compared; only
    // when has_first (a stamp no earlier than 2099-12-31 23:59:59 does not
    // count, as in getFirstSiteStatistics).
    bool has_first = false;
    TimeStamp first{};
    Uint unique = 0; // visitors
    Uint total = 0;  // all their visits
    // Today (entry 0) and each of the days before it (entry k is k days
    // back), by the rule of getDailySiteStatistics; empty when there was
    // no memory for them.
    std::vector<DayFigures> days;
};

constexpr TimeStamp LATEST_STAMP = {2099, 12, 31, 23, 59, 59};

// Figures with the days of now and the back days before it, and their
// date keys in keys (ascending: keys[i] is day back - i); no days when
// there is no memory for them.
StoreFigures emptyFigures(const TimeStamp &now, Uint back, std::vector<std::uint64_t> &keys) {
    StoreFigures figures;
    figures.first = LATEST_STAMP;
    try {
        figures.days.resize(std::size_t{back} + 1);
        keys.resize(std::size_t{back} + 1);
    } catch (const std::bad_alloc &) {
        figures.days.clear();
        keys.clear();
    }
    TimeStamp date = now;
    for (std::size_t k = 0; k < figures.days.size(); ++k) {
        if (k > 0)
            decrementDate(date);
        figures.days[k].date = date;
        keys[back - k] = dateKey(date);
    }
    return figures;
}

// Adds visitor v to figures (made by emptyFigures with keys); today, when
// given, gets v once for each of its days on the date of today_key, as
// getDailyList lists it.
void addToFigures(StoreFigures &figures, const std::vector<std::uint64_t> &keys,
                  VisitorEntryBlock *v, std::uint64_t today_key,
                  std::vector<VisitorEntryBlock *> *today) {
    ++figures.unique;
    const std::size_t back = keys.empty() ? 0 : keys.size() - 1;
    for (const TimeStampBlock *node = v->time_list; node != nullptr; node = node->next) {
        figures.total += node->access_count;
        if (isLaterStamp(figures.first, node->access_time)) {
            figures.first = node->access_time;
            figures.has_first = true;
        }
        std::uint64_t key = dateKey(node->access_time);
        if (today != nullptr && key == today_key)
            today->push_back(v);
        if (keys.empty() || key < keys.front() || key > keys.back())
            continue;
        auto at = std::lower_bound(keys.begin(), keys.end(), key);
        if (*at != key)
            continue;
        DayFigures &day = figures.days[back - static_cast<std::size_t>(at - keys.begin())];
        ++day.unique;
        day.total += node->access_count;
    }
}

// Adds the figures of part, of other visitors, to figures; both were made
// by emptyFigures for the same days.
void addFigures(StoreFigures &figures, const StoreFigures &part) {
    figures.unique += part.unique;
    figures.total += part.total;
    if (part.has_first && isLaterStamp(figures.first, part.first)) {
        figures.first = part.first;
        figures.has_first = true;
    }
    for (std::size_t k = 0; k < figures.days.size(); ++k) {
        figures.days[k].unique += part.days[k].unique;
        figures.days[k].total += part.days[k].total;
    }
}

// Threads for work over count visitors: the run's, once there are enough
// of them to be worth it.
Int parallel_min_lines = 8192;
unsigned page_threads = 0; // 0: runThreads()

unsigned threadsFor(Int count) {
    if (count < parallel_min_lines)
        return 1;
    return page_threads != 0 ? page_threads : runThreads();
}

// The store as the page shows it, from one pass over the visitors: every
// visitor in list order (count -1 when there was no memory for the array),
// the figures of the whole store, and today's visitors (today_count -1
// when there was no memory for them; 0 when not asked for).
struct StoreView {
    std::unique_ptr<VisitorEntryBlock *[]> all;
    Int count = 0;
    StoreFigures figures;
    std::vector<VisitorEntryBlock *> today;
    Int today_count = 0;
};

// The pass over all[0..count) on threads: false when that could not be
// done (no thread or no memory), with view as it was.
bool viewVisitors(StoreView &view, const std::vector<std::uint64_t> &keys, std::uint64_t today_key,
                  bool want_today) {
    const unsigned threads = threadsFor(view.count);
    std::vector<StoreFigures> parts(threads, view.figures);
    std::vector<std::vector<VisitorEntryBlock *>> today(threads);
    bool done = runOnThreads(threads, [&](unsigned t) {
        auto from = static_cast<std::size_t>(std::int64_t{view.count} * t / threads);
        auto to = static_cast<std::size_t>(std::int64_t{view.count} * (t + 1) / threads);
        for (std::size_t i = from; i < to; ++i)
            addToFigures(parts[t], keys, view.all[i], today_key, want_today ? &today[t] : nullptr);
    });
    if (!done)
        return false;
    std::size_t today_count = 0;
    for (const std::vector<VisitorEntryBlock *> &part : today)
        today_count += part.size();
    view.today.reserve(today_count);
    for (unsigned t = 0; t < threads; ++t) {
        addFigures(view.figures, parts[t]);
        view.today.insert(view.today.end(), today[t].begin(), today[t].end());
    }
    view.today_count = static_cast<Int>(today_count);
    return true;
}

StoreView viewStore(const TimeStamp &now, Uint back, bool want_today) {
    StoreView view;
    std::vector<std::uint64_t> keys;
    view.figures = emptyFigures(now, back, keys);
    const std::uint64_t today_key = dateKey(now);
    VisitorEntryBlock **all = nullptr;
    view.count = getCompList(all);
    view.all.reset(all);
    try {
        if (view.count >= 0 && viewVisitors(view, keys, today_key, want_today))
            return view;
    } catch (const std::bad_alloc &) {
        view.today.clear();
    }
    // The store walked here without the array, today's list made apart.
    for (VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next)
        addToFigures(view.figures, keys, v, today_key, nullptr);
    view.today_count = 0;
    if (want_today) {
        VisitorEntryBlock **list = nullptr;
        view.today_count = getDailyList(now, list);
        std::unique_ptr<VisitorEntryBlock *[]> owned(list);
        try {
            view.today.assign(list, list + std::max<Int>(view.today_count, 0));
        } catch (const std::bad_alloc &) {
            view.today_count = -1;
        }
    }
    return view;
}

// One day's figures: from the table when it has them, else asked for.
DayFigures dayFigures(const std::vector<DayFigures> &days, const TimeStamp &date, Uint back) {
    if (back < days.size())
        return days[back];
    DayFigures day;
    day.date = date;
    getDailySiteStatistics(date, day.unique, day.total);
    return day;
}

void previousVisitorText(const TimeStamp &now, const std::vector<DayFigures> &days) {
    out.text("<B>Previous Day's Totals:</B>\n");
    out.text("<P>\n");
    TimeStamp date = now;
    for (Uint k = 1; k <= prior_report; ++k) {
        decrementDate(date);
        DayFigures day = dayFigures(days, date, k);
        out.text("Unique Web Site visits on ").text(monthName(day.date.month)).text(" ");
        out.number(day.date.day).text(": <B>").number(day.unique).text("</B> (");
        out.number(day.total).text(" Total)\n");
        out.text("<BR>\n");
    }
    out.text("<HR>\n");
}

// "Robot requests: ..." after the totals, when a robot list is in use.
void robotText() {
    out.text("<BR>\n");
    out.text("Robot requests: <B>").text(std::to_string(robotRequestsThisRun()));
    out.text("</B> in this run, <B>").text(std::to_string(robotRequestsSinceFirstRun()));
    out.text("</B> since the first run\n");
}

// The visits of the last chart_days days as a chart, with the visitors and
// the robots' requests of each day, then one small chart per tracked page.
void chartText(const TimeStamp &now, const std::vector<DayFigures> &figures) {
    std::vector<ChartDay> days = chartDays(now, chart_days);
    for (std::size_t i = 0; i < days.size(); ++i) {
        DayFigures day = dayFigures(figures, days[i].date, static_cast<Uint>(days.size() - 1 - i));
        days[i].visits = day.total;
        days[i].unique = day.unique;
        days[i].robots = robotRequestsOn(days[i].date);
    }
    out.text("<B>Visits per Day:</B>\n");
    out.text("<P>\n");
    out.text(chartSvg(days, {"webtally-chart", "Visits", true, robotListInUse(), false}));
    for (int slot = 0; slot < PAGE_LIST_SIZE && page_list[slot].page_id[0] != '\0'; ++slot) {
        std::vector<ChartDay> page_days = chartDays(now, chart_days);
        addDayVisits(page_days, page_list[slot].time_list);
        const std::string label = page_list[slot].page_label;
        out.text("<P>\n").text(label).text(":<BR>\n");
        out.text(chartSvg(page_days, {"webtally-chart-" + std::to_string(slot),
                                      "Visits of " + label, false, false, true}));
    }
    out.text("<HR>\n");
}

void webPageText(const TimeStamp &now) {
    out.text("<B>Individual Web Page Visits:</B>\n");
    out.text("<P>\n");
    out.text("<UL>\n");
    for (int slot = 0; slot < PAGE_LIST_SIZE && page_list[slot].page_id[0] != '\0'; ++slot) {
        Uint current = 0;
        Uint total = 0;
        getPageStatistics(page_list[slot].page_id, now, current, total);
        out.text("<LI>").text(page_list[slot].page_label).text(": <B>").number(current);
        out.text("</B> Visits Today (").number(total).text(" Total)\n");
    }
    out.text("</UL>\n");
    out.text("<HR>\n");
}

// "<LI><B>site" and, when country names are on, " (Country)" unless the
// site belongs to the home country.
void writeVisitorName(PageOutput &o, const VisitorEntryBlock *visitor) {
    o.text("<LI><B>").escaped(visitor->site_id);
    if (country_names_flag == 0)
        return;
    const CountryCodeEntry *country = getCountryCode(visitor->site_id);
    if (country != nullptr && std::strcmp(country->code, country_id) != 0)
        o.text(" (").text(country->label).text(")");
}

// The rest of a line of today's list: D visits today, T on all days.
void writeDailyFigures(PageOutput &o, Uint d, Uint t) {
    if (d == 1 && t == 1)
        o.text("</B>\n");
    else if (t == 1)
        o.text(":</B> ").number(d).text(" Visits Today\n");
    else if (d == 1)
        o.text(":</B> 1 Visit Today (").number(t).text(" Total)\n");
    else
        o.text(":</B> ").number(d).text(" Visits Today (").number(t).text(" Total)\n");
}

// The rest of a line of the comprehensive list.
void writeFullFigures(PageOutput &o, Uint d, Uint t, const TimeStamp &first_visit,
                      const TimeStamp &last_visit) {
    if (d == 0 && t == 1)
        o.text(":</B> First Visit ")
            .text(monthName(first_visit.month))
            .text(" ")
            .number(first_visit.day);
    else if (d == 0 && t > 1)
        o.text(":</B> Visit #")
            .number(t)
            .text(" occurred ")
            .text(monthName(last_visit.month))
            .text(" ")
            .number(last_visit.day);
    else if (d == 1 && t == 1)
        o.text(":</B> First Visit Today");
    else if (d == 1 && t > 1)
        o.text(":</B> 1 Visit Today (").number(t).text(" Total)");
    else if (d > 1 && t == 1)
        o.text(":</B> ").number(d).text(" Visits Today");
    else
        o.text(":</B> ").number(d).text(" Visits Today (").number(t).text(" Total)");
    o.text("\n");
}

// The figures of one visitor that its line shows, by the rule of
// getSiteStatistics (days compared by date only): all its visits, those
// of today (the last node of today's date), and the access_time of its
// earliest and latest day.
struct VisitorFigures {
    Uint total = 0;
    Uint today = 0;
    TimeStamp first_visit = {2099, 12, 31, 23, 59, 59};
    TimeStamp last_visit = {1990, 1, 1, 0, 0, 0};
};

VisitorFigures visitorFigures(const VisitorEntryBlock *visitor, std::uint64_t today_key) {
    VisitorFigures figures;
    std::uint64_t first_key = dateKey(figures.first_visit);
    std::uint64_t last_key = dateKey(figures.last_visit);
    for (const TimeStampBlock *node = visitor->time_list; node != nullptr; node = node->next) {
        figures.total += node->access_count;
        std::uint64_t key = dateKey(node->access_time);
        if (key == today_key)
            figures.today = node->access_count;
        if (key < first_key) {
            first_key = key;
            figures.first_visit = node->access_time;
        }
        if (key > last_key) {
            last_key = key;
            figures.last_visit = node->access_time;
        }
    }
    return figures;
}

enum class VisitorList { DAILY, FULL };

void writeVisitorEntry(PageOutput &o, const VisitorEntryBlock *visitor, std::uint64_t today_key,
                       VisitorList which) {
    writeVisitorName(o, visitor);
    VisitorFigures figures = visitorFigures(visitor, today_key);
    if (which == VisitorList::DAILY)
        writeDailyFigures(o, figures.today, figures.total);
    else
        writeFullFigures(o, figures.today, figures.total, figures.first_visit, figures.last_visit);
}

// Writes the lines of list[from, to) to o.
void writeVisitorEntries(PageOutput &o, VisitorEntryBlock **list, Int from, Int to,
                         std::uint64_t today_key, VisitorList which) {
    // A sorted list visits the records in no particular memory order, so
    // every line would wait for its visitor's record and then for its day
    // nodes. The records of the lines a little ahead are fetched into the
    // cache while this one is formatted, and the first day nodes of those
    // nearer still (whose records are then already there).
    constexpr Int RECORDS_AHEAD = 16;
    constexpr Int DAYS_AHEAD = 8;
    for (Int i = from; i < to; ++i) {
        if (i + RECORDS_AHEAD < to) {
            __builtin_prefetch(list[i + RECORDS_AHEAD]);
            __builtin_prefetch(&list[i + RECORDS_AHEAD]->time_list);
        }
        if (i + DAYS_AHEAD < to)
            __builtin_prefetch(list[i + DAYS_AHEAD]->time_list);
        writeVisitorEntry(o, list[i], today_key, which);
    }
}

// The lines of a long list are formatted in slices on several threads,
// each into text of its own, and then written in order; false when that
// could not be done (the caller then writes them itself).
bool writeVisitorEntriesInParallel(VisitorEntryBlock **list, Int count, std::uint64_t today_key,
                                   VisitorList which) {
    const unsigned threads = threadsFor(count);
    if (threads < 2)
        return false;
    std::vector<std::string> slices(threads);
    std::vector<char> failed(threads, 0);
    bool done = runOnThreads(threads, [&](unsigned t) {
        Int from = static_cast<Int>(std::int64_t{count} * t / threads);
        Int to = static_cast<Int>(std::int64_t{count} * (t + 1) / threads);
        auto o = std::make_unique<PageOutput>(); // its buffer is large
        o->openText(slices[t]);
        writeVisitorEntries(*o, list, from, to, today_key, which);
        o->flush();
        failed[t] = o->failed() ? 1 : 0;
    });
    if (!done || std::find(failed.begin(), failed.end(), 1) != failed.end())
        return false;
    for (const std::string &slice : slices)
        out.text(slice);
    return true;
}

// One visitor list section over list[0..count), sorted here. A count below
// zero (the list could not be built for lack of memory) leaves the whole
// section out, heading included.
void visitorListText(const TimeStamp &now, VisitorList which, VisitorEntryBlock **list, Int count) {
    if (count < 0)
        return;
    if (which == VisitorList::DAILY) {
        sortVisitorList(list, static_cast<Uint>(count), daily_sort_key, daily_sort_order,
                        threadsFor(count));
        out.text("<B>Today's Visitor List:</B>\n");
    } else {
        sortVisitorList(list, static_cast<Uint>(count), full_sort_key, full_sort_order,
                        threadsFor(count));
        out.text("<B>Comprehensive Visitor List:</B>\n");
    }
    out.text("<P>\n");
    out.text("<UL>\n");
    if (count == 0)
        out.text(which == VisitorList::DAILY
                     ? "<LI><B>No Sites Found - Bummer...</B>\n"
                     : "<LI><B>No Sites Found - This Space For Rent!!!</B>\n");
    const std::uint64_t today_key = dateKey(now);
    if (!writeVisitorEntriesInParallel(list, count, today_key, which))
        writeVisitorEntries(out, list, 0, count, today_key, which);
    out.text("</UL>\n");
    out.text("<HR>\n");
}

void writePage() {
    out.text("<HTML>\n");
    out.text("<HEAD>\n");
    out.text("<TITLE>").text(page_title).text("</TITLE>\n");
    out.text("</HEAD>\n");
    out.text("<BODY>\n");
    out.text("<HR>\n");
    appendOwnerFile(opening_file);

    TimeStamp now{};
    getCurrentTime(now);
    // The chart's days come from the same walk as the previous days' totals.
    const Uint back = std::max(prior_report, daily_chart_flag != 0 ? chart_days - 1 : 0);
    StoreView view = viewStore(now, back, daily_list_flag != 0);
    const StoreFigures &figures = view.figures;
    if (figures.has_first) {
        out.text("These statistics include all Sites logged since: ");
        writeLongDate(figures.first);
        out.text("<BR>\n");
    }
    out.text("These statistics last updated on: ");
    page_clock.at = out.position();
    writeLongDate(now);
    page_clock.size = out.position() - page_clock.at;
    page_clock.now = now;
    out.text("<P>\n");

    DayFigures today = dayFigures(figures.days, now, 0);
    page_clock.summary = RunSummary{today.unique, today.total, figures.unique, figures.total};
    out.text("Unique web site visits today: <B>").number(today.unique).text("</B>\n");
    out.text("<BR>\n");
    out.text("Total web site visits today: <B>").number(today.total).text("</B>\n");
    out.text("<BR>\n");
    out.text("Unique web site visits: <B>").number(figures.unique).text("</B>\n");
    out.text("<BR>\n");
    out.text("Total web site visits: <B>").number(figures.total).text("</B>\n");
    if (robotListInUse())
        robotText();
    out.text("<HR>\n");
    if (daily_chart_flag != 0)
        chartText(now, figures.days);

    if (prior_report != 0)
        previousVisitorText(now, figures.days);
    if (page_list[0].page_id[0] != '\0')
        webPageText(now);
    // A list there was no memory for is left out of the page.
    if (daily_list_flag != 0)
        visitorListText(now, VisitorList::DAILY, view.today.data(), view.today_count);
    if (full_list_flag != 0)
        visitorListText(now, VisitorList::FULL, view.all.get(), view.count);
    appendOwnerFile(closing_file);

    out.text("<ADDRESS>\n");
    out.text("This page generated by \n");
    out.text("<A HREF=\"").text(HOME_PAGE_URL).text("\"><B>Webtally</B></A>\n");
    out.text("(Version ").text(PROGRAM_VERSION).text(")\n");
    out.text("</ADDRESS>\n");
    out.text("</BODY>\n");
    out.text("</HTML>\n");
}

} // namespace

// Why the last draft could not be made, told when it is to be finished
// (a run whose save fails never gets there, and says nothing of the page).
struct {
    const char *action = nullptr;
    std::string path, reason;
} draft_failure;

std::unique_ptr<TempFile> draftHTMLPage() {
    std::string path;
    if (!joinPath(work_dir, output_html, path)) {
        draft_failure = {"cannot write the page", path, std::strerror(ENAMETOOLONG)};
        return nullptr;
    }
    auto page = std::make_unique<TempFile>(path);
    if (page->fd() < 0) {
        draft_failure = {"cannot create a temporary file for", page->target(),
                         std::strerror(page->error())};
        return nullptr;
    }
    out.open(page->fd());
    writePage();
    out.flush();
    if (out.error() != 0)
        page->fail(out.error());
    return page;
}

Int finishHTMLPage(std::unique_ptr<TempFile> draft, int *kept) {
    if (draft == nullptr) {
        tellFailure(draft_failure.action, draft_failure.path, draft_failure.reason);
        return -1;
    }
    if (int err = draft->commit(false, kept)) {
        tellFailure("cannot write the page", draft->target(), std::strerror(err));
        return -1;
    }
    std::fputs("Done!\n", stdout);
    return 0;
}

Int generateHTMLPage(int *kept) { return finishHTMLPage(draftHTMLPage(), kept); }

const PageStamp &writtenPageStamp() { return page_clock; }

void setPageParallelism(Int min_lines, unsigned threads) {
    parallel_min_lines = min_lines;
    page_threads = std::min(threads, MAX_RUN_THREADS);
}
