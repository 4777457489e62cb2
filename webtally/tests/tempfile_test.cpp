// The clean-up of temporary files left by killed runs removes exactly the
// names its writers create, and nothing a site owner may keep beside them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tempfile.h"

namespace fs = std::filesystem;

TEST(StaleTemporaries, OnlyTheWritersOwnNamesAreRemoved) {
    std::string pattern = (fs::temp_directory_path() / "wt_tempfile_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const std::string target = (dir / "stats.html").string();
    EXPECT_EQ(temporaryPattern(target), (dir / ".stats.html.tmp-XXXXXX").string());

    const struct {
        const char *name;
        bool removed;
    } files[] = {
        {".stats.html.tmp-a1B2c3", true},   // what mkstemp makes of the pattern
        {".stats.html.tmp-abc12", false},   // one character short
        {".stats.html.tmp-abc1234", false}, // one too many
        {".stats.html.tmp-ab.c12", false},  // not mkstemp's alphabet
        {"stats.html.backup", false},       // the owner's own copy
        {"stats.html", false},              // the page itself
        {".other.html.tmp-a1B2c3", false},  // another target's
    };
    for (const auto &f : files)
        std::ofstream(dir / f.name) << "x";
    fs::create_directory(dir / ".stats.html.tmp-dir123"); // not a regular file

    removeStaleTemporaries(target);
    for (const auto &f : files)
        EXPECT_EQ(fs::exists(dir / f.name), !f.removed) << f.name;
    EXPECT_TRUE(fs::is_directory(dir / ".stats.html.tmp-dir123"));
    fs::remove_all(dir);
}
