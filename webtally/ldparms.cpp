// Settings: the module-level settings of webtally.h and loadParameters, which
// fills them from webtally.cfg through the keyword-file reader.
//
// Keywords are processed in a fixed order (the order below); in the file they
// may stand anywhere. Required keywords fail the load when absent; optional
// ones first get their default, so every load starts from the defaults. A
// keyword that is present but has no value fails the load either way.
#include "ldparms.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "logtools.h"
#include "pagetool.h"
#include "parselog.h"
#include "resource.h"

Char wwwlog_dir[TEXT_SIZE];
Char work_dir[TEXT_SIZE];
Char html_dir[TEXT_SIZE];
Char user_name[TEXT_SIZE];
Char output_html[TEXT_SIZE];
Char page_title[TEXT_SIZE] = "Page Statistics";
Char opening_file[TEXT_SIZE];
Char closing_file[TEXT_SIZE];
Char country_id[TEXT_SIZE];
Uint prior_report;
Uint country_names_flag;
Uint daily_list_flag;
Uint full_list_flag;
SortKey daily_sort_key = SORTKEY_NONE;
SortKey full_sort_key = SORTKEY_NONE;
SortOrder daily_sort_order = SORTORDER_FORWARD;
SortOrder full_sort_order = SORTORDER_FORWARD;

namespace {

// The home-page test formats "/%7E<user>/ " into a 256-character buffer, so
// a longer name could never be matched whole; it is refused instead.
constexpr std::size_t USER_ID_MAX = 249;

struct FileCloser {
    void operator()(FILE *fp) const { std::fclose(fp); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Result of looking up one optional keyword.
enum class Found { Absent, Value, Failed };

// The first value of keyword into result (TEXT_SIZE bytes).
Found readText(FILE *rfp, const Char *keyword, Char *result) {
    if (!locateKeyword(rfp, keyword))
        return Found::Absent;
    return getStringParm(rfp, &result, 1) == 1 ? Found::Value : Found::Failed;
}

[[nodiscard]] bool readRequiredText(FILE *rfp, const Char *keyword, Char *result) {
    return readText(rfp, keyword, result) == Found::Value;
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
    prior_report = 0;
    if (!locateKeyword(rfp, "PRIOR_REPORTS"))
        return true;
    Int value = 0;
    if (getIntegerParm(rfp, &value, 1) != 1)
        return false;
    prior_report = value > 0 ? static_cast<Uint>(value) : 0;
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
        return false;
    ValueList logs;
    if (!logs.read(rfp))
        return false;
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
        return false;
    for (Int i = 0; i < pages.count(); i += 2)
        addPageToPageList(pages[i], i + 1 < pages.count() ? pages[i + 1] : "");
    return true;
}

[[nodiscard]] bool readLogType(FILE *rfp) {
    Char type[TEXT_SIZE];
    return readRequiredText(rfp, "WWW_LOG_TYPE", type) && parseSetLogType(type) == 0;
}

[[nodiscard]] bool readUserId(FILE *rfp) {
    Char name[TEXT_SIZE];
    if (!readRequiredText(rfp, "USER_ID", name) || std::strlen(name) > USER_ID_MAX)
        return false;
    std::memcpy(user_name, name, sizeof name);
    return true;
}

bool readAll(FILE *rfp) {
    return readRequiredText(rfp, "WWW_LOG_DIRECTORY", wwwlog_dir) &&
           readRequiredText(rfp, "WORK_DIRECTORY", work_dir) &&
           readRequiredText(rfp, "HTML_DIRECTORY", html_dir) && readLogList(rfp) &&
           readLogType(rfp) && readUserId(rfp) && readPageList(rfp) &&
           readOptionalText(rfp, "PAGE_TITLE", page_title, "Page Statistics") &&
           readOptionalText(rfp, "OPENING_FILE", opening_file, "") && readPriorReports(rfp) &&
           readFlag(rfp, "COUNTRY_NAMES", country_names_flag) &&
           readOptionalText(rfp, "COUNTRY_ID", country_id, "") &&
           readFlag(rfp, "DAILY_LIST", daily_list_flag) &&
           readSortKey(rfp, "DAILY_SORT_KEY", daily_sort_key) &&
           readSortOrder(rfp, "DAILY_SORT_ORDER", daily_sort_order) &&
           readFlag(rfp, "FULL_LIST", full_list_flag) &&
           readSortKey(rfp, "FULL_SORT_KEY", full_sort_key) &&
           readSortOrder(rfp, "FULL_SORT_ORDER", full_sort_order) &&
           readOptionalText(rfp, "CLOSING_FILE", closing_file, "") &&
           readRequiredText(rfp, "OUTPUT_HTML", output_html);
}

} // namespace

Int loadParameters(const Char *filename) {
    File file(std::fopen(filename, "r"));
    if (!file)
        return -1;
    resetKeywordReader();
    return readAll(file.get()) ? 0 : -1;
}
