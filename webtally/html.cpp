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
#include "html.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "country.h"
#include "pagetool.h"
#include "sitetool.h"
#include "sort.h"
#include "tstamp.h"

namespace {

constexpr const Char *PROGRAM_VERSION = "2.1.0";
constexpr const Char *HOME_PAGE_URL = "https://webtally.example/";

std::FILE *fp; // the page being written, open only inside generateHTMLPage

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using FileHolder = std::unique_ptr<std::FILE, FileCloser>;

// Month abbreviation of a stamp; a month outside 1-12 (only a damaged
// database can hold one) shows as "???" instead of reading past the table.
const Char *monthName(Ushort month) {
    return (month >= 1 && month <= 12) ? month_list[month] : "???";
}

// Writes "<B>Mon d, yyyy - hh:mm:ss</B>\n" for the stamp.
void writeLongDate(const TimeStamp &t) {
    std::fprintf(fp, "<B>%s %u, %u - %02u:%02u:%02u</B>\n", monthName(t.month), t.day, t.year,
                 t.hour, t.minute, t.second);
}

// One line of a visitor list, built in memory and written at once; the
// lists are the bulk of the page (two lines per visitor).
class Line {
  public:
    Line &text(const Char *s) {
        while (*s != '\0' && len_ < sizeof buf_)
            buf_[len_++] = *s++;
        return *this;
    }
    Line &number(Uint n) {
        Char digits[12];
        int count = 0;
        do {
            digits[count++] = static_cast<Char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        while (count > 0 && len_ < sizeof buf_)
            buf_[len_++] = digits[--count];
        return *this;
    }
    // A site name, with the five characters that HTML gives a meaning
    // replaced by their entities.
    Line &escaped(const Char *s) {
        for (; *s != '\0'; ++s) {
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
            default:
                if (len_ < sizeof buf_)
                    buf_[len_++] = *s;
                break;
            }
        }
        return *this;
    }
    void write() const { std::fwrite(buf_, 1, len_, fp); }

  private:
    // Enough for the longest line: a 79-character name, each character
    // escaped to six, a 63-character country name, two numbers and the text.
    Char buf_[1024];
    std::size_t len_ = 0;
};

// Copies the text file at path into the page line by line, each line with
// its line end (LF, or CR LF) replaced by one LF; a last line without a line
// end gets one. Lines are copied whole whatever their length. 0, or -1 when
// the file cannot be opened (nothing is written then).
Int appendText(const std::string &path) {
    FileHolder in(std::fopen(path.c_str(), "rb"));
    if (!in)
        return -1;
    std::string line;
    auto writeLine = [&line]() {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), fp); // any byte, NUL included, as it stands
        line.clear();
    };
    int c;
    while ((c = std::getc(in.get())) != EOF) {
        if (c == '\n')
            writeLine();
        else
            line.push_back(static_cast<char>(c));
    }
    if (!line.empty())
        writeLine();
    return 0;
}

// Copies the owner's file name (in the work directory) in, when one is set;
// a file that is missing or cannot be read is passed over.
void appendOwnerFile(const Char *name) {
    if (name[0] == '\0')
        return;
    (void)appendText(std::string(work_dir) + "/" + name);
}

// Visitors counted on one day, and their visits on that day.
struct DayFigures {
    TimeStamp date; // its year, month and day are the day's
    Uint unique = 0;
    Uint total = 0;
};

std::uint64_t dateKey(const TimeStamp &t) {
    return std::uint64_t{t.year} << 32 | std::uint64_t{t.month} << 16 | t.day;
}

// The figures of today (entry 0) and of each of the `back` days before it
// (entry k is k days back), by the rule of getDailySiteStatistics but from
// one walk over the store instead of one walk per day. Empty when there is
// no memory for them.
std::vector<DayFigures> dailyFigures(const TimeStamp &now, Uint back) {
    std::vector<DayFigures> days;
    std::vector<std::uint64_t> keys; // ascending: keys[i] is day back - i
    try {
        days.resize(std::size_t{back} + 1);
        keys.resize(std::size_t{back} + 1);
    } catch (const std::bad_alloc &) {
        return {};
    }
    TimeStamp date = now;
    for (Uint k = 0; k <= back; ++k) {
        if (k > 0)
            decrementDate(date);
        days[k].date = date;
        keys[back - k] = dateKey(date);
    }
    for (const VisitorEntryBlock *v = site_visitors; v != nullptr; v = v->next) {
        for (const TimeStampBlock *node = v->time_list; node != nullptr; node = node->next) {
            std::uint64_t key = dateKey(node->access_time);
            if (key < keys.front() || key > keys.back())
                continue;
            auto at = std::lower_bound(keys.begin(), keys.end(), key);
            if (*at != key)
                continue;
            DayFigures &day = days[back - static_cast<std::size_t>(at - keys.begin())];
            ++day.unique;
            day.total += node->access_count;
        }
    }
    return days;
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
    std::fputs("<B>Previous Day's Totals:</B>\n", fp);
    std::fputs("<P>\n", fp);
    TimeStamp date = now;
    for (Uint k = 1; k <= prior_report; ++k) {
        decrementDate(date);
        DayFigures day = dayFigures(days, date, k);
        std::fprintf(fp, "Unique Web Site visits on %s %u: <B>%u</B> (%u Total)\n",
                     monthName(day.date.month), day.date.day, day.unique, day.total);
        std::fputs("<BR>\n", fp);
    }
    std::fputs("<HR>\n", fp);
}

