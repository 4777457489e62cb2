// Settings: the module-level settings of webtally.h and loadParameters, which
// fills them from webtally.cfg through the keyword-file reader.
//
// Keywords are processed in a fixed order (the order below); in the file they
// may stand anywhere. Required keywords fail the load when absent; optional
// ones first get their default, so every load starts from the defaults. A
// keyword that is present but has no value fails the load either way.
#include "ldparms.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "fileio.h"
#include "logtools.h"
#include "pagetool.h"
#include "parselog.h"
#include "resource.h"

Settings settings_store;

// clang-format off
const Char (&wwwlog_dir)[TEXT_SIZE] = settings_store.wwwlog_dir;
const Char (&work_dir)[TEXT_SIZE] = settings_store.work_dir;
const Char (&html_dir)[TEXT_SIZE] = settings_store.html_dir;
const Char (&user_name)[TEXT_SIZE] = settings_store.user_name;
const Char (&output_html)[TEXT_SIZE] = settings_store.output_html;
const Char (&page_title)[TEXT_SIZE] = settings_store.page_title;
const Char (&opening_file)[TEXT_SIZE] = settings_store.opening_file;
const Char (&closing_file)[TEXT_SIZE] = settings_store.closing_file;
const Char (&country_id)[TEXT_SIZE] = settings_store.country_id;
const Uint &prior_report = settings_store.prior_report;
const Uint &country_names_flag = settings_store.country_names_flag;
const Uint &daily_list_flag = settings_store.daily_list_flag;
const Uint &full_list_flag = settings_store.full_list_flag;
const SortKey &daily_sort_key = settings_store.daily_sort_key;
const SortKey &full_sort_key = settings_store.full_sort_key;
const SortOrder &daily_sort_order = settings_store.daily_sort_order;
const SortOrder &full_sort_order = settings_store.full_sort_order;
const Uint &daily_chart_flag = settings_store.daily_chart_flag;
const Uint &chart_days = settings_store.chart_days;
const Char (&robot_list)[TEXT_SIZE] = settings_store.robot_list;
// clang-format on

namespace {

namespace fs = std::filesystem;

// The home-page test formats "/%7E<user>/ " into a 256-character buffer, so
// a longer name could never be matched whole; it is refused instead.
constexpr std::size_t USER_ID_MAX = 249;

// Why the load being done failed: set by the step that failed.
std::string failure;

// Records why a keyword failed the load; always false.
bool fault(const Char *keyword, const Char *problem) {
    failure = std::string(keyword) + ": " + problem;
    return false;
}

// Result of looking up one optional keyword.
enum class Found { Absent, Value, Failed };

// The first value of keyword into result (TEXT_SIZE bytes); a keyword
// without a value is recorded as the failure.
Found readText(FILE *rfp, const Char *keyword, Char *result) {
    if (!locateKeyword(rfp, keyword))
        return Found::Absent;
    if (getStringParm(rfp, &result, 1) == 1)
        return Found::Value;
    fault(keyword, "has no value");
    return Found::Failed;
}

[[nodiscard]] bool readRequiredText(FILE *rfp, const Char *keyword, Char *result) {
    Found found = readText(rfp, keyword, result);
    if (found == Found::Absent)
        return fault(keyword, "is missing");
    return found == Found::Value;
}

// An optional text: the default first, then the value when the keyword is there.
[[nodiscard]] bool readOptionalText(FILE *rfp, const Char *keyword, Char *result,
                                    const Char *fallback) {
    std::snprintf(result, TEXT_SIZE, "%s", fallback);
    return readText(rfp, keyword, result) != Found::Failed;
}

// An optional flag: 1 only for the exact word "enabled".
[[nodiscard]] bool readFlag(FILE *rfp, const Char *keyword, Uint &flag) {
    flag = 0;
    Char word[TEXT_SIZE];
    Found found = readText(rfp, keyword, word);
    if (found == Found::Value && std::strcmp(word, "enabled") == 0)
        flag = 1;
    return found != Found::Failed;
}

[[nodiscard]] bool readSortKey(FILE *rfp, const Char *keyword, SortKey &key) {
    key = SORTKEY_NONE;
    Char word[TEXT_SIZE];
    Found found = readText(rfp, keyword, word);
    if (found != Found::Value)
        return found != Found::Failed;
    if (std::strcmp(word, "alphanumeric") == 0)
        key = SORTKEY_ALPHANUMERIC;
    else if (std::strcmp(word, "date") == 0)
        key = SORTKEY_DATE;
    else if (std::strcmp(word, "visits") == 0)
        key = SORTKEY_VISITS;
    return true;
}

[[nodiscard]] bool readSortOrder(FILE *rfp, const Char *keyword, SortOrder &order) {
    order = SORTORDER_FORWARD;
    Char word[TEXT_SIZE];
    Found found = readText(rfp, keyword, word);
    if (found == Found::Value && std::strcmp(word, "reverse") == 0)
        order = SORTORDER_REVERSE;
    return found != Found::Failed;
}

// PRIOR_REPORTS: a 16-bit signed integer; a negative count means none.
[[nodiscard]] bool readPriorReports(FILE *rfp) {
    settings_store.prior_report = 0;
    if (!locateKeyword(rfp, "PRIOR_REPORTS"))
        return true;
    Int value = 0;
    if (getIntegerParm(rfp, &value, 1) != 1)
        return fault("PRIOR_REPORTS", "has no value");
    settings_store.prior_report = value > 0 ? static_cast<Uint>(value) : 0;
    return true;
}

// All values of the keyword just located, each in its own TEXT_SIZE buffer.
// The whole list is read, however long it is.
class ValueList {
  public:
    // false when there are no values, no memory, or fewer values than counted.
    [[nodiscard]] bool read(FILE *rfp) {
        count_ = getParmTotal(rfp);
        if (count_ <= 0)
            return false;
        std::size_t n = static_cast<std::size_t>(count_);
        text_.reset(new (std::nothrow) Char[n * TEXT_SIZE]);
        values_.reset(new (std::nothrow) Char *[n]);
        if (!text_ || !values_)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            values_[i] = &text_[i * TEXT_SIZE];
        return getStringParm(rfp, values_.get(), count_) == count_;
    }
    Int count() const { return count_; }
    const Char *operator[](Int i) const { return values_[static_cast<std::size_t>(i)]; }

