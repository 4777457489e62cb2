// Fuzz target: the database file. The input is written as webtally.db in a
// work directory with one configured log and two tracked pages, and loaded
// as a run loads it, serially and on threads (which must give the same
// code). A file that loads completely is then used the way the rest of a
// run uses it (statistics, sorted lists, the HTML page) and must survive a
// save and a reload unchanged: saving it, loading that and saving again
// gives the same bytes.
//
// Every file lives in a scratch directory named by absolute paths; the
// working directory stays the engine's, whose corpus and artefact paths may
// be relative.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "country.h"
#include "dbfile.h"
#include "fuzz_util.h"
#include "html.h"
#include "ldparms.h"
#include "logtools.h"
#include "pagetool.h"
#include "sitetool.h"
#include "sort.h"
#include "tstamp.h"

namespace {

std::string scratch;    // the scratch directory
std::string database;   // its webtally.db
int engine_dir_fd = -1; // the working directory the engine started in

// As a run with the configuration of the seeds: WWW_LOG_DIRECTORY "." and
// two tracked pages. The seeds name their log "./access.log", so it is
// listed from inside the scratch directory, for that one call.
void configure() {
    initSiteDatabase();
    initLogList();
    initPageList();
    FUZZ_CHECK(chdir(scratch.c_str()) == 0);
    addLogToLogList("access.log", LOGTYPE_WWW);
    FUZZ_CHECK(fchdir(engine_dir_fd) == 0);
    addPageToPageList("/~alice/cv.html", "Curriculum vitae");
    addPageToPageList("/~alice/photos/", "Photos");
}

void useLoadedData() {
    TimeStamp today{};
    getCurrentTime(today);
    Uint unique = 0, total = 0;
    getDailySiteStatistics(today, unique, total);
    getDailySiteStatistics(site_db.last_access, unique, total);
    getOverallSiteStatistics(unique, total);
    (void)getFirstSiteStatistics();
    VisitorEntryBlock **list = nullptr;
    Int n = getCompList(list);
    if (n > 0) {
        for (int key = 0; key <= SORTKEY_LAST; ++key)
            for (int order = 0; order <= SORTORDER_LAST; ++order)
                sortVisitorList(list, static_cast<Uint>(n), static_cast<SortKey>(key),
                                static_cast<SortOrder>(order));
        delete[] list;
    }
    for (const TimeStamp &day : {today, site_db.last_access}) {
        list = nullptr;
        n = getDailyList(day, list);
        if (n > 0)
            delete[] list;
    }
    FUZZ_CHECK(generateHTMLPage() == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    scratch = fuzz::makeScratchDir();
    database = scratch + "/webtally.db";
    engine_dir_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FUZZ_CHECK(engine_dir_fd >= 0);
    const std::string log =
        "h.example.de - - [07/Mar/1997:10:00:00 +0000] \"GET /~alice/ HTTP/1.0\" 200 1\n";
    fuzz::writeFile(scratch + "/access.log", reinterpret_cast<const std::uint8_t *>(log.data()),
                    log.size());
    const std::string countries = "DE Germany\nUS United States\n\n";
    fuzz::writeFile(scratch + "/country.txt",
                    reinterpret_cast<const std::uint8_t *>(countries.data()), countries.size());
    FUZZ_CHECK(scratch.size() < TEXT_SIZE);
    std::strcpy(settings_store.wwwlog_dir, ".");
    std::strcpy(settings_store.work_dir, scratch.c_str());
    std::strcpy(settings_store.html_dir, scratch.c_str());
    std::strcpy(settings_store.user_name, "alice");
    std::strcpy(settings_store.output_html, "stats.html");
    std::strcpy(settings_store.page_title, "Statistics");
    settings_store.prior_report = 40;
    settings_store.country_names_flag = settings_store.daily_list_flag =
        settings_store.full_list_flag = 1;
    std::strcpy(settings_store.country_id, "DE");
    settings_store.daily_sort_key = SORTKEY_DATE;
    settings_store.full_sort_key = SORTKEY_VISITS;
    (void)initCountryCode();
    // The page writer reports on standard output; the engine reports on
    // standard error.
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    close(null_fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::writeFile(database, data, size);
    // Serially, then on threads as a large file is: the same code.
    configure();
    setLoadParallelism(~std::uint64_t{0}, 0);
    Int serial_rc = loadSiteDatabase();
    configure();
    setLoadParallelism(0, 3);
    Int rc = loadSiteDatabase();
    FUZZ_CHECK(rc == serial_rc);
    FUZZ_CHECK(rc <= 0 && rc >= -9);
    if (rc != 0)
        return 0;
    useLoadedData();
    FUZZ_CHECK(saveSiteDatabase() == 0);
    const std::string first = fuzz::readFile(database);
    configure();
    FUZZ_CHECK(loadSiteDatabase() == 0);
    FUZZ_CHECK(saveSiteDatabase() == 0);
    FUZZ_CHECK(fuzz::readFile(database) == first);
    return 0;
}
