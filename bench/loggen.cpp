// loggen: writes a synthetic web server access log for the example site and
// the benchmark. The output depends only on the options: the same options
// give the same bytes on every machine (own random generator, own calendar,
// no locale, no time zone).
//
// The log covers --days days from --start, one line after the other in time
// order. Each line is one of:
//   - a request of the user's home page, "/~user/ " or "/%7Euser/ ";
//   - a request of one of the first --pages tracked pages (see pageIds);
//   - a near miss that a counter must not take for either: a file inside the
//     home directory, "/%7euser/" with a small e, another letter case,
//     another user, no closing slash, a request without a protocol;
//   - other traffic of the site.
// Visitors of counted requests are spread so that each of the --visitors
// sites makes at least one counted request when the log has enough lines.
//
// With --page-list it writes instead the WWW_PAGE_LIST lines of the first
// --pages tracked pages for --user, each labelled with its path below the
// home page: the one list of them the benchmarks configure.
//
// Formats: "common" (Common Log Format), "combined" (with referrer and user
// agent; a good share of these lines are longer than 255 characters),
// "mixed" (both, line by line), and "gn" (site, colon, a date of weekday,
// month, day, time and year, then the request).
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The sixteen tracked pages of the benchmark configuration, in its order;
// the example site tracks the first few. "%s" stands for the user name.
const char *const kPageIds[16] = {
    "/~%s/cv.html",         "/~%s/photos/",           "/~%s/links.html",   "/~%s/papers/",
    "/~%s/blog/index.html", "/~%s/recipes.html",      "/~%s/contact.html", "/~%s/music/",
    "/~%s/projects/",       "/~%s/travel/japan.html", "/~%s/garden.html",  "/~%s/books.html",
    "/~%s/code/webtally/",  "/~%s/faq.html",          "/~%s/talks/",       "/~%s/family/tree.html",
};

const char *const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const kWeekdays[7] = {"Thu", "Fri", "Sat", "Sun",
                                  "Mon", "Tue", "Wed"}; // 1970-01-01 was a Thursday

const char *const kWords[] = {"gate", "ppp", "dialup", "www", "proxy", "cache",
                              "mail", "lab", "ws",     "pc",  "node",  "host",
                              "cs",   "ee",  "phys",   "lib", "dorm",  "office"};
const char *const kDomains[] = {"example", "uni-test", "netco",  "isp-one",   "acme",
                                "globex",  "initech",  "campus", "metro-net", "fastlink"};
const char *const kTlds[] = {"com", "com", "com", "net", "org", "edu", "edu", "de",
                             "uk",  "fr",  "jp",  "nz",  "au",  "ca",  "nl",  "se",
                             "it",  "br",  "ch",  "fi",  "gov", "mil", "x"};
const char *const kOtherPaths[] = {
    "/",           "/index.html",        "/images/logo.gif",           "/images/bg.jpg",
    "/~bob/",      "/~carol/index.html", "/cgi-bin/counter?page=home", "/docs/manual/install.html",
    "/robots.txt", "/favicon.ico",       "/news/1997/03/release.html", "/software/tools-2.4.tar.gz",
};
const char *const kAgents[] = {
    "Mozilla/4.0 (compatible; MSIE 4.01; Windows 95)",
    "Mozilla/3.01Gold (X11; I; Linux 2.0.30 i586)",
    "Lynx/2.7.1 libwww-FM/2.14",
    "Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0 "
    "(compatible; measuring the length of very long user agent strings that some crawlers send)",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36 Edg/120.0.2210.91",
    "Googlebot/2.1 (+http://www.google.example/bot.html)",
};

// splitmix64: small, fast and the same everywhere.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
};

std::uint64_t mix(std::uint64_t x) {
    Random r{x};
    return r.next();
}

struct Options {
    std::string format = "combined";
    std::uint64_t lines = 3000;
    std::uint64_t bytes = 0; // when set, write lines until the log reaches this size
    std::uint32_t visitors = 100;
    std::uint32_t days = 7;
    std::uint32_t pages = 4;
    std::string user = "alice";
    int start_year = 2026, start_month = 12, start_day = 24;
    std::uint64_t seed = 1;
    bool page_list = false; // --page-list: the pages' configuration lines instead of a log
};

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
std::int64_t daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

struct Civil {
    int year, month, day, hour, minute, second, weekday;
};

Civil civilFromSeconds(std::int64_t t) {
    std::int64_t z = t / 86400;
    std::int64_t secs = t % 86400;
    Civil c{};
    c.weekday = static_cast<int>(z % 7);
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    c.year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (c.month <= 2));
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>(secs / 60 % 60);
    c.second = static_cast<int>(secs % 60);
    return c;
}

