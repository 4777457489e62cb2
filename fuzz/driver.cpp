// A small coverage-guided mutation fuzzer for targets written against the
// common entry point
//
//     extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
//
// so the same targets also build with other fuzzing engines.
//
// The code under test is compiled with -fsanitize-coverage=trace-pc: every
// basic block then calls __sanitizer_cov_trace_pc, which this file defines
// and which records (previous block, block) edges in a 64 KiB hit map. An
// input that reaches an edge, or a hit-count class of an edge, that no input
// reached before joins the in-memory corpus and is mutated further. Without
// that instrumentation the driver still works, as a plain random mutator of
// its seeds.
//
// Runs are reproducible: the random sequence depends only on --seed, the
// seeds and the dictionary (the number of executions in a time-bounded run
// depends on the machine, of course).
//
// A crash (a signal, a sanitizer report, a failed property check in the
// target, or an execution that runs past --timeout) writes the input that
// caused it to <crash dir>/crash-<target>-<hash> before the process dies, so
// it can be replayed with --replay and kept as a regression input.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_set_death_callback(void (*callback)(void));
#endif

namespace {

constexpr std::size_t MAP_SIZE = 1 << 16;
std::uint8_t hit_map[MAP_SIZE];  // edge hit counts of the current execution
std::uint8_t seen_map[MAP_SIZE]; // per edge: the hit-count classes reached so far
thread_local std::uintptr_t previous_block;

// ---- State the crash handlers read ----------------------------------------
// Kept in plain statics: a signal handler may use nothing else.

const std::uint8_t *current_data;
std::size_t current_size;
bool replaying; // --replay: report, do not save
char crash_dir[4096] = ".";
char target_name[256] = "target";
const char *current_file = ""; // the input being replayed

void writeAll(int fd, const void *data, std::size_t size) {
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n <= 0)
            return;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void writeText(const char *text) { writeAll(2, text, std::strlen(text)); }

// Appends src to the text in dst (capacity cap), cutting it to fit.
void appendText(char *dst, std::size_t cap, const char *src) {
    std::size_t n = std::strlen(dst);
    while (*src != 0 && n + 1 < cap)
        dst[n++] = *src++;
    dst[n] = 0;
}

// Saves the current input; async-signal-safe (no allocation, no stdio).
void saveCurrentInput(const char *kind) {
    if (replaying) {
        writeText("\n==== crash while replaying ");
        writeText(current_file);
        writeText("\n");
        return;
    }
    if (current_data == nullptr && current_size != 0)
        return;
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < current_size; ++i)
        hash = (hash ^ current_data[i]) * 1099511628211ull;
    char path[4096 + 512];
    char hex[17];
    for (int i = 15; i >= 0; --i, hash >>= 4)
        hex[i] = "0123456789abcdef"[hash & 15];
    hex[16] = 0;
    path[0] = 0;
    for (const char *part :
         {static_cast<const char *>(crash_dir), "/", kind, "-",
          static_cast<const char *>(target_name), "-", static_cast<const char *>(hex)})
        appendText(path, sizeof path, part);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        writeAll(fd, current_data, current_size);
        close(fd);
    }
    writeText("\n==== ");
    writeText(kind);
    writeText(": input written to ");
    writeText(path);
    writeText("\n");
}

void onSignal(int sig) {
    saveCurrentInput(sig == SIGALRM ? "timeout" : "crash");
    if (sig == SIGALRM)
        _exit(2);
    signal(sig, SIG_DFL);
    raise(sig);
}

#if defined(__SANITIZE_ADDRESS__)
void onSanitizerDeath() { saveCurrentInput("crash"); }
#endif

void installHandlers() {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reports faults itself and then calls back; aborts (a
    // failed check) and timeouts are ours.
    __sanitizer_set_death_callback(onSanitizerDeath);
    for (int sig : {SIGABRT, SIGALRM})
        signal(sig, onSignal);
#else
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM})
        signal(sig, onSignal);
#endif
}

// ---- Random numbers, deterministic --------------------------------------