void webPageText(const TimeStamp &now) {
    std::fputs("<B>Individual Web Page Visits:</B>\n", fp);
    std::fputs("<P>\n", fp);
    std::fputs("<UL>\n", fp);
    for (int slot = 0; slot < PAGE_LIST_SIZE && page_list[slot].page_id[0] != '\0'; ++slot) {
        Uint current = 0;
        Uint total = 0;
        getPageStatistics(page_list[slot].page_id, now, current, total);
        std::fprintf(fp, "<LI>%s: <B>%u</B> Visits Today (%u Total)\n", page_list[slot].page_label,
                     current, total);
    }
    std::fputs("</UL>\n", fp);
    std::fputs("<HR>\n", fp);
}

// "<LI><B>site" and, when country names are on, " (Country)" unless the
// site belongs to the home country.
void addVisitorName(Line &line, const VisitorEntryBlock *visitor) {
    line.text("<LI><B>").escaped(visitor->site_id);
    if (country_names_flag == 0)
        return;
    const CountryCodeEntry *country = getCountryCode(visitor->site_id);
    if (country != nullptr && std::strcmp(country->code, country_id) != 0)
        line.text(" (").text(country->label).text(")");
}

// The rest of a line of today's list: D visits today, T on all days.
void addDailyFigures(Line &line, Uint d, Uint t) {
    if (d == 1 && t == 1)
        line.text("</B>\n");
    else if (t == 1)
        line.text(":</B> ").number(d).text(" Visits Today\n");
    else if (d == 1)
        line.text(":</B> 1 Visit Today (").number(t).text(" Total)\n");
    else
        line.text(":</B> ").number(d).text(" Visits Today (").number(t).text(" Total)\n");
}

// The rest of a line of the comprehensive list.
void addFullFigures(Line &line, Uint d, Uint t, const TimeStamp &first_visit,
                    const TimeStamp &last_visit) {
    if (d == 0 && t == 1)
        line.text(":</B> First Visit ")
            .text(monthName(first_visit.month))
            .text(" ")
            .number(first_visit.day);
    else if (d == 0 && t > 1)
        line.text(":</B> Visit #")
            .number(t)
            .text(" occurred ")
            .text(monthName(last_visit.month))
            .text(" ")
            .number(last_visit.day);
    else if (d == 1 && t == 1)
        line.text(":</B> First Visit Today");
    else if (d == 1 && t > 1)
        line.text(":</B> 1 Visit Today (").number(t).text(" Total)");
    else if (d > 1 && t == 1)
        line.text(":</B> ").number(d).text(" Visits Today");
    else
        line.text(":</B> ").number(d).text(" Visits Today (").number(t).text(" Total)");
    line.text("\n");
}

enum class VisitorList { DAILY, FULL };

void writeVisitorEntry(const VisitorEntryBlock *visitor, const TimeStamp &now, VisitorList which) {
    Line line;
    addVisitorName(line, visitor);
    Uint unique = 0;
    Uint total = 0;
    Uint daily_total = 0;
    TimeStamp first_visit{};
    TimeStamp last_visit{};
    getSiteStatistics(visitor, &now, unique, total, first_visit, last_visit, &daily_total);
    if (which == VisitorList::DAILY)
        addDailyFigures(line, daily_total, total);
    else
        addFullFigures(line, daily_total, total, first_visit, last_visit);
    line.write();
}