// The site name of visitor i: unique per i, a fixed mix of host names under
// many top-level domains and numeric addresses, some in capitals.
std::string siteName(std::uint32_t i, std::uint64_t seed) {
    std::uint64_t h = mix(i ^ (seed << 32));
    char buf[96];
    if (h % 10 < 3) {
        std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", 11 + (i >> 16) % 200, (i >> 8) & 255, i & 255,
                      static_cast<unsigned>(1 + (h >> 8) % 254));
    } else {
        const char *word = kWords[(h >> 8) % (sizeof kWords / sizeof *kWords)];
        const char *domain = kDomains[(h >> 16) % (sizeof kDomains / sizeof *kDomains)];
        const char *tld = kTlds[(h >> 24) % (sizeof kTlds / sizeof *kTlds)];
        std::snprintf(buf, sizeof buf, "%s%u.%s.%s", word, i, domain, tld);
        if ((h >> 40) % 20 == 0) // a few sites log their name in capitals
            for (char *p = buf; *p; ++p)
                if (*p >= 'a' && *p <= 'z')
                    *p = static_cast<char>(*p - 'a' + 'A');
    }
    return buf;
}

std::string pageId(std::uint32_t index, const std::string &user) {
    char buf[160];
    std::snprintf(buf, sizeof buf, kPageIds[index], user.c_str());
    return buf;
}

// A request path that looks like the home page or a page but must not be
// counted as either.
std::string nearMiss(Random &rng, const std::string &user) {
    std::string upper = user;
    if (!upper.empty())
        upper[0] =
            static_cast<char>(upper[0] >= 'a' && upper[0] <= 'z' ? upper[0] - 'a' + 'A' : upper[0]);
    switch (rng.below(6)) {
    case 0:
        return "/~" + user + "/index.html";
    case 1:
        return "/%7e" + user + "/";
    case 2:
        return "/~" + upper + "/";
    case 3:
        return "/~" + user + "x/";
    case 4:
        return "/~" + user;
    default:
        return "/%7E" + user + "/notes.txt";
    }
}

std::uint32_t stride_for(std::uint32_t visitors) {
    std::uint32_t stride = 7919; // a prime, so the walk meets every visitor
    while (visitors % stride == 0)
        stride += 2;
    return stride;
}

// Makes the lines one after the other; copyable, so a trial run on a copy
// leaves the real sequence untouched.
struct Generator {
    const Options &o;
    Random rng;
    const std::vector<std::string> &pages;
    std::uint32_t stride;
    std::uint64_t walk = 0; // counted requests so far

    // Writes the next line, for time t (seconds since 1970), into line with
    // its LF; returns its length.
    std::size_t makeLine(std::int64_t t, char *line, std::size_t size) {
        const Civil c = civilFromSeconds(t);
        std::string path;
        bool counted = true;
        std::uint32_t kind = rng.below(100);
        if (kind < 8)
            path = rng.below(4) == 0 ? "/%7E" + o.user + "/" : "/~" + o.user + "/";
        else if (kind < 16 && !pages.empty())
            path = pages[rng.below(static_cast<std::uint32_t>(pages.size()))];
        else {
            counted = false;
            path = kind < 19 ? nearMiss(rng, o.user)
                             : kOtherPaths[rng.below(sizeof kOtherPaths / sizeof *kOtherPaths)];
        }

        // Counted requests alternate between a walk over all visitors (so
        // each one appears) and a draw that favours a few frequent visitors.
        std::uint32_t visitor;
        if (counted && walk++ % 2 == 0) {
            visitor = static_cast<std::uint32_t>((walk / 2 * stride) % o.visitors);
        } else {
            double u = rng.unit();
            visitor = static_cast<std::uint32_t>(static_cast<double>(o.visitors) * u * u * u);
        }
        const std::string site = siteName(visitor, o.seed);
        const unsigned status = path.find("robots") != std::string::npos ? 404u : 200u;
        const unsigned bytes = 200 + rng.below(40000);
        const bool long_form = o.format == "combined" || (o.format == "mixed" && rng.below(2) == 0);
        // A few requests without a protocol (old clients): the path is then
        // followed by the closing quote, not by a blank.
        const char *protocol = rng.below(50) == 0 ? "" : " HTTP/1.0";
        const char *month = kMonths[c.month - 1];

        int len;
        if (o.format == "gn") {
            len = std::snprintf(line, size, "%s: %s %s %2d %02d:%02d:%02d %04d GET %s%s %u %u\n",
                                site.c_str(), kWeekdays[c.weekday], month, c.day, c.hour, c.minute,
                                c.second, c.year, path.c_str(), protocol, status, bytes);
        } else if (!long_form) {
            len = std::snprintf(line, size,
                                "%s - - [%02d/%s/%04d:%02d:%02d:%02d +0000] \"GET %s%s\" %u %u\n",
                                site.c_str(), c.day, month, c.year, c.hour, c.minute, c.second,
                                path.c_str(), protocol, status, bytes);
        } else {
            char referrer[256];
            if (rng.below(3) == 0)
                std::snprintf(referrer, sizeof referrer,
                              "http://search.example.com/results?query=%s+home+page&lang=en&page=%u"
                              "&session=%016" PRIx64 "&source=toolbar",
                              o.user.c_str(), 1 + rng.below(9), rng.next());
            else
                std::snprintf(referrer, sizeof referrer, "%s",
                              rng.below(2) ? "-" : "http://www.example.com/links.html");
            const char *agent = kAgents[rng.below(sizeof kAgents / sizeof *kAgents)];
            len = std::snprintf(
                line, size,
                "%s - - [%02d/%s/%04d:%02d:%02d:%02d +0000] \"GET %s%s\" %u %u \"%s\" \"%s\"\n",
                site.c_str(), c.day, month, c.year, c.hour, c.minute, c.second, path.c_str(),
                protocol, status, bytes, referrer, agent);
        }
        if (len < 0 ||
            static_cast<std::size_t>(len) >= size) { // cannot happen with the names above
            std::fputs("loggen: line too long\n", stderr);
            std::exit(1);
        }
        return static_cast<std::size_t>(len);
    }
};