struct Random {
    std::uint64_t state;
    std::uint64_t next() { // splitmix64
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
    bool chance(unsigned one_in) { return below(one_in) == 0; }
};

using Bytes = std::vector<std::uint8_t>;

// ---- Coverage -------------------------------------------------------------

// AFL's hit-count classes: 1, 2, 3, 4-7, 8-15, 16-31, 32-127, 128+.
std::uint8_t hitClass(std::uint8_t count) {
    if (count <= 3)
        return count == 0 ? 0 : static_cast<std::uint8_t>(1u << (count - 1));
    if (count <= 7)
        return 8;
    if (count <= 15)
        return 16;
    if (count <= 31)
        return 32;
    return count <= 127 ? 64 : 128;
}

std::size_t edges_seen;

// True when the last execution reached something new; folds it into seen_map
// and clears hit_map for the next one.
bool takeNewCoverage() {
    bool fresh = false;
    const auto *words = reinterpret_cast<const std::uint64_t *>(hit_map);
    for (std::size_t w = 0; w < MAP_SIZE / 8; ++w) {
        if (words[w] == 0)
            continue;
        for (std::size_t i = w * 8; i < w * 8 + 8; ++i) {
            std::uint8_t cls = hitClass(hit_map[i]);
            if ((seen_map[i] | cls) != seen_map[i]) {
                if (seen_map[i] == 0)
                    ++edges_seen;
                seen_map[i] |= cls;
                fresh = true;
            }
        }
    }
    std::memset(hit_map, 0, sizeof hit_map);
    return fresh;
}

// The hit-count classes of the last execution into out; clears hit_map.
void takeClasses(std::vector<std::uint8_t> &out) {
    out.resize(MAP_SIZE);
    for (std::size_t i = 0; i < MAP_SIZE; ++i)
        out[i] = hitClass(hit_map[i]);
    std::memset(hit_map, 0, sizeof hit_map);
}

// ---- Inputs and mutations -----------------------------------------------

bool readFile(const std::filesystem::path &path, Bytes &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Regular files of a path: the path itself, or the files of a directory in
// name order (so a run does not depend on the directory's order).
std::vector<std::filesystem::path> inputFiles(const std::filesystem::path &path) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        for (const auto &entry : std::filesystem::recursive_directory_iterator(path, ec))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
    } else if (std::filesystem::is_regular_file(path, ec)) {
        files.push_back(path);
    }
    return files;
}