  private:
    Int count_ = 0;
    std::unique_ptr<Char[]> text_;
    std::unique_ptr<Char *[]> values_;
};

// WWW_LOG_LIST (required): every value is offered to the log list.
[[nodiscard]] bool readLogList(FILE *rfp) {
    if (!locateKeyword(rfp, "WWW_LOG_LIST"))
        return fault("WWW_LOG_LIST", "is missing");
    ValueList logs;
    if (!logs.read(rfp))
        return fault("WWW_LOG_LIST", "has no values, or memory ran out");
    for (Int i = 0; i < logs.count(); ++i)
        addLogToLogList(logs[i], LOGTYPE_WWW);
    return true;
}

// WWW_PAGE_LIST (optional): pairs of page and label. No values tracks no
// page; an odd count gives the last page an empty label.
[[nodiscard]] bool readPageList(FILE *rfp) {
    if (!locateKeyword(rfp, "WWW_PAGE_LIST") || getParmTotal(rfp) == 0)
        return true;
    ValueList pages;
    if (!pages.read(rfp))
        return fault("WWW_PAGE_LIST", "cannot be read, or memory ran out");
    for (Int i = 0; i < pages.count(); i += 2)
        addPageToPageList(pages[i], i + 1 < pages.count() ? pages[i + 1] : "");
    return true;
}

[[nodiscard]] bool readLogType(FILE *rfp) {
    Char type[TEXT_SIZE];
    if (!readRequiredText(rfp, "WWW_LOG_TYPE", type))
        return false;
    return parseSetLogType(type) == 0 || fault("WWW_LOG_TYPE", "names no known log format");
}

[[nodiscard]] bool readUserId(FILE *rfp) {
    Char name[TEXT_SIZE];
    if (!readRequiredText(rfp, "USER_ID", name))
        return false;
    if (std::strlen(name) > USER_ID_MAX)
        return fault("USER_ID", "is longer than 249 characters");
    std::memcpy(settings_store.user_name, name, sizeof name);
    return true;
}

// CHART_DAYS: the days the chart shows, 1 to 366 (a year and its leap day).
[[nodiscard]] bool readChartDays(FILE *rfp) {
    settings_store.chart_days = DEFAULT_CHART_DAYS;
    if (!locateKeyword(rfp, "CHART_DAYS"))
        return true;
    Int value = 0;
    if (getIntegerParm(rfp, &value, 1) != 1)
        return fault("CHART_DAYS", "has no value");
    if (value < 1 || value > static_cast<Int>(MAX_CHART_DAYS))
        return fault("CHART_DAYS", "must be a number of days from 1 to 366");
    settings_store.chart_days = static_cast<Uint>(value);
    return true;
}

bool readAll(FILE *rfp) {
    return readRequiredText(rfp, "WWW_LOG_DIRECTORY", settings_store.wwwlog_dir) &&
           readRequiredText(rfp, "WORK_DIRECTORY", settings_store.work_dir) &&
           readRequiredText(rfp, "HTML_DIRECTORY", settings_store.html_dir) && readLogList(rfp) &&
           readLogType(rfp) && readUserId(rfp) && readPageList(rfp) &&
           readOptionalText(rfp, "PAGE_TITLE", settings_store.page_title, "Page Statistics") &&
           readOptionalText(rfp, "OPENING_FILE", settings_store.opening_file, "") &&
           readPriorReports(rfp) &&
           readFlag(rfp, "COUNTRY_NAMES", settings_store.country_names_flag) &&
           readOptionalText(rfp, "COUNTRY_ID", settings_store.country_id, "") &&
           readFlag(rfp, "DAILY_LIST", settings_store.daily_list_flag) &&
           readSortKey(rfp, "DAILY_SORT_KEY", settings_store.daily_sort_key) &&
           readSortOrder(rfp, "DAILY_SORT_ORDER", settings_store.daily_sort_order) &&
           readFlag(rfp, "FULL_LIST", settings_store.full_list_flag) &&
           readSortKey(rfp, "FULL_SORT_KEY", settings_store.full_sort_key) &&
           readSortOrder(rfp, "FULL_SORT_ORDER", settings_store.full_sort_order) &&
           readOptionalText(rfp, "CLOSING_FILE", settings_store.closing_file, "") &&
           readRequiredText(rfp, "OUTPUT_HTML", settings_store.output_html) &&
           // Searched last, so that a file without them finds every other
           // keyword exactly where it did before they existed.
           readFlag(rfp, "DAILY_CHART", settings_store.daily_chart_flag) && readChartDays(rfp) &&
           readOptionalText(rfp, "ROBOT_LIST", settings_store.robot_list, "");
}

// Whether the paths a and b name the same directory entry: the same last
// name in the same directory (compared by identity when both directories
// exist, so that two spellings of one directory match).
bool isSameEntry(const fs::path &a, const fs::path &b) {
    if (a.filename() != b.filename())
        return false;
    fs::path dir_a = a.has_parent_path() ? a.parent_path() : ".";
    fs::path dir_b = b.has_parent_path() ? b.parent_path() : ".";
    struct stat st_a, st_b;
    if (stat(dir_a.c_str(), &st_a) == 0 && stat(dir_b.c_str(), &st_b) == 0)
        return st_a.st_dev == st_b.st_dev && st_a.st_ino == st_b.st_ino;
    return dir_a.lexically_normal() == dir_b.lexically_normal();
}

// Whether the page, in the work directory and in the HTML directory, stays
// clear of every file the run keeps or reads: writing it would replace that
// file. false with the clash recorded.
bool isSafeOutputName(const Char *config) {
    // Joined as the run joins them, so that an absolute name stays below
    // its directory as it does when the file is opened.
    auto in = [](const Char *dir, const Char *name) {
        std::string path;
        (void)joinPath(dir, name, path); // an over-long one is compared all the same
        return fs::path(path);
    };
    const struct {
        fs::path path;
        const char *what;
    } kept[] = {
        {in(settings_store.work_dir, DATABASE_FILE_NAME), "the site database"},
        {in(settings_store.work_dir, LOCK_FILE_NAME), "the lock file"},
        {in(settings_store.work_dir, STATE_FILE_NAME), "the state file"},
        {in(settings_store.work_dir, REUSE_FILE_NAME), "the page's reuse record"},
        {in(settings_store.work_dir, COUNTRY_FILE_NAME), "the country table"},
        {in(settings_store.work_dir, ROBOTS_FILE_NAME), "the robots' counts"},
        {config, "the configuration file"},
    };
    const fs::path pages[] = {in(settings_store.work_dir, settings_store.output_html),
                              in(settings_store.html_dir, settings_store.output_html)};
    auto clash = [](const fs::path &page, const fs::path &file, const std::string &what) {
        failure = "OUTPUT_HTML: \"" + std::string(settings_store.output_html) +
                  "\" would write the page " + page.string() + " over " + what + " " +
                  file.string();
        return false;
    };
    for (const fs::path &page : pages) {
        for (const auto &file : kept)
            if (isSameEntry(page.lexically_normal(), file.path.lexically_normal()))
                return clash(page, file.path, file.what);
        for (const Char *owner :
             {settings_store.opening_file, settings_store.closing_file, settings_store.robot_list})
            if (owner[0] != '\0' &&
                isSameEntry(page.lexically_normal(),
                            in(settings_store.work_dir, owner).lexically_normal()))
                return clash(page, in(settings_store.work_dir, owner), "the owner's file");
        for (const LogEntryBlock &log : log_list)
            if (log.logname[0] != '\0' &&
                isSameEntry(page.lexically_normal(), fs::path(log.logname).lexically_normal()))
                return clash(page, log.logname, "the log");
    }
    return true;
}

} // namespace

Int loadParameters(const Char *filename, std::string &why) {
    failure = "the settings are incomplete";
    std::string open_why;
    int fd = openRegularFile(filename, {true, false}, open_why);
    FileHolder file(fd >= 0 ? fdopen(fd, "r") : nullptr);
    if (!file) {
        why = fd >= 0 ? std::strerror(errno) : open_why;
        if (fd >= 0)
            close(fd);
        return -1;
    }
    resetKeywordReader();
    if (!readAll(file.get()) || !isSafeOutputName(filename)) {
        why = failure;
        return -1;
    }
    return 0;
}

Int loadParameters(const Char *filename) {
    std::string why;
    return loadParameters(filename, why);
}
