// Robots counted apart: the robot list (ROBOT_LIST), the test of a log
// line against it, and the robots' requests per day, kept beside the
// database in work_dir/webtally.robots.
//
// A request that would count (the home page or a tracked page, newer than
// the cutoff) and whose line holds one of the list's patterns is a robot's:
// it is counted here, per day, and for nobody else. Without a list (none
// set, or one that cannot be used) nothing here matches, nothing is read
// and nothing is written.
#pragma once
#include "webtally.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Loads the robot list named by robot_list from work_dir and the counts
// of webtally.robots, when a list is set. A list that is missing,
// unreadable, longer than ROBOT_LIST_LIMIT bytes, or with a line over 255
// bytes is told on standard error, with the reason, and the run goes on as
// without a list. A counts file that cannot be read is told there too: its
// counts start again from zero, and a damaged one is kept aside as
// webtally.robots.damaged. Call once the lock is held.
void loadRobots();

inline constexpr std::size_t ROBOT_LIST_LIMIT = std::size_t{1} << 20;

// The patterns of a robot list's text, one a line: a '#' starts a comment
// that runs to the line's end, blanks around a pattern are dropped, empty
// lines are skipped. false, with the reason in why, when the text holds a
// line of more than 255 bytes or a NUL byte.
[[nodiscard]] bool parseRobotList(const std::string &text, std::vector<std::string> &patterns,
                                  std::string &why);

// Plain substrings, found byte for byte and case-sensitive anywhere in a
// line; built once, then asked from any number of threads at once.
class RobotMatcher {
  public:
    void build(const std::vector<std::string> &patterns);
    // Whether line[0, size) holds one of the patterns.
    [[nodiscard]] bool matches(const Char *line, std::size_t size) const;

  private:
    // Whether a pattern of the bucket starts at at, left bytes before the end.
    [[nodiscard]] bool startsAt(std::uint32_t bucket, const Char *at, std::size_t left) const;

    // Patterns of four bytes or more are found by their first four: a bit
    // per bucket (a hash of them) in filter_, then the bucket's patterns.
    std::vector<std::string> patterns_; // sorted, each once
    std::vector<std::uint64_t> filter_;
    std::vector<std::uint32_t> start_; // bucket b: entries_[start_[b], start_[b + 1])
    struct Entry {
        std::uint32_t head;    // the pattern's first four bytes
        std::uint32_t next;    // its next four (fewer for a shorter one, the rest 0)
        std::uint32_t mask;    // the bytes of next that belong to it
        std::uint32_t pattern; // index into patterns_
    };
    std::vector<Entry> entries_;
    std::vector<std::string> short_; // patterns of one to three bytes
};

// Robot requests of one day each, gathered while a part of a log is
// scanned on a thread of its own.
class RobotDays {
  public:
    void add(const TimeStamp &date);
    // Adds the requests of other.
    void merge(const RobotDays &other);
    // (day, requests) in the order the days were first added; a day is
    // its dateKey.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> &days() const { return days_; }
    // The latest stamp added.
    const TimeStamp &latest() const { return latest_; }

  private:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> days_;
    TimeStamp latest_{1990, 1, 1, 0, 0, 0};
    std::size_t last_ = 0; // the day added last: the next is mostly the same
    void addToDay(std::uint64_t key, std::uint64_t count);
};

// true when a list is in use and line (a C string) holds one of its
// patterns: the request, dated date, is then a robot's and must not count
// for anything else. It is counted, into days when given (a part scanned on
// a thread) or else at once, when it is later than the latest robot request
// of the runs before. Safe to call from several threads with
// days of their own.
[[nodiscard]] bool takeRobotRequest(const Char *line, const TimeStamp &date,
                                    RobotDays *days = nullptr);
// Adds what a part gathered to the run's counts (the counting thread only).
void commitRobotRequests(const RobotDays &days);

// Whether a robot list is in use in this run.
[[nodiscard]] bool robotListInUse();
// Robot requests in this run's new lines, since the first run with a list,
// and on the day of date (the stored days and this run's).
[[nodiscard]] std::uint64_t robotRequestsThisRun();
[[nodiscard]] std::uint64_t robotRequestsSinceFirstRun();
[[nodiscard]] std::uint64_t robotRequestsOn(const TimeStamp &date);

// Writes webtally.robots when a list is in use (through a temporary file):
// the total, the latest request counted, and the days of the last
// MAX_CHART_DAYS before the clock's date. 0, or -1 with the reason told on standard error. Call
// after the state is saved.
[[nodiscard]] Int saveRobotCounts();

// For tests: forgets the list and every count.
void resetRobots();