// Dictionary: one token per line; "\n", "\r", "\t", "\\", "\xHH" escapes.
std::vector<Bytes> readDictionary(const std::string &path) {
    std::vector<Bytes> tokens;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        Bytes token;
        for (std::size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            if (c == '\\' && i + 1 < line.size()) {
                char e = line[++i];
                if (e == 'n')
                    c = '\n';
                else if (e == 'r')
                    c = '\r';
                else if (e == 't')
                    c = '\t';
                else if (e == '0')
                    c = 0;
                else if (e == 'x' && i + 2 < line.size()) {
                    c = static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else
                    c = e;
            }
            token.push_back(static_cast<std::uint8_t>(c));
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

struct Mutator {
    Random rnd;
    std::size_t max_len;
    const std::vector<Bytes> *corpus;
    const std::vector<Bytes> *dictionary;

    static constexpr std::uint8_t interesting8[] = {
        0, 1, 9, 10, 13, 32, 34, 35, 44, 46, 47, 58, 59, 61, 91, 92, 93, 0x7f, 0x80, 0xc3, 0xff};
    static constexpr std::uint32_t interesting32[] = {
        0,      1,       2,          16,          255,         256,         0x7fff, 0x8000,
        0xffff, 0x10000, 0x7fffffff, 0x80000000u, 0xfffffffeu, 0xffffffffu, 1990,   2099};

    std::size_t pos(const Bytes &b) { return rnd.below(b.size()); }

    void insertBytes(Bytes &b, std::size_t at, const std::uint8_t *src, std::size_t n) {
        n = std::min(n, max_len > b.size() ? max_len - b.size() : 0);
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), src, src + n);
    }

    void mutateOnce(Bytes &b) {
        switch (rnd.below(12)) {
        case 0: // flip a bit
            if (!b.empty())
                b[pos(b)] ^= static_cast<std::uint8_t>(1u << rnd.below(8));
            break;
        case 1: // an interesting byte
            if (!b.empty())
                b[pos(b)] = interesting8[rnd.below(std::size(interesting8))];
            break;
        case 2: // a random byte
            if (!b.empty())
                b[pos(b)] = static_cast<std::uint8_t>(rnd.next());
            break;
        case 3: { // insert random bytes
            std::uint8_t buf[16];
            std::size_t n = 1 + rnd.below(sizeof buf);
            for (std::size_t i = 0; i < n; ++i)
                buf[i] = rnd.chance(2) ? interesting8[rnd.below(std::size(interesting8))]
                                       : static_cast<std::uint8_t>(rnd.next());
            insertBytes(b, rnd.below(b.size() + 1), buf, n);
            break;
        }
        case 4: { // delete a range
            if (b.empty())
                break;
            std::size_t at = pos(b);
            std::size_t n =
                1 + rnd.below(std::min<std::size_t>(b.size() - at, rnd.chance(4) ? b.size() : 16));
            b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                    b.begin() + static_cast<std::ptrdiff_t>(at + n));
            break;
        }
        case 5: { // copy a range of the input elsewhere into it
            if (b.empty())
                break;
            std::size_t from = pos(b);
            std::size_t n = 1 + rnd.below(std::min<std::size_t>(b.size() - from, 64));
            Bytes chunk(b.begin() + static_cast<std::ptrdiff_t>(from),
                        b.begin() + static_cast<std::ptrdiff_t>(from + n));
            insertBytes(b, rnd.below(b.size() + 1), chunk.data(), chunk.size());
            break;
        }
        case 6: { // splice: a piece of another corpus input
            if (corpus->empty())
                break;
            const Bytes &other = (*corpus)[rnd.below(corpus->size())];
            if (other.empty())
                break;
            std::size_t from = rnd.below(other.size());
            std::size_t n = 1 + rnd.below(other.size() - from);
            if (rnd.chance(2)) { // keep our head, take its tail
                b.resize(rnd.below(b.size() + 1));
                insertBytes(b, b.size(), other.data() + from, other.size() - from);
            } else {
                insertBytes(b, rnd.below(b.size() + 1), other.data() + from, n);
            }
            break;
        }
        case 7: { // a dictionary token, inserted or overwriting
            if (dictionary->empty())
                break;
            const Bytes &token = (*dictionary)[rnd.below(dictionary->size())];
            std::size_t at = rnd.below(b.size() + 1);
            if (rnd.chance(2) && at + token.size() <= b.size())
                std::copy(token.begin(), token.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
            else
                insertBytes(b, at, token.data(), token.size());
            break;
        }
        case 8: { // an interesting 16- or 32-bit little-endian integer
            std::uint32_t v = interesting32[rnd.below(std::size(interesting32))];
            if (rnd.chance(4))
                v += static_cast<std::uint32_t>(rnd.below(5)) - 2;
            std::size_t width = rnd.chance(2) ? 2 : 4;
            if (b.size() < width)
                break;
            std::size_t at = rnd.below(b.size() - width + 1);
            for (std::size_t i = 0; i < width; ++i)
                b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
            break;
        }
        case 9: // small arithmetic on a byte
            if (!b.empty())
                b[pos(b)] += static_cast<std::uint8_t>(rnd.below(9)) - 4;
            break;
        case 10: // truncate
            if (!b.empty())
                b.resize(pos(b));
            break;
        case 11: { // length extremes: empty, one byte, or grown to the limit
            std::size_t pick = rnd.below(8);
            if (pick == 0)
                b.clear();
            else if (pick == 1)
                b.resize(std::min<std::size_t>(b.size(), 1));
            else if (!b.empty()) { // repeat a piece up to max_len
                std::size_t from = pos(b);
                std::size_t n = 1 + rnd.below(std::min<std::size_t>(b.size() - from, 300));
                Bytes repeated;
                while (b.size() + repeated.size() < max_len)
                    repeated.insert(repeated.end(), b.begin() + static_cast<std::ptrdiff_t>(from),
                                    b.begin() + static_cast<std::ptrdiff_t>(from + n));
                insertBytes(b, from, repeated.data(), repeated.size());
            }
            break;
        }
        }
        if (b.size() > max_len)
            b.resize(max_len);
    }

    void mutate(Bytes &b) {
        std::size_t rounds = 1 + rnd.below(rnd.chance(3) ? 16 : 4);
        for (std::size_t i = 0; i < rounds; ++i)
            mutateOnce(b);
    }
};

constexpr std::uint8_t Mutator::interesting8[];
constexpr std::uint32_t Mutator::interesting32[];

// ---- Running ------------------------------------------------------------

unsigned timeout_seconds = 10;
using Clock = std::chrono::steady_clock;
Clock::time_point deadline = Clock::time_point::max(); // of a time-bounded run
std::uint64_t trim_execs; // executions spent making new corpus inputs smaller

void execute(const Bytes &input) {
    // The target gets a copy of exactly input.size() bytes on the heap, so
    // a sanitizer sees any read past its end.
    auto *copy = static_cast<std::uint8_t *>(std::malloc(input.size() + 1));
    if (!input.empty())
        std::memcpy(copy, input.data(), input.size());
    current_data = copy;
    current_size = input.size();
    alarm(timeout_seconds);
    LLVMFuzzerTestOneInput(copy, input.size());
    alarm(0);
    current_data = nullptr;
    current_size = 0;
    std::free(copy);
}

// Makes a new corpus input smaller where that keeps exactly the coverage it
// had: short inputs give each mutation more effect. The input runs once
// more first, to record the coverage to keep.
void trim(Bytes &input) {
    if (input.size() <= 4)
        return;
    std::vector<std::uint8_t> wanted, got;
    execute(input);
    takeClasses(wanted);
    int budget = 48; // executions
    for (std::size_t len = input.size() / 2; len >= 1 && budget > 0; len /= 2) {
        for (std::size_t at = 0; at + len <= input.size() && budget > 0 && Clock::now() < deadline;
             --budget) {
            Bytes candidate = input;
            candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(at),
                            candidate.begin() + static_cast<std::ptrdiff_t>(at + len));
            execute(candidate);
            ++trim_execs;
            takeClasses(got);
            if (got == wanted)
                input = std::move(candidate); // the next piece now starts at at
            else
                at += len;
        }
    }
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmRSS:" && status >> value)
            return value;
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

int replay(const std::vector<std::string> &paths) {
    replaying = true;
    std::size_t count = 0;
    for (const std::string &p : paths) {
        std::vector<std::filesystem::path> files = inputFiles(p);
        if (files.empty()) {
            std::fprintf(stderr, "%s: no inputs at %s\n", target_name, p.c_str());
            return 1;
        }
        for (const auto &f : files) {
            Bytes input;
            if (!readFile(f, input)) {
                std::fprintf(stderr, "%s: cannot read %s\n", target_name, f.c_str());
                return 1;
            }
            std::string name = f.string();
            current_file = name.c_str();
            execute(input);
            current_file = "";
            ++count;
        }
    }
    std::fprintf(stderr, "%s: replayed %zu inputs without a crash\n", target_name, count);
    return 0;
}

void usage(const char *prog) {
    std::fprintf(
        stderr,
        "usage: %s --replay FILE|DIR...\n"
        "       %s [--seconds N] [--runs N] [--seed N] [--corpus DIR]... [--dict FILE]\n"
        "          [--max-len N] [--out DIR] [--crashes DIR] [--timeout S] [--max-rss-mb N]\n",
        prog, prog);
}

} // namespace