// One visitor list section. A list that cannot be built for lack of memory
// leaves the whole section out, heading included.
void visitorListText(const TimeStamp &now, VisitorList which) {
    VisitorEntryBlock **list = nullptr;
    Int count = which == VisitorList::DAILY ? getDailyList(now, list) : getCompList(list);
    if (count < 0)
        return;
    std::unique_ptr<VisitorEntryBlock *[]> owner(count > 0 ? list : nullptr);
    if (which == VisitorList::DAILY) {
        sortVisitorList(list, static_cast<Uint>(count), daily_sort_key, daily_sort_order);
        std::fputs("<B>Today's Visitor List:</B>\n", fp);
    } else {
        sortVisitorList(list, static_cast<Uint>(count), full_sort_key, full_sort_order);
        std::fputs("<B>Comprehensive Visitor List:</B>\n", fp);
    }
    std::fputs("<P>\n", fp);
    std::fputs("<UL>\n", fp);
    if (count == 0)
        std::fputs(which == VisitorList::DAILY
                       ? "<LI><B>No Sites Found - Bummer...</B>\n"
                       : "<LI><B>No Sites Found - This Space For Rent!!!</B>\n",
                   fp);
    for (Int i = 0; i < count; ++i)
        writeVisitorEntry(list[i], now, which);
    std::fputs("</UL>\n", fp);
    std::fputs("<HR>\n", fp);
}

// The earliest access_time in a visitor's day list. Logs are read oldest
// line first, so this is normally the list's head; when the listed logs are
// not in date order it is not, and the head would name a later day than
// the visits the page counts.
const TimeStamp &earliestAccess(const VisitorEntryBlock *visitor) {
    const TimeStampBlock *earliest = visitor->time_list;
    for (const TimeStampBlock *node = earliest->next; node != nullptr; node = node->next)
        if (compareTimeStamps(node->access_time, earliest->access_time) < 0)
            earliest = node;
    return earliest->access_time;
}

void writePage() {
    std::fputs("<HTML>\n", fp);
    std::fputs("<HEAD>\n", fp);
    std::fprintf(fp, "<TITLE>%s</TITLE>\n", page_title);
    std::fputs("</HEAD>\n", fp);
    std::fputs("<BODY>\n", fp);
    std::fputs("<HR>\n", fp);
    appendOwnerFile(opening_file);

    if (const VisitorEntryBlock *first = getFirstSiteStatistics();
        first != nullptr && first->time_list) {
        std::fputs("These statistics include all Sites logged since: ", fp);
        writeLongDate(earliestAccess(first));
        std::fputs("<BR>\n", fp);
    }
    TimeStamp now{};
    getCurrentTime(now);
    std::fputs("These statistics last updated on: ", fp);
    writeLongDate(now);
    std::fputs("<P>\n", fp);

    const std::vector<DayFigures> days = dailyFigures(now, prior_report);
    DayFigures today = dayFigures(days, now, 0);
    std::fprintf(fp, "Unique web site visits today: <B>%u</B>\n", today.unique);
    std::fputs("<BR>\n", fp);
    std::fprintf(fp, "Total web site visits today: <B>%u</B>\n", today.total);
    std::fputs("<BR>\n", fp);
    Uint unique = 0;
    Uint total = 0;
    getOverallSiteStatistics(unique, total);
    std::fprintf(fp, "Unique web site visits: <B>%u</B>\n", unique);
    std::fputs("<BR>\n", fp);
    std::fprintf(fp, "Total web site visits: <B>%u</B>\n", total);
    std::fputs("<HR>\n", fp);

    if (prior_report != 0)
        previousVisitorText(now, days);
    if (page_list[0].page_id[0] != '\0')
        webPageText(now);
    if (daily_list_flag != 0)
        visitorListText(now, VisitorList::DAILY);
    if (full_list_flag != 0)
        visitorListText(now, VisitorList::FULL);
    appendOwnerFile(closing_file);

    std::fputs("<ADDRESS>\n", fp);
    std::fputs("This page generated by \n", fp);
    std::fprintf(fp, "<A HREF=\"%s\"><B>Webtally</B></A>\n", HOME_PAGE_URL);
    std::fprintf(fp, "(Version %s)\n", PROGRAM_VERSION);
    std::fputs("</ADDRESS>\n", fp);
    std::fputs("</BODY>\n", fp);
    std::fputs("</HTML>\n", fp);
}

// The permission bits a newly created file would get (0666 less the umask),
// since a temporary file starts out readable by its owner only and the page
// must stay readable by the web server.
mode_t newFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

Int generateHTMLPage() {
    std::string path = std::string(work_dir) + "/" + output_html;
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return -1;
    fchmod(fd, newFileMode());
    fp = fdopen(fd, "w");
    if (fp == nullptr) {
        close(fd);
        unlink(temp.c_str());
        return -1;
    }
    std::setvbuf(fp, nullptr, _IOFBF, 1 << 16);

    writePage();

    bool written = std::fflush(fp) == 0 && std::ferror(fp) == 0;
    written = std::fclose(fp) == 0 && written;
    fp = nullptr;
    if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return -1;
    }
    std::fputs("Done!\n", stdout);
    return 0;
}
