// Small helpers shared by the tests of the log reader and the visit store:
// a temporary directory per test, whole-file reads and writes, time stamps.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "webtally.h"

namespace store_test {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "webtally-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "cannot create a temporary directory";
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline void writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline void appendFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

inline std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline TimeStamp stamp(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return TimeStamp{static_cast<Ushort>(y), static_cast<Ushort>(mo), static_cast<Ushort>(d),
                     static_cast<Ushort>(h), static_cast<Ushort>(mi), static_cast<Ushort>(s)};
}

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

} // namespace store_test
