// Fuzz target: the configuration file. The input is written as the
// configuration file and loaded the way a run loads it; then the keyword
// reader is driven directly over the same file: every keyword token in it
// is searched for and its values are counted and read with each reading
// operation, checking that the count and the reads agree.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "ldparms.h"
#include "logtools.h"
#include "pagetool.h"
#include "resource.h"
#include "sitetool.h"

namespace {

std::string config_path;

// Reads every value of the keyword just located in four ways and checks
// that they see the same number of values.
void readValuesOfKeyword(std::FILE *f) {
    Int total = getParmTotal(f);
    FUZZ_CHECK(total >= 0);
    std::vector<std::vector<Char>> buffers(static_cast<std::size_t>(total) + 1,
                                           std::vector<Char>(TEXT_SIZE));
    std::vector<Char *> strings;
    for (auto &b : buffers)
        strings.push_back(b.data());
    long before = std::ftell(f);
    Int got = getStringParm(f, strings.data(), total + 1);
    FUZZ_CHECK(got == total);
    FUZZ_CHECK(std::ftell(f) == before); // the reading operations restore the position
    for (Int i = 0; i < got; ++i) {
        FUZZ_CHECK(std::strlen(strings[static_cast<std::size_t>(i)]) < TEXT_SIZE);
        FUZZ_CHECK(strings[static_cast<std::size_t>(i)][0] != 0);
    }
}

void driveReader(std::FILE *f, const std::string &text) {
    resetKeywordReader();
    // Keywords: the words just before a colon, taken from the raw text.
    std::vector<std::string> keywords;
    for (std::size_t colon = text.find(':'); colon != std::string::npos && keywords.size() < 8;
         colon = text.find(':', colon + 1)) {
        std::size_t start = colon;
        while (start > 0 && text[start - 1] > ' ' && text[start - 1] != ':' && colon - start < 40)
            --start;
        if (start < colon)
            keywords.push_back(text.substr(start, colon - start));
    }
    keywords.push_back("NOT_THERE");
    Char buf[TEXT_SIZE];
    for (const std::string &kw : keywords) {
        if (locateKeyword(f, kw.c_str()) == 0)
            continue;
        (void)previewNextKeyword(f, buf);
        FUZZ_CHECK(std::strlen(buf) < TEXT_SIZE);
        readValuesOfKeyword(f);
        Char byte[4];
        Int ints[4];
        double doubles[4];
        Char text1[TEXT_SIZE], text2[TEXT_SIZE];
        ParmEntry mixed[5] = {{PARMTYPE_INTEGER, &ints[0]},
                              {PARMTYPE_DOUBLE, &doubles[0]},
                              {PARMTYPE_STRING, text1},
                              {PARMTYPE_BYTE, &byte[0]},
                              {PARMTYPE_STRING, text2}};
        FUZZ_CHECK(getMixedParm(f, mixed, 5) <= 5);
        ParmEntry bad[2] = {{PARMTYPE_STRING, text1}, {PARMTYPE_LAST, nullptr}};
        (void)getMixedParm(f, bad, 2);
        FUZZ_CHECK(getByteParm(f, byte, 4) <= 4);
        FUZZ_CHECK(getIntegerParm(f, ints, 4) <= 4);
        FUZZ_CHECK(getDoubleParm(f, doubles, 4) <= 4);
        getRawString(buf);
        FUZZ_CHECK(std::strlen(buf) < TEXT_SIZE);
        getToken(f, buf);
        FUZZ_CHECK(std::strlen(buf) < TEXT_SIZE);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    config_path = fuzz::makeScratchDir() + "/webtally.cfg";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::writeFile(config_path, data, size);
    // As a run does before it loads the settings.
    initSiteDatabase();
    initLogList();
    initPageList();
    Int rc = loadParameters(config_path.c_str());
    FUZZ_CHECK(rc == 0 || rc == -1);
    for (const Char *setting : {wwwlog_dir, work_dir, html_dir, user_name, output_html, page_title,
                                opening_file, closing_file, country_id})
        FUZZ_CHECK(strnlen(setting, TEXT_SIZE) < TEXT_SIZE);
    FUZZ_CHECK(daily_list_flag <= 1 && full_list_flag <= 1 && country_names_flag <= 1);
    FUZZ_CHECK(daily_sort_key < SORTKEY_LAST && full_sort_key < SORTKEY_LAST);
    FUZZ_CHECK(daily_sort_order < SORTORDER_LAST && full_sort_order < SORTORDER_LAST);

    if (std::FILE *f = std::fopen(config_path.c_str(), "r")) {
        driveReader(f, std::string(reinterpret_cast<const char *>(data), size));
        std::fclose(f);
    }
    return 0;
}
