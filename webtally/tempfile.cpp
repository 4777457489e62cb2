#include "tempfile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr const char *SUFFIX = ".tmp-";
constexpr std::size_t UNIQUE_LENGTH = 6; // the six characters mkstemp fills in

// The directory and the name prefix ("." + name + SUFFIX) of target's temporaries.
void splitTarget(const std::string &target, std::string &dir, std::string &prefix) {
    fs::path path(target);
    dir = path.has_parent_path() ? path.parent_path().string() : std::string(".");
    prefix.assign(1, '.');
    prefix += path.filename().string();
    prefix += SUFFIX;
}

} // namespace

std::string temporaryPattern(const std::string &target) {
    std::string dir, prefix;
    splitTarget(target, dir, prefix);
    return dir + "/" + prefix + std::string(UNIQUE_LENGTH, 'X');
}

void removeStaleTemporaries(const std::string &target) {
    std::string dir, prefix;
    splitTarget(target, dir, prefix);
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != prefix.size() + UNIQUE_LENGTH ||
            name.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (!std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                         [](unsigned char c) { return std::isalnum(c) != 0; }))
            continue;
        std::error_code file_ec;
        if (entry.is_regular_file(file_ec))
            fs::remove(entry.path(), file_ec);
    }
}
