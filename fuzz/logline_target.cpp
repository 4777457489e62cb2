// Fuzz target: the log line parsers. The first byte picks the format (bit
// 0: "default" or "GN") and whether the rest's first line names the user
// (bit 1); the rest, up to its first NUL, is one log line of any length,
// as the bulk reader hands out lines longer than a text buffer too.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_util.h"
#include "ldparms.h"
#include "parselog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    FUZZ_CHECK(parseSetLogType((data[0] & 1) != 0 ? "GN" : "default") == 0);
    const char *rest = reinterpret_cast<const char *>(data + 1);
    std::size_t rest_size = strnlen(rest, size - 1);
    std::string_view line(rest, rest_size);
    std::strcpy(settings_store.user_name, "alice");
    if ((data[0] & 2) != 0) {
        std::size_t nl = line.find('\n');
        if (nl != std::string_view::npos) {
            std::size_t n = std::min<std::size_t>(nl, TEXT_SIZE - 1);
            std::memcpy(settings_store.user_name, line.data(), n);
            settings_store.user_name[n] = 0;
            line.remove_prefix(nl + 1);
        }
    }
    // Exactly the line's bytes and its NUL, so that a read past it is seen.
    char *text = new char[line.size() + 1];
    std::memcpy(text, line.data(), line.size());
    text[line.size()] = 0;

    (void)parseHomePage(text);
    Char site[TEXT_SIZE + 1];
    site[TEXT_SIZE] = 0x5a;
    FUZZ_CHECK(parseSiteName(text, site) == 0);
    FUZZ_CHECK(std::strlen(site) < TEXT_SIZE);
    FUZZ_CHECK(site[TEXT_SIZE] == 0x5a);
    TimeStamp stamp{};
    Int parsed = parseTimeStamp(text, stamp);
    FUZZ_CHECK(parsed == 0 || parsed == -1);
    if (parsed == 0) { // a stamp that is counted is a real date and time
        FUZZ_CHECK(stamp.month >= 1 && stamp.month <= 12); // the page indexes month names by it
        FUZZ_CHECK(stamp.day >= 1 && stamp.day <= 31 && stamp.hour <= 23 && stamp.minute <= 59 &&
                   stamp.second <= 59);
    } else {
        FUZZ_CHECK(stamp.year == 0 && stamp.month == 0); // left untouched
    }
    for (const std::string &pattern : getHomePagePatterns())
        FUZZ_CHECK(!pattern.empty());
    delete[] text;
    return 0;
}