// Called by every instrumented basic block of the code under test.
extern "C" __attribute__((no_sanitize("address", "undefined"))) void __sanitizer_cov_trace_pc() {
    std::uintptr_t block = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    std::uint8_t &cell = hit_map[(block ^ previous_block) & (MAP_SIZE - 1)];
    if (cell != 255)
        ++cell;
    previous_block = block >> 1;
}

int main(int argc, char **argv) {
    std::string name = std::filesystem::path(argv[0]).filename().string();
    std::snprintf(target_name, sizeof target_name, "%s", name.c_str());
    double seconds = 10;
    std::uint64_t runs = 0, seed = 1;
    std::size_t max_len = 4096;
    long max_rss_mb = 2048;
    std::vector<std::string> corpus_dirs, replay_paths;
    std::string dict_path, out_dir;
    bool replay_mode = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage(argv[0]);
                std::exit(1);
            }
            return argv[++i];
        };
        if (a == "--replay")
            replay_mode = true;
        else if (replay_mode)
            replay_paths.push_back(std::filesystem::absolute(a).string());
        else if (a == "--seconds")
            seconds = std::stod(value());
        else if (a == "--runs")
            runs = std::stoull(value());
        else if (a == "--seed")
            seed = std::stoull(value());
        else if (a == "--corpus")
            corpus_dirs.push_back(std::filesystem::absolute(value()).string());
        else if (a == "--dict")
            dict_path = std::filesystem::absolute(value()).string();
        else if (a == "--max-len")
            max_len = std::stoul(value());
        else if (a == "--out")
            out_dir = std::filesystem::absolute(value()).string();
        else if (a == "--crashes")
            std::snprintf(crash_dir, sizeof crash_dir, "%s",
                          std::filesystem::absolute(value()).c_str());
        else if (a == "--timeout")
            timeout_seconds = static_cast<unsigned>(std::stoul(value()));
        else if (a == "--max-rss-mb")
            max_rss_mb = std::stol(value());
        else {
            usage(argv[0]);
            return 1;
        }
    }
    if (crash_dir[0] != '/')
        std::snprintf(crash_dir, sizeof crash_dir, "%s",
                      std::filesystem::absolute(crash_dir).c_str());
    // Targets may change the working directory: every path is absolute by now.
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&argc, &argv);
    installHandlers();
    if (replay_mode)
        return replay(replay_paths);

    std::vector<Bytes> corpus;
    for (const std::string &dir : corpus_dirs)
        for (const auto &f : inputFiles(dir)) {
            Bytes input;
            if (readFile(f, input)) {
                if (input.size() > max_len)
                    input.resize(max_len);
                corpus.push_back(std::move(input));
            }
        }
    if (corpus.empty())
        corpus.emplace_back();
    std::vector<Bytes> dictionary;
    if (!dict_path.empty())
        dictionary = readDictionary(dict_path);
    if (!out_dir.empty())
        std::filesystem::create_directories(out_dir);

    const auto start = Clock::now();
    auto next_report = start + std::chrono::seconds(2);
    if (runs == 0)
        deadline = start + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(seconds));
    // The seeds run first, so their coverage is the baseline.
    for (const Bytes &seedInput : corpus) {
        if (Clock::now() >= deadline)
            break;
        execute(seedInput);
        takeNewCoverage();
    }
    std::size_t seeds = corpus.size();

    Mutator mutator{Random{seed}, max_len, &corpus, &dictionary};
    std::uint64_t execs = 0;
    bool stopped_for_memory = false;
    Bytes input;
    for (;;) {
        if (runs != 0 && execs >= runs)
            break;
        {
            auto now = Clock::now();
            if (runs == 0 && now >= deadline)
                break;
            if (now >= next_report) {
                double t = std::chrono::duration<double>(now - start).count();
                std::fprintf(stderr, "%s: %" PRIu64 " execs (%.0f/s), corpus %zu, edges %zu\n",
                             target_name, execs, static_cast<double>(execs) / t, corpus.size(),
                             edges_seen);
                next_report = now + std::chrono::seconds(2);
                // The programs under test keep what they allocate until they
                // end; a long run stops here instead of eating the machine.
                if (residentKiB() > max_rss_mb * 1024) {
                    stopped_for_memory = true;
                    break;
                }
            }
        }
        // Newer corpus entries are a little more likely to be picked.
        std::size_t pick =
            mutator.rnd.chance(3)
                ? corpus.size() - 1 - mutator.rnd.below(std::min<std::size_t>(corpus.size(), 8))
                : mutator.rnd.below(corpus.size());
        input = corpus[pick];
        mutator.mutate(input);
        execute(input);
        ++execs;
        if (takeNewCoverage()) {
            trim(input);
            corpus.push_back(input);
            if (!out_dir.empty()) {
                std::uint64_t hash = 1469598103934665603ull;
                for (std::uint8_t c : input)
                    hash = (hash ^ c) * 1099511628211ull;
                char file[32];
                std::snprintf(file, sizeof file, "%016" PRIx64, hash);
                std::ofstream(std::filesystem::path(out_dir) / file, std::ios::binary)
                    .write(reinterpret_cast<const char *>(input.data()),
                           static_cast<std::streamsize>(input.size()));
            }
        }
    }
    double t = std::chrono::duration<double>(Clock::now() - start).count();
    std::fprintf(stderr,
                 "%s: %" PRIu64 " execs (and %" PRIu64
                 " to trim) in %.1f s, %zu seeds, corpus %zu, edges %zu, "
                 "no crash%s\n",
                 target_name, execs, trim_execs, t, seeds, corpus.size(), edges_seen,
                 stopped_for_memory ? " (stopped at the memory limit)" : "");
    return 0;
}
