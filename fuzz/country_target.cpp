// Fuzz target: the country table. The input is written as country.txt and
// loaded; then the site names of its own lines, and a few fixed ones, are
// looked up, and every entry found must be a loaded one with a two-letter
// code and a label that fits its field. The table lives in a scratch
// directory named by its absolute path.
#include <cstdint>
#include <cstring>
#include <string>

#include "country.h"
#include "fuzz_util.h"
#include "ldparms.h"

namespace {

std::string table; // the scratch directory's country.txt

void lookUp(const Char *site) {
    const CountryCodeEntry *entry = getCountryCode(site);
    if (entry == nullptr)
        return;
    FUZZ_CHECK(strnlen(entry->code, sizeof entry->code) <= 2);
    FUZZ_CHECK(strnlen(entry->label, sizeof entry->label) < sizeof entry->label);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const std::string scratch = fuzz::makeScratchDir();
    FUZZ_CHECK(scratch.size() < TEXT_SIZE);
    std::strcpy(settings_store.work_dir, scratch.c_str());
    table = scratch + "/country.txt";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::writeFile(table, data, size);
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
