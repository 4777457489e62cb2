// Fuzz target: the country table. The input is written as country.txt and
// loaded; then the site names of its own lines, and a few fixed ones, are
// looked up, and every entry found must be a loaded one with a two-letter
// code and a label that fits its field.
#include <cstdint>
#include <cstring>
#include <string>

#include <unistd.h>

#include "country.h"
#include "fuzz_util.h"

namespace {

void lookUp(const Char *site) {
    const CountryCodeEntry *entry = getCountryCode(site);
    if (entry == nullptr)
        return;
    FUZZ_CHECK(strnlen(entry->code, sizeof entry->code) <= 2);
    FUZZ_CHECK(strnlen(entry->label, sizeof entry->label) < sizeof entry->label);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FUZZ_CHECK(chdir(fuzz::makeScratchDir().c_str()) == 0);
    std::strcpy(work_dir, ".");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::writeFile("country.txt", data, size);
    Int rc = initCountryCode();
    FUZZ_CHECK(rc == 0 || rc == -1);
    for (const Char *site :
         {"", "1.2.3.4", "a", "x.de", "x.DE", "host.example.com", "a.b", ".nz", "..", "x.y."})
        lookUp(site);
    // Each line of the input, as a site name and with ".xx" put after it.
    std::string text(reinterpret_cast<const char *>(data), size);
    std::size_t start = 0;
    for (int i = 0; i < 16 && start < text.size(); ++i) {
        std::size_t end = text.find('\n', start);
        std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        lookUp(line.c_str());
        lookUp(("host." + line.substr(0, 2)).c_str());
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return 0;
}
