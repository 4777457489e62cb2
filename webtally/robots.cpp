// Robots counted apart: the robot list, its matcher, and the robots' counts.
//
// The list is plain text, one pattern a line. Matching runs only on the
// lines that would count, in the scan's threads, so it must be cheap and
// lock-free: every four-byte window of the line is hashed into a filter of
// 2^16 bits that holds the first four bytes of every pattern; only a window
// that passes is compared with the patterns of its hash. Patterns of fewer
// than four bytes are searched for on their own.
//
// The counts file work_dir/webtally.robots is text:
//   webtally robot requests 1
//   total <requests since the first run with a list>
//   latest <yyyy-mm-dd hh:mm:ss>             (the latest request counted)
//   <yyyy-mm-dd> <requests of that day>      (one line per day, oldest first)
// and is replaced through a temporary file in the save step, after the
// database and the state file. The database format is not touched.
// A request counts only when it is later than the latest one counted
// before, as visits count only after the database's last access, so that
// lines read again (a log whose position had to be given up) count once.
#include "robots.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "fdio.h"
#include "fileio.h"
#include "ldparms.h"
#include "tempfile.h"
#include "tstamp.h"

namespace {

constexpr const Char *COUNTS_FORMAT = "webtally robot requests 1";
constexpr std::size_t COUNTS_LIMIT = std::size_t{1} << 20; // far beyond 366 day lines
constexpr std::size_t FILTER_BITS = std::size_t{1} << 16;  // 8 KiB: stays in the nearest cache

std::uint32_t head(const Char *p) {
    std::uint32_t key;
    std::memcpy(&key, p, sizeof key);
    return key;
}

std::uint32_t bucketOf(std::uint32_t key) { return (key * 0x9E3779B1u) >> 16; }

// The run's state: the matcher when a list is in use, the counts loaded
// and those of this run.
struct Robots {
    bool in_use = false;
    RobotMatcher matcher;
    std::uint64_t stored_total = 0;
    TimeStamp stored_latest{1990, 1, 1, 0, 0, 0};       // requests up to it are counted
    std::map<std::uint64_t, std::uint64_t> stored_days; // day key -> requests
    RobotDays run;                                      // this run's requests
    std::uint64_t run_total = 0;
} robots;

std::string countsPath() {
    std::string path;
    (void)joinPath(work_dir, ROBOTS_FILE_NAME, path); // as long as the database's
    return path;
}

// The counts file's text into the stored counts; false when it is damaged
// (the counts are then left empty).
bool decodeCounts(const std::string &text) {
    std::size_t at = 0;
    auto line = [&](std::string &out) {
        std::size_t lf = text.find('\n', at);
        if (lf == std::string::npos)
            return false;
        out.assign(text, at, lf - at);
        at = lf + 1;
        return true;
    };
    std::string format, total, latest, day;
    unsigned long long value = 0;
    unsigned t[6] = {};
    char tail = 0;
    if (!line(format) || format != COUNTS_FORMAT || !line(total) ||
        std::sscanf(total.c_str(), "total %llu%c", &value, &tail) != 1 || !line(latest) ||
        std::sscanf(latest.c_str(), "latest %4u-%2u-%2u %2u:%2u:%2u%c", &t[0], &t[1], &t[2], &t[3],
                    &t[4], &t[5], &tail) != 6)
        return false;
    robots.stored_total = value;
    robots.stored_latest =
        TimeStamp{static_cast<Ushort>(t[0]), static_cast<Ushort>(t[1]), static_cast<Ushort>(t[2]),
                  static_cast<Ushort>(t[3]), static_cast<Ushort>(t[4]), static_cast<Ushort>(t[5])};
    while (at < text.size()) {
        unsigned y = 0, m = 0, d = 0;
        if (!line(day) ||
            std::sscanf(day.c_str(), "%4u-%2u-%2u %llu%c", &y, &m, &d, &value, &tail) != 4 ||
            m < 1 || m > 12 || d < 1 || d > 31 || y > 9999) {
            robots.stored_total = 0;
            robots.stored_latest = Robots{}.stored_latest;
            robots.stored_days.clear();
            return false;
        }
        TimeStamp date{
            static_cast<Ushort>(y), static_cast<Ushort>(m), static_cast<Ushort>(d), 0, 0, 0};
        robots.stored_days[dateKey(date)] += value;
    }
    return true;
}

void loadCounts() {
    std::string path = countsPath();
    std::string why;
    UniqueFd fd(openRegularFile(path, readPolicy(work_dir), why));
    if (!fd && errno == ENOENT)
        return; // the first run with a list
    if (fd) {
        std::string text;
        bool cut = false;
        bool read = readUpTo(fd.get(), COUNTS_LIMIT, text, cut, why);
        fd.reset();
        if (read && !cut && decodeCounts(text))
            return;
        if (read)
            why = "damaged";
    }
    // Kept for its owner rather than written over by the next save.
    std::string aside = path + ".damaged";
    bool kept = rename(path.c_str(), aside.c_str()) == 0;
    tellFailure("cannot read", path,
                why + "; the robots' counts start again from zero" +
                    (kept ? ", and the file is kept as " + aside : ""));
}

void loadList() {
    std::string path;
    std::string why;
    if (!joinPath(work_dir, robot_list, path)) {
        tellFailure("cannot read the robot list", path,
                    std::string(std::strerror(ENAMETOOLONG)) + "; robots are not counted apart");
        return;
    }
    UniqueFd fd(openRegularFile(path, readPolicy(work_dir), why));
    if (!fd) {
        tellFailure("cannot read the robot list", path, why + "; robots are not counted apart");
        return;
    }
    std::string text;
    bool cut = false;
    bool read = readUpTo(fd.get(), ROBOT_LIST_LIMIT, text, cut, why);
    fd.reset();
    std::vector<std::string> patterns;
    if (read && cut)
        why = "longer than 1 MiB";
    if (!read || cut || !parseRobotList(text, patterns, why)) {
        tellFailure("refusing the robot list", path, why + "; robots are not counted apart");
        return;
    }
    robots.matcher.build(patterns);
    robots.in_use = true;
}

} // namespace

