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

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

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
const Char *monthName(Ushort month) { return (month >= 1 && month <= 12) ? month_list[month] : "???"; }

// Writes "<B>Mon d, yyyy - hh:mm:ss</B>\n" for the stamp.
void writeLongDate(const TimeStamp &t) {
    std::fprintf(fp, "<B>%s %u, %u - %02u:%02u:%02u</B>\n", monthName(t.month), t.day, t.year, t.hour,
                 t.minute, t.second);
}

// Writes a site name with the five characters that HTML gives a meaning
// replaced by their entities.
void writeEscaped(const Char *text) {
    for (const Char *p = text; *p != '\0'; ++p) {
        switch (*p) {
        case '&': std::fputs("&amp;", fp); break;
        case '<': std::fputs("&lt;", fp); break;
        case '>': std::fputs("&gt;", fp); break;
        case '"': std::fputs("&quot;", fp); break;
        case '\'': std::fputs("&#39;", fp); break;
        default: std::putc(*p, fp); break;
        }
    }
}

// Copies the text file at path into the page line by line, each line with
// its line end (LF, or CR LF) replaced by one LF; a last line without a line
// end gets one. Lines are copied whole whatever their length. 0, or -1 when
// the file cannot be opened (nothing is written then).
Int appendText(const std::string &path) {
    FileHolder in(std::fopen(path.c_str(), "rb"));
    if (!in)
        return -1;
    std::string line;
    int c;
    bool pending = false; // a line has been started and not yet ended
    while ((c = std::getc(in.get())) != EOF) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::fputs(line.c_str(), fp);
            std::putc('\n', fp);
            line.clear();
            pending = false;
            continue;
        }
        line.push_back(static_cast<char>(c));
        pending = true;
    }
    if (pending) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::fputs(line.c_str(), fp);
        std::putc('\n', fp);
    }
    return 0;
}

// Copies the owner's file name (in the work directory) in, when one is set;
// a file that is missing or cannot be read is passed over.
void appendOwnerFile(const Char *name) {
    if (name[0] == '\0')
        return;
    (void)appendText(std::string(work_dir) + "/" + name);
}

void previousVisitorText(const TimeStamp &now) {
    std::fputs("<B>Previous Day's Totals:</B>\n", fp);
    std::fputs("<P>\n", fp);
    TimeStamp day = now;
    for (Uint i = 0; i < prior_report; ++i) {
        decrementDate(day);
        Uint unique = 0;
        Uint total = 0;
        getDailySiteStatistics(day, unique, total);
        std::fprintf(fp, "Unique Web Site visits on %s %u: <B>%u</B> (%u Total)\n", monthName(day.month),
                     day.day, unique, total);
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
        std::fprintf(fp, "<LI>%s: <B>%u</B> Visits Today (%u Total)\n", page_list[slot].page_label, current,
                     total);
    }
    std::fputs("</UL>\n", fp);
    std::fputs("<HR>\n", fp);
}

enum class VisitorList { DAILY, FULL };

// "<LI><B>site" and, when country names are on, " (Country)" unless the
// site belongs to the home country.
void writeVisitorName(const VisitorEntryBlock *visitor) {
    std::fputs("<LI><B>", fp);
    writeEscaped(visitor->site_id);
    if (country_names_flag == 0)
        return;
    const CountryCodeEntry *country = getCountryCode(visitor->site_id);
    if (country != nullptr && std::strcmp(country->code, country_id) != 0)
        std::fprintf(fp, " (%s)", country->label);
}

// The rest of a line of today's list: D visits today, T on all days.
void writeDailyFigures(Uint d, Uint t) {
    if (d == 1 && t == 1)
        std::fputs("</B>\n", fp);
    else if (t == 1)
        std::fprintf(fp, ":</B> %u Visits Today\n", d);
    else if (d == 1)
        std::fprintf(fp, ":</B> 1 Visit Today (%u Total)\n", t);
    else
        std::fprintf(fp, ":</B> %u Visits Today (%u Total)\n", d, t);
}

// The rest of a line of the comprehensive list.
void writeFullFigures(Uint d, Uint t, const TimeStamp &first_visit, const TimeStamp &last_visit) {
    if (d == 0 && t == 1)
        std::fprintf(fp, ":</B> First Visit %s %u\n", monthName(first_visit.month), first_visit.day);
    else if (d == 0 && t > 1)
        std::fprintf(fp, ":</B> Visit #%u occurred %s %u\n", t, monthName(last_visit.month), last_visit.day);
    else if (d == 1 && t == 1)
        std::fputs(":</B> First Visit Today\n", fp);
    else if (d == 1 && t > 1)
        std::fprintf(fp, ":</B> 1 Visit Today (%u Total)\n", t);
    else if (d > 1 && t == 1)
        std::fprintf(fp, ":</B> %u Visits Today\n", d);
    else
        std::fprintf(fp, ":</B> %u Visits Today (%u Total)\n", d, t);
}

void writeVisitorEntry(const VisitorEntryBlock *visitor, const TimeStamp &now, VisitorList which) {
    writeVisitorName(visitor);
    Uint unique = 0;
    Uint total = 0;
    Uint daily_total = 0;
    TimeStamp first_visit{};
    TimeStamp last_visit{};
    getSiteStatistics(visitor, &now, unique, total, first_visit, last_visit, &daily_total);
    if (which == VisitorList::DAILY)
        writeDailyFigures(daily_total, total);
    else
        writeFullFigures(daily_total, total, first_visit, last_visit);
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
        std::fputs(which == VisitorList::DAILY ? "<LI><B>No Sites Found - Bummer...</B>\n"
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

    if (const VisitorEntryBlock *first = getFirstSiteStatistics(); first != nullptr && first->time_list) {
        std::fputs("These statistics include all Sites logged since: ", fp);
        writeLongDate(earliestAccess(first));
        std::fputs("<BR>\n", fp);
    }
    TimeStamp now{};
    getCurrentTime(now);
    std::fputs("These statistics last updated on: ", fp);
    writeLongDate(now);
    std::fputs("<P>\n", fp);

    Uint unique = 0;
    Uint total = 0;
    getDailySiteStatistics(now, unique, total);
    std::fprintf(fp, "Unique web site visits today: <B>%u</B>\n", unique);
    std::fputs("<BR>\n", fp);
    std::fprintf(fp, "Total web site visits today: <B>%u</B>\n", total);
    std::fputs("<BR>\n", fp);
    getOverallSiteStatistics(unique, total);
    std::fprintf(fp, "Unique web site visits: <B>%u</B>\n", unique);
    std::fputs("<BR>\n", fp);
    std::fprintf(fp, "Total web site visits: <B>%u</B>\n", total);
    std::fputs("<HR>\n", fp);

    if (prior_report != 0)
        previousVisitorText(now);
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
