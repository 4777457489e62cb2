// Set-up shared by the Webtally tests: whole-file reads and writes, the
// bundled fixtures, temporary directories, time stamps and settings, and
// one run of the program in a directory of its own with a controlled
// environment and, when asked, a frozen clock.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "webtally.h"

namespace wt_test {

namespace fs = std::filesystem;

// Every test program makes its files under the usual umask 022, whatever
// the user's (077 on many shared machines): what a second user or a web
// server must read in a test (the sites of the second-user tests, the page)
// is then readable, as the tests expect.
inline const mode_t kTestUmask = ::umask(022);

// The bytes of the file at p; empty when it cannot be read.
inline std::string readFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the file at p with text.
inline void writeFile(const fs::path &p, const std::string &text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Adds text at the end of the file at p.
inline void appendFile(const fs::path &p, const std::string &text) {
    std::ofstream out(p, std::ios::binary | std::ios::app);
    out << text;
}

// The bytes of fixtures/<subdir>/<name> in the source tree.
inline std::string fixture(const std::string &subdir, const std::string &name) {
    return readFile(fs::path(WEBTALLY_FIXTURES) / subdir / name);
}

// text with every from (not empty) replaced by to. (Plain text: GCC 12
// misreads std::regex in optimised builds with sanitizers as uninitialised.)
inline std::string replaceAll(std::string text, const std::string &from, const std::string &to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// fixtures/config/minimal.cfg (the seven required keywords, every directory
// ".") with keyword's line replaced by line, which ends in a newline; an
// empty line removes the keyword.
inline std::string minimalWith(const std::string &keyword, const std::string &line) {
    std::string cfg = fixture("config", "minimal.cfg");
    std::string out;
    for (std::size_t at = 0, end; at < cfg.size(); at = end) {
        std::size_t lf = cfg.find('\n', at);
        end = lf == std::string::npos ? cfg.size() : lf + 1;
        if (lf != std::string::npos && cfg.compare(at, keyword.size() + 1, keyword + ":") == 0)
            out += line;
        else
            out.append(cfg, at, end - at);
    }
    return out;
}

// A new, empty directory under the system's temporary directory, its name
// starting with prefix; the caller removes it.
inline fs::path makeTempDir(const char *prefix) {
    std::string tmpl = (fs::temp_directory_path() / prefix).string() + "XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr)
        ADD_FAILURE() << "cannot create a temporary directory";
    return fs::path(tmpl);
}

// A fresh directory (makeTempDir), removed with everything in it when the
// object goes.
class TempDir {
  public:
    explicit TempDir(const char *prefix = "webtally-") : path_(makeTempDir(prefix).string()) {}
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, ec);
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline TimeStamp stamp(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return TimeStamp{static_cast<Ushort>(y), static_cast<Ushort>(mo), static_cast<Ushort>(d),
                     static_cast<Ushort>(h), static_cast<Ushort>(mi), static_cast<Ushort>(s)};
}

// "yyyy-mm-dd hh:mm:ss".
inline std::string show(const TimeStamp &t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

// Copies text into a settings buffer of TEXT_SIZE characters.
inline void setText(Char *setting, const std::string &text) {
    std::snprintf(setting, TEXT_SIZE, "%s", text.c_str());
}

struct RunResult {
    int status = -1; // exit status as the shell sees it (128 + signal when killed)
    std::string out; // standard output, byte for byte
    std::string err; // standard error, when captured
};

// How the program is run.
struct RunOptions {
    const char *now = nullptr;     // with a time, under faketime with the clock frozen there
    std::vector<std::string> args; // arguments after the program's name
    // Variables beyond PATH and TZ=UTC; an unset value leaves the variable out.
    std::map<std::string, std::optional<std::string>> env;
    bool captureErr = true; // false: standard error goes where the test's goes
    // A command the program (and faketime) is started through, found on
    // PATH: setpriv to run as another user, a shell that sets a limit.
    std::vector<std::string> prefix;
};

// Runs the program with dir as its current directory and only the
// environment options give (plus the sanitizers' own options), and returns
// its exit status and output.
inline RunResult runProgram(const fs::path &dir, const RunOptions &options = {}) {
    std::vector<std::string> argv = options.prefix;
    if (options.now)
        argv.insert(argv.end(), {"faketime", "-f", options.now});
    argv.push_back(WEBTALLY_BIN);
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    std::vector<std::string> envs = {"PATH=/usr/local/bin:/usr/bin:/bin", "TZ=UTC"};
    for (const auto &[name, value] : options.env)
        if (value)
            envs.push_back(name + "=" + *value);
    // A sanitizer build keeps its options; faketime preloads itself before
    // the sanitizer runtime, which is harmless here.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    if (options.now)
        asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
    if (!asan.empty())
        envs.push_back("ASAN_OPTIONS=" + asan);
    if (const char *ubsan = std::getenv("UBSAN_OPTIONS"))
        envs.push_back(std::string("UBSAN_OPTIONS=") + ubsan);

    const fs::path io = makeTempDir("wt_run_io_");
    const fs::path out = io / "stdout", err = io / "stderr";
    pid_t child = fork();
    if (child == 0) {
        std::vector<char *> cargv, cenv;
        for (auto &a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        for (auto &e : envs)
            cenv.push_back(e.data());
        cenv.push_back(nullptr);
        if (chdir(dir.c_str()) != 0 || !freopen(out.c_str(), "w", stdout) ||
            (options.captureErr && !freopen(err.c_str(), "w", stderr)))
            _exit(120);
        if (!options.prefix.empty() || options.now)
            execvpe(cargv[0], cargv.data(), cenv.data());
        else
            execve(WEBTALLY_BIN, cargv.data(), cenv.data());
        _exit(121);
    }
    RunResult r;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child)
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readFile(out);
    r.err = readFile(err);
    std::error_code ec;
    fs::remove_all(io, ec);
    return r;
}

} // namespace wt_test