bool parseRobotList(const std::string &text, std::vector<std::string> &patterns, std::string &why) {
    patterns.clear();
    std::string_view rest = text;
    for (unsigned number = 1; !rest.empty(); ++number) {
        std::size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() > TEXT_SIZE - 1) {
            why = "line " + std::to_string(number) + " is longer than 255 bytes";
            return false;
        }
        if (line.find('\0') != std::string_view::npos) {
            why = "line " + std::to_string(number) + " holds a NUL byte";
            return false;
        }
        line = line.substr(0, line.find('#'));
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos)
            continue;
        line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
        patterns.emplace_back(line);
    }
    return true;
}

void RobotMatcher::build(const std::vector<std::string> &patterns) {
    patterns_ = patterns;
    std::sort(patterns_.begin(), patterns_.end());
    patterns_.erase(std::unique(patterns_.begin(), patterns_.end()), patterns_.end());
    short_.clear();
    filter_.assign(FILTER_BITS / 64, 0);
    start_.assign(FILTER_BITS + 1, 0);
    std::vector<std::pair<std::uint32_t, Entry>> keyed; // (bucket, entry)
    for (std::size_t k = 0; k < patterns_.size(); ++k) {
        const std::string &p = patterns_[k];
        if (p.size() < 4) {
            if (!p.empty())
                short_.push_back(p);
            continue;
        }
        Entry entry{head(p.data()), 0, 0, static_cast<std::uint32_t>(k)};
        std::size_t more = std::min<std::size_t>(p.size() - 4, 4);
        std::memcpy(&entry.next, p.data() + 4, more);
        std::memset(&entry.mask, 0xff, more);
        std::uint32_t bucket = bucketOf(entry.head);
        keyed.emplace_back(bucket, entry);
        filter_[bucket / 64] |= std::uint64_t{1} << (bucket % 64);
        ++start_[bucket + 1];
    }
    for (std::size_t b = 0; b < FILTER_BITS; ++b)
        start_[b + 1] += start_[b];
    entries_.resize(keyed.size());
    std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
    for (const auto &[bucket, entry] : keyed)
        entries_[next[bucket]++] = entry;
}

bool RobotMatcher::startsAt(std::uint32_t bucket, const Char *at, std::size_t left) const {
    const std::uint32_t first = head(at);
    // Many texts share the first four bytes of a pattern ("http", "page"):
    // the next four settle most of them without a call.
    std::uint32_t second = 0;
    std::memcpy(&second, at + 4, std::min<std::size_t>(left - 4, 4));
    for (std::uint32_t e = start_[bucket]; e < start_[bucket + 1]; ++e) {
        const Entry &entry = entries_[e];
        if (entry.head != first || (second & entry.mask) != entry.next)
            continue;
        const std::string &p = patterns_[entry.pattern];
        if (p.size() <= left &&
            std::memcmp(at + 8, p.data() + 8, p.size() < 8 ? 0 : p.size() - 8) == 0)
            return true;
    }
    return false;
}

