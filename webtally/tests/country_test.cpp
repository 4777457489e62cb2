// The country table country.txt and the look-up of a site's country.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "country.h"
#include "ldparms.h"
#include "wt_test.h"

namespace fs = std::filesystem;

namespace {

// A work directory of its own holding country.txt with the given bytes;
// work_dir points at it while the object lives.
class CountryFile {
  public:
    explicit CountryFile(const std::string &text) {
        dir_ = wt_test::makeTempDir("wt_country_");
        wt_test::writeFile(dir_ / "country.txt", text);
        std::snprintf(settings_store.work_dir, sizeof work_dir, "%s", dir_.c_str());
    }
    ~CountryFile() { fs::remove_all(dir_); }

  private:
    fs::path dir_;
};

// The label found for site, or "-" when none is.
std::string countryOf(const char *site) {
    const CountryCodeEntry *entry = getCountryCode(site);
    return entry ? entry->label : "-";
}

TEST(Country, LookUp) {
    CountryFile file(
        "DE Germany\nUS United States\nus lower-case code\nNZ New Zealand\nFR France\n\n");
    EXPECT_EQ(initCountryCode(), 0);
    struct Row {
        const char *site;
        const char *expected;
    } rows[] = {
        {"10.1.2.3", "-"},               // numeric address: none, though US is listed
        {"", "-"},                       // empty name counts as numeric
        {"www.uni-bonn.de", "Germany"},  // two-letter last label is its code
        {"PROXY.EXAMPLE.DE", "Germany"}, // small letters are raised, capitals stay
        {"host.example.com", "United States"},
        {"cs.example.edu", "United States"},
        {"localhost", "United States"}, // no dot at all
        {"a.b.x", "United States"},     // one-letter last label
        {"ab", "United States"},        // shorter than three characters
        {"host.example.nz", "New Zealand"},
        {"host.example.jp", "-"}, // code not in the table
        {"10.0.0.de", "Germany"}, // not digits and dots only
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.site);
        EXPECT_EQ(countryOf(row.site), row.expected);
    }
}

TEST(Country, LinesOfTheFile) {
    // No separator: the third character is skipped whatever it is; a code in
    // small letters is loaded but never found; the first of two entries with
    // one code wins; CR LF line ends are taken as line ends.
    CountryFile file(
        "DEGermany\r\nfr France\r\nNZ New Zealand\r\nNZ Aotearoa\r\n\r\nFR after the end\n");
    EXPECT_EQ(initCountryCode(), 0);
    EXPECT_EQ(countryOf("x.de"), "ermany");
    EXPECT_EQ(countryOf("x.fr"), "-"); // the entry after the empty line is not read
    EXPECT_EQ(countryOf("x.nz"), "New Zealand");
}

TEST(Country, FileWithoutEmptyLine) {
    CountryFile file("SE Sweden\nCH Switzerland (no line end)");
    EXPECT_EQ(initCountryCode(), -1);
    EXPECT_EQ(countryOf("x.se"), "Sweden");
    EXPECT_EQ(countryOf("x.ch"), "Switzerland (no line end)");
}

TEST(Country, LongNamesAndLongLines) {
    std::string name70(70, 'n');
    std::string line300 = "IT " + std::string(297, 'i');
    CountryFile file("AT " + name70 + "\n" + line300 + "\nES Spain\n\n");
    EXPECT_EQ(initCountryCode(), 0);
    EXPECT_EQ(countryOf("x.at"), std::string(63, 'n'));
    EXPECT_EQ(countryOf("x.it"), std::string(63, 'i'));
    // The rest of the overlong line does not become an entry of its own.
    EXPECT_EQ(countryOf("x.ii"), "-");
    EXPECT_EQ(countryOf("x.es"), "Spain");
}

TEST(Country, TableHoldsAtMost511Entries) {
    std::string text;
    for (int i = 0; i < 600; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "%c%c n%d\n", 'A' + i / 26 % 26, 'A' + i % 26, i);
        text += line;
    }
    CountryFile file(text + "\n");
    EXPECT_EQ(initCountryCode(), -1);
    // Line i has the code of letters i / 26 and i % 26: line 510 is TQ.
    EXPECT_EQ(countryOf("x.tq"), "n510"); // the 511th entry is the last one loaded
    EXPECT_EQ(countryOf("x.tr"), "-");    // the 512th is not
}

TEST(Country, MissingFileLeavesTableEmpty) {
    {
        CountryFile file("US United States\n\n");
        EXPECT_EQ(initCountryCode(), 0);
        EXPECT_EQ(countryOf("x.com"), "United States");
    }
    std::snprintf(settings_store.work_dir, sizeof work_dir, "%s", "/nonexistent/webtally");
    EXPECT_EQ(initCountryCode(), -1);
    EXPECT_EQ(countryOf("x.com"), "-");
}

} // namespace
