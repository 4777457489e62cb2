// pagebench: times the page step alone over an existing store.
//
//   pagebench CONFIG
//
// Loads the configuration, the country table and the database of its work
// directory as a run does, then, for each sort key and order, sorts the
// comprehensive list alone (on the run's threads, as the page does) and
// writes the whole page with both visitor lists sorted by that key.
// Prints one line per key and order:
//   key order visitors sort_seconds page_seconds page_bytes
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "country.h"
#include "dbfile.h"
#include "html.h"
#include "ldparms.h"
#include "logtools.h"
#include "pagetool.h"
#include "sitetool.h"
#include "sort.h"
#include "threads.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: pagebench CONFIG\n", stderr);
        return 2;
    }
    initSiteDatabase();
    initLogList();
    initPageList();
    if (loadParameters(argv[1]) != 0) {
        std::fprintf(stderr, "pagebench: cannot load %s\n", argv[1]);
        return 1;
    }
    (void)initCountryCode();
    if (loadSiteDatabase() < 0) {
        std::fputs("pagebench: cannot load the database\n", stderr);
        return 1;
    }
    // The page goes beside the real one so the run's page stays as it was.
    std::snprintf(settings_store.output_html, sizeof output_html, "%s", "pagebench.html");
    settings_store.daily_list_flag = settings_store.full_list_flag = 1;

    struct Key {
        const char *name;
        SortKey key;
    };
    const Key keys[] = {{"none", SORTKEY_NONE},
                        {"alphanumeric", SORTKEY_ALPHANUMERIC},
                        {"date", SORTKEY_DATE},
                        {"visits", SORTKEY_VISITS}};
    for (const Key &k : keys) {
        for (SortOrder order : {SORTORDER_FORWARD, SORTORDER_REVERSE}) {
            VisitorEntryBlock **list = nullptr;
            Int count = getCompList(list);
            auto start = std::chrono::steady_clock::now();
            if (count > 0)
                sortVisitorList(list, static_cast<Uint>(count), k.key, order, runThreads());
            double sort_seconds = secondsSince(start);
            if (count > 0)
                delete[] list;

            settings_store.daily_sort_key = settings_store.full_sort_key = k.key;
            settings_store.daily_sort_order = settings_store.full_sort_order = order;
            // The page writer's "Done!" is not part of the table.
            std::fflush(stdout);
            int saved = dup(STDOUT_FILENO);
            int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, STDOUT_FILENO);
            start = std::chrono::steady_clock::now();
            Int result = generateHTMLPage();
            double page_seconds = secondsSince(start);
            std::fflush(stdout);
            dup2(saved, STDOUT_FILENO);
            close(null_fd);
            close(saved);
            if (result != 0) {
                std::fputs("pagebench: cannot write the page\n", stderr);
                return 1;
            }
            std::error_code ec;
            auto bytes = std::filesystem::file_size(std::string(work_dir) + "/" + output_html, ec);
            std::printf("%s %s %d %.4f %.4f %llu\n", k.name,
                        order == SORTORDER_FORWARD ? "forward" : "reverse", count, sort_seconds,
                        page_seconds, static_cast<unsigned long long>(ec ? 0 : bytes));
        }
    }
    std::remove((std::string(work_dir) + "/" + output_html).c_str());
    return 0;
}