void usage() {
    std::fputs("usage: loggen [--format common|combined|mixed|gn] [--lines N | --bytes N]\n"
               "              [--visitors N] [--days N] [--pages N (0-16)] [--user NAME]\n"
               "              [--start YYYY-MM-DD] [--seed N] [--page-list]\n"
               "Writes a deterministic synthetic access log to standard output, or with\n"
               "--page-list the WWW_PAGE_LIST lines of its tracked pages.\n",
               stderr);
}

bool parseOptions(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--page-list") {
            o.page_list = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const char *value = argv[++i];
        char *end = nullptr;
        auto number = [&]() { return std::strtoull(value, &end, 10); };
        if (arg == "--format")
            o.format = value;
        else if (arg == "--lines")
            o.lines = number();
        else if (arg == "--bytes")
            o.bytes = number();
        else if (arg == "--visitors")
            o.visitors = static_cast<std::uint32_t>(number());
        else if (arg == "--days")
            o.days = static_cast<std::uint32_t>(number());
        else if (arg == "--pages")
            o.pages = static_cast<std::uint32_t>(number());
        else if (arg == "--user")
            o.user = value;
        else if (arg == "--seed")
            o.seed = number();
        else if (arg == "--start") {
            if (std::sscanf(value, "%d-%d-%d", &o.start_year, &o.start_month, &o.start_day) != 3)
                return false;
            continue;
        } else
            return false;
        if (end != nullptr && *end != '\0')
            return false;
    }
    if (o.format != "common" && o.format != "combined" && o.format != "mixed" && o.format != "gn")
        return false;
    return o.visitors > 0 && o.days > 0 && o.pages <= 16 && !o.user.empty() && o.start_month >= 1 &&
           o.start_month <= 12 && o.start_day >= 1 && o.start_day <= 31;
}

} // namespace

int main(int argc, char **argv) {
    Options o;
    if (!parseOptions(argc, argv, o)) {
        usage();
        return 2;
    }
    if (o.page_list) {
        const std::string home = "/~" + o.user + "/";
        for (std::uint32_t p = 0; p < o.pages; ++p) {
            const std::string id = pageId(p, o.user);
            std::printf("    %s \"%s\"\n", id.c_str(), id.c_str() + home.size());
        }
        return 0;
    }
    static char outbuf[1 << 20];
    std::setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);

    Random rng{o.seed};
    std::vector<std::string> pages;
    for (std::uint32_t p = 0; p < o.pages; ++p)
        pages.push_back(pageId(p, o.user));

    Generator gen{o, rng, pages, stride_for(o.visitors)};

    // With --bytes the number of lines is not known in advance: measure the
    // average line on a trial run of a copy, so that the dates still cover
    // every day evenly.
    std::uint64_t planned = o.lines;
    if (o.bytes) {
        Generator trial = gen;
        const std::int64_t t0 = daysFromCivil(2000, 1, 1) * 86400;
        std::uint64_t sample_bytes = 0;
        char line[1024];
        const int sample = 20000;
        for (int i = 0; i < sample; ++i)
            sample_bytes += trial.makeLine(t0, line, sizeof line);
        planned = o.bytes * sample / (sample_bytes ? sample_bytes : 1) + 1;
    }
    const std::int64_t start = daysFromCivil(o.start_year, o.start_month, o.start_day) * 86400;
    const double step =
        static_cast<double>(o.days) * 86400.0 / static_cast<double>(planned ? planned : 1);
    const std::int64_t last_second = start + static_cast<std::int64_t>(o.days) * 86400 - 1;

    std::uint64_t written = 0;
    char line[1024];
    for (std::uint64_t n = 0; o.bytes ? written < o.bytes : n < o.lines; ++n) {
        std::int64_t t = start + static_cast<std::int64_t>(static_cast<double>(n) * step);
        if (t > last_second)
            t = last_second;
        std::size_t len = gen.makeLine(t, line, sizeof line);
        std::fwrite(line, 1, len, stdout);
        written += len;
    }
    if (std::fflush(stdout) != 0) {
        std::perror("loggen");
        return 1;
    }
    return 0;
}
