// The multi-pattern line scanner against a plain per-line search, over
// random text built from a small alphabet so that texts overlap, share
// prefixes and run into line ends, NUL bytes and CR bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "scan.h"

namespace {

// A copy of what the scan callback receives, so that whole result lists compare with one ==. Bit i
// of mask stands for patterns[i].
struct Hit {
    std::size_t start, end;
    std::uint32_t mask;
    bool operator==(const Hit &) const = default;
};

// What a line reader hands out: the line up to its first NUL, or up to the
// CR of a CR LF end; then every text searched in it.
std::vector<Hit> reference(const std::string &data, const std::vector<std::string> &patterns) {
    std::vector<Hit> hits;
    // Data that ends in a LF gives no extra empty line, since start then equals the size and the
    // loop ends.
    for (std::size_t start = 0; start < data.size();) {
        std::size_t lf = data.find('\n', start);
        std::size_t line_end = lf == std::string::npos ? data.size() : lf;
        // A NUL beyond this line's end belongs to a later line and is ignored. One inside the line
        // hides the rest of it from the search.
        std::size_t end = data.find('\0', start);
        if (end == std::string::npos || end > line_end) {
            end = line_end;
            // The CR goes only when a LF follows: "a\r" as the last bytes keeps it, "a\r\n" does
            // not, and "a\r\r\n" loses just one. The end > start test keeps the index from falling
            // before the data on an empty first line.
            if (lf != std::string::npos && end > start && data[end - 1] == '\r')
                --end;
        }
        std::string text = data.substr(start, end - start);
        std::uint32_t mask = 0;
        // An empty text would be found in every line, so it is skipped, but it still uses up its
        // bit. The shift needs i below 32.
        for (std::size_t i = 0; i < patterns.size(); ++i)
            if (!patterns[i].empty() && text.find(patterns[i]) != std::string::npos)
                mask |= std::uint32_t{1} << i;
        if (mask != 0)
            hits.push_back({start, end, mask});
        // Goes on after the LF even if a NUL cut the line short, so bytes behind the NUL never
        // start a line of their own.
        start = line_end + 1;
    }
    return hits;
}

// With enough at 0 the tests expect the full mask for every line.
std::vector<Hit> scanned(const LineScanner &scanner, const std::string &data,
                         std::uint32_t enough = 0) {
    std::vector<Hit> hits;
    scanner.scan(
        data.data(), data.size(), enough,
        [](void *context, const ScanHit &hit) {
            static_cast<std::vector<Hit> *>(context)->push_back({hit.start, hit.end, hit.mask});
        },
        &hits);
    return hits;
}

std::string randomText(std::mt19937 &random, const std::string &alphabet, std::size_t size) {
    std::string text(size, ' ');
    // Plain remainders of the engine's output give the same text with every standard library,
    // which a distribution would not promise. The alphabet must not be empty.
    for (char &c : text)
        c = alphabet[random() % alphabet.size()];
    return text;
}

struct PatternSet {
    const char *name;
    std::vector<std::string> patterns;
};

TEST(LineScanner, AgreesWithAPlainSearch) {
    const PatternSet sets[] = {
        {"home patterns and pages sharing prefixes",
         {"/~ab/ ", "/%7Eab/ ", "/~ab/x", "/x/a", "/a", "b/ "}},
        {"three-byte beginnings", {"/~ab/ ", "/%7Eab/ ", "/~ab/cv", "%7E"}},
        {"one-byte texts", {"a", "/~a", "b"}},
        {"many different starts",
         {"a1", "b2", "c3", "d4", "e5", "f6", "g7", "h8", "i9", "~/", "%7"}},
        {"texts inside texts", {"aaaa", "aa", "a/a", "/a/"}},
        {"a text ending in CR, an empty one and one with a LF", {"a\r", "", "a\nb", "ab"}},
    };
    std::mt19937 random(2024);
    for (const PatternSet &set : sets) {
        SCOPED_TRACE(set.name);
        LineScanner scanner;
        ASSERT_TRUE(scanner.build(set.patterns));
        std::string alphabet = "ab/~%7E \n\r";
        // Added apart, because a NUL inside the literal would end the string there.
        alphabet.push_back('\0');
        for (const std::string &p : set.patterns)
            alphabet += p;
        // Sizes run from 0 to 399, so empty data can come up too.
        for (int round = 0; round < 300; ++round) {
            std::string data = randomText(random, alphabet, random() % 400);
            ASSERT_EQ(scanned(scanner, data), reference(data, set.patterns)) << "round " << round;
        }
    }
}

TEST(LineScanner, LongLinesAndLongBlocks) {
    std::vector<std::string> patterns = {"/~alice/ ", "/%7Ealice/ ", "/~alice/cv.html",
                                         "/products/x.html"};
    LineScanner scanner;
    ASSERT_TRUE(scanner.build(patterns));
    std::string data;
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        // This alphabet has no LF, CR or NUL, so lines end only where the loop ends them.
        data += randomText(random, "abcdefgh ~/%", random() % 300);
        switch (random() % 5) {
        case 0:
            data += "GET /~alice/ HTTP/1.0";
            break;
        case 1:
            data += "GET /~alice/cv.html HTTP/1.0 /products/x.html";
            break;
        case 2:
            // A near miss: the second text wants a space after the slash, but here the line ends.
            data += "/%7Ealice/";
            break;
        default:
            break;
        }
        data += i % 7 == 0 ? "\r\n" : "\n";
    }
    data += std::string(100000, 'z') + "/products/x.html"; // a last line without its end
    EXPECT_EQ(scanned(scanner, data), reference(data, patterns));
}

TEST(LineScanner, StopsSearchingALineOnceItIsSettled) {
    std::vector<std::string> patterns = {"/~a/ ", "/p1", "/p2"};
    LineScanner scanner;
    ASSERT_TRUE(scanner.build(patterns));
    std::string data = "x /p2 /~a/ /p1\n/p2 /p1\n";
    // Only bit 0 counts as enough. The first line holds all three texts, and whether the other
    // bits are set there is left open. The second line lacks the first text, so it must report
    // bits 1 and 2, 2 + 4 = 6.
    std::vector<Hit> hits = scanned(scanner, data, 1);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].mask & 1u, 1u); // settled by the home text
    EXPECT_EQ(hits[1].mask, 6u);      // not settled: every text
}

TEST(LineScanner, NothingToFindAndTooManyTexts) {
    LineScanner scanner;
    ASSERT_TRUE(scanner.build({}));
    EXPECT_TRUE(scanned(scanner, "any\ntext\n").empty());
    // A mask has 32 bits, so a 33rd text has no place and build refuses the set.
    EXPECT_FALSE(scanner.build(std::vector<std::string>(33, "x")));
}

TEST(LineScanner, CountsLineEnds) {
    std::string data(100000, 'x');
    for (std::size_t i = 0; i < data.size(); i += 37)
        data[i] = '\n';
    // Line ends sit at 0, 37, 74 and so on, hence the division rounded up: 100036 / 37 gives 2703.
    EXPECT_EQ(countLineEnds(data.data(), data.size()), (data.size() + 36) / 37);
    EXPECT_EQ(countLineEnds("", 0), 0u);
    EXPECT_EQ(countLineEnds("\n\n\n", 3), 3u);
}

} // namespace
