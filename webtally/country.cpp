// Country names: the table of work_dir/country.txt and the look-up of the
// country that a visitor's site name belongs to.
//
// Entry points: initCountryCode (load the table) and getCountryCode (look a
// site up). The table is country_list, up to 511 entries in file order, each
// taken from the heap on its own, with a null slot after the last one. A
// line of the file is "CC Name": the code in characters 1-2, one separator
// character that is not examined, and the name from character 4 on (cut to
// 63 characters). The first empty line ends the table. At most the first
// READ_LIMIT bytes of the file are read (fileio), so that a huge or endless
// file cannot hold up the run.
//
// Beside the table a small index maps each two-byte code to the first entry
// that carries it, so a look-up costs no walk of the table; the answer is the
// same as that of a walk from slot 0 (the first entry with the code wins).
#include "country.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "fileio.h"
#include "ldparms.h"

namespace {

constexpr std::size_t COUNTRY_LIST_SIZE = 512; // the last slot always stays null
constexpr std::size_t MAX_COUNTRIES = COUNTRY_LIST_SIZE - 1;
constexpr std::size_t MAX_LINE = TEXT_SIZE - 1; // characters of a line that are looked at

std::array<std::unique_ptr<CountryCodeEntry>, COUNTRY_LIST_SIZE>
    country_list; // null after the last entry

// Slot + 1 of the first entry with a two-character code, by the code's two
// bytes; 0 when no entry has that code.
std::array<std::uint16_t, 65536> code_index;

unsigned codeKey(unsigned char first, unsigned char second) {
    return static_cast<unsigned>(first) << 8 | second;
}

void clearTable() {
    for (auto &entry : country_list)
        entry.reset();
    code_index.fill(0);
}

// Takes the next line of text from at on, without its line end (LF, and a
// CR before it), into line, keeping at most MAX_LINE characters; the rest of
// an overlong line is passed over so that it cannot turn into an entry of
// its own. false at the end of the text.
bool takeLine(const std::string &text, std::size_t &at, std::string &line) {
    if (at >= text.size())
        return false;
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos)
        end = text.size();
    // One more than kept, to see a CR before the LF.
    line.assign(text, at, std::min(end - at, MAX_LINE + 1));
    at = end + 1;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > MAX_LINE)
        line.resize(MAX_LINE);
    return true;
}

// Fills entry from one non-empty line of the file.
void parseCountryLine(const std::string &line, CountryCodeEntry &entry) {
    std::size_t code_len = std::min<std::size_t>(line.size(), 2);
    std::memcpy(entry.code, line.data(), code_len);
    entry.code[code_len] = '\0';
    std::size_t label_len = 0;
    if (line.size() > 3) {
        label_len = std::min(line.size() - 3, sizeof entry.label - 1);
        std::memcpy(entry.label, line.data() + 3, label_len);
    }
    entry.label[label_len] = '\0';
}

void indexEntry(std::size_t slot) {
    const CountryCodeEntry &entry = *country_list[slot];
    if (entry.code[0] == '\0' || entry.code[1] == '\0')
        return; // a one-character code never equals a looked-up code
    std::uint16_t &index = code_index[codeKey(static_cast<unsigned char>(entry.code[0]),
                                              static_cast<unsigned char>(entry.code[1]))];
    if (index == 0)
        index = static_cast<std::uint16_t>(slot + 1); // slot < COUNTRY_LIST_SIZE
}

bool isNumericAddress(const Char *site) {
    for (const Char *p = site; *p != '\0'; ++p)
        if (!((*p >= '0' && *p <= '9') || *p == '.'))
            return false;
    return true;
}

char toCapital(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

} // namespace

Int initCountryCode() {
    clearTable();
    // Without COUNTRY_NAMES an absent table is no failure worth a word.
    std::string text;
    if (!readSmallFile(work_dir, COUNTRY_FILE_NAME, text, country_names_flag == 0))
        return -1;

    std::string line;
    std::size_t at = 0;
    for (std::size_t slot = 0;; ++slot) {
        if (!takeLine(text, at, line))
            return -1; // the file ended without an empty line: what was read stays
        if (line.empty())
            return 0;
        if (slot == MAX_COUNTRIES)
            return -1; // the table is full; the rest of the file is not read
        country_list[slot].reset(new (std::nothrow) CountryCodeEntry{});
        if (!country_list[slot])
            return -1;
        parseCountryLine(line, *country_list[slot]);
        indexEntry(slot);
    }
}

const CountryCodeEntry *getCountryCode(const Char *site) {
    if (isNumericAddress(site))
        return nullptr;
    std::size_t len = std::strlen(site);
    char code[2] = {'U', 'S'};
    if (len >= 3 && site[len - 3] == '.') {
        code[0] = toCapital(site[len - 2]);
        code[1] = toCapital(site[len - 1]);
    }
    std::uint16_t index = code_index[codeKey(static_cast<unsigned char>(code[0]),
                                             static_cast<unsigned char>(code[1]))];
    return index == 0 ? nullptr : country_list[index - 1].get();
}