bool RobotMatcher::matches(const Char *line, std::size_t size) const {
    std::string_view text(line, size);
    for (const std::string &p : short_)
        if (text.find(p) != std::string_view::npos)
            return true;
    if (entries_.empty())
        return false;
    for (std::size_t i = 0; i + 4 <= size; ++i) {
        std::uint32_t bucket = bucketOf(head(line + i));
        if ((filter_[bucket / 64] >> (bucket % 64) & 1) != 0 &&
            startsAt(bucket, line + i, size - i))
            return true;
    }
    return false;
}

void RobotDays::add(const TimeStamp &date) {
    if (compareTimeStamps(date, latest_) > 0)
        latest_ = date;
    addToDay(dateKey(date), 1);
}

void RobotDays::merge(const RobotDays &other) {
    for (const auto &[key, count] : other.days_)
        addToDay(key, count);
    if (compareTimeStamps(other.latest_, latest_) > 0)
        latest_ = other.latest_;
}

void RobotDays::addToDay(std::uint64_t key, std::uint64_t count) {
    if (last_ < days_.size() && days_[last_].first == key) {
        days_[last_].second += count;
        return;
    }
    for (last_ = 0; last_ < days_.size(); ++last_)
        if (days_[last_].first == key) {
            days_[last_].second += count;
            return;
        }
    days_.emplace_back(key, count);
}

bool takeRobotRequest(const Char *line, const TimeStamp &date, RobotDays *days) {
    if (!robots.in_use || !robots.matcher.matches(line, std::strlen(line)))
        return false;
    if (compareTimeStamps(date, robots.stored_latest) <= 0)
        return true; // counted by an earlier run
    if (days != nullptr) {
        days->add(date);
    } else {
        robots.run.add(date);
        ++robots.run_total;
    }
    return true;
}

void commitRobotRequests(const RobotDays &days) {
    robots.run.merge(days);
    for (const auto &day : days.days())
        robots.run_total += day.second;
}

void loadRobots() {
    if (robot_list[0] == '\0')
        return;
    loadList();
    if (robots.in_use)
        loadCounts();
}

bool robotListInUse() { return robots.in_use; }
std::uint64_t robotRequestsThisRun() { return robots.run_total; }
std::uint64_t robotRequestsSinceFirstRun() { return robots.stored_total + robots.run_total; }

std::uint64_t robotRequestsOn(const TimeStamp &date) {
    const std::uint64_t key = dateKey(date);
    std::uint64_t n = 0;
    if (auto at = robots.stored_days.find(key); at != robots.stored_days.end())
        n = at->second;
    for (const auto &[day, count] : robots.run.days())
        if (day == key)
            n += count;
    return n;
}

Int saveRobotCounts() {
    if (!robots.in_use)
        return 0;
    std::map<std::uint64_t, std::uint64_t> days = robots.stored_days;
    for (const auto &[key, count] : robots.run.days())
        days[key] += count;
    // Only the days a chart can show are kept: the last MAX_CHART_DAYS.
    TimeStamp oldest{};
    getCurrentTime(oldest);
    for (Uint i = 1; i < MAX_CHART_DAYS; ++i)
        decrementDate(oldest);
    std::string text = std::string(COUNTS_FORMAT) + "\n";
    char buf[64];
    std::snprintf(buf, sizeof buf, "total %" PRIu64 "\n", robotRequestsSinceFirstRun());
    text += buf;
    TimeStamp latest = robots.stored_latest;
    if (compareTimeStamps(robots.run.latest(), latest) > 0)
        latest = robots.run.latest();
    std::snprintf(buf, sizeof buf, "latest %04u-%02u-%02u %02u:%02u:%02u\n", unsigned{latest.year},
                  unsigned{latest.month}, unsigned{latest.day}, unsigned{latest.hour},
                  unsigned{latest.minute}, unsigned{latest.second});
    text += buf;
    for (auto at = days.lower_bound(dateKey(oldest)); at != days.end(); ++at) {
        const TimeStamp day = dateOfKey(at->first);
        std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %" PRIu64 "\n", unsigned{day.year},
                      unsigned{day.month}, unsigned{day.day}, at->second);
        text += buf;
    }
    std::string path = countsPath();
    TempFile temp(path);
    if (temp.fd() < 0) {
        tellFailure("cannot create a temporary file for", path, std::strerror(temp.error()));
        return -1;
    }
    if (int err = writeAll(temp.fd(), text))
        temp.fail(err);
    if (int err = temp.commit(true)) {
        tellFailure("cannot write", path, std::strerror(err));
        return -1;
    }
    return 0;
}

void resetRobots() { robots = Robots{}; }
