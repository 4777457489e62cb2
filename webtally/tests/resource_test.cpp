// Lexical rules and state handling of the keyword-file reader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "resource.h"

namespace {

// A file with the given bytes, opened for reading, removed at the end.
class KeywordFile {
  public:
    // Writes the bytes by length, so NUL bytes in the content reach the file too. The checks are
    // EXPECTs because a constructor cannot use the ASSERT macros, which return from the function.
    explicit KeywordFile(const std::string &bytes) {
        // mkstemp replaces the X's in place, so this must be a writable array, and path_ can be
        // set only after the call.
        char path[] = "/tmp/wt_resource_XXXXXX";
        int fd = mkstemp(path);
        EXPECT_GE(fd, 0);
        path_ = path;
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        fp_ = std::fopen(path_.c_str(), "r");
        // The reader keeps its current line and search position outside the FILE, so without this
        // reset a test would start with what the previous file left behind.
        resetKeywordReader();
    }
    ~KeywordFile() {
        // fp_ is null when fopen failed, and fclose must not be given null.
        if (fp_)
            std::fclose(fp_);
        unlink(path_.c_str());
    }
    // The stream stays owned by this object and is closed with it.
    FILE *fp() const { return fp_; }

  private:
    std::string path_;
    FILE *fp_ = nullptr;
};

// All string values of keyword, read with a count larger than any list here.
std::vector<std::string> readStrings(FILE *fp, Int count = 64) {
    // All buffers exist before their addresses are taken; adding one later could move the Char
    // arrays and leave the pointers dangling.
    std::vector<std::array<Char, TEXT_SIZE>> bufs(static_cast<std::size_t>(count));
    std::vector<Char *> ptrs;
    for (auto &b : bufs)
        ptrs.push_back(b.data());
    // Returns how many values were stored, which may be fewer than count; the buffers after that
    // hold no value.
    Int n = getStringParm(fp, ptrs.data(), count);
    std::vector<std::string> out;
    for (Int i = 0; i < n; ++i)
        out.emplace_back(ptrs[static_cast<std::size_t>(i)]);
    return out;
}

using Values = std::vector<std::string>;

} // namespace

TEST(ScanList, MatchesListCharactersButNeverTheNul) {
    EXPECT_EQ(scanList(",;", ','), 1);
    EXPECT_EQ(scanList(",;", ';'), 1);
    EXPECT_EQ(scanList(",;", 'a'), 0);
    // The NUL that ends the list is not one of its characters. A plain strchr would find it and
    // report a match.
    EXPECT_EQ(scanList(",;", '\0'), 0);
}

// Where a comment character stands decides what it does: in "abc#x" it ends the whole list, in
// "abc #x" it drops the rest of the line and the next line still adds values. An empty quoted
// value ends the list too, since an empty token is also what the reader gives at the end of the
// file.
TEST(Values, LexicalRules) {
    struct Row {
        const char *name;
        std::string file;
        Values values;
    } rows[] = {
        {"delimiters make no empty values", "KEY: a,,b;c\n", {"a", "b", "c"}},
        {"values over several lines, comment and empty lines skipped",
         "KEY:\n\n# note\n  a b\n! more\nc\nNEXT: z\n",
         {"a", "b", "c"}},
        {"backslashes: doubled in quotes, single in quotes, unquoted",
         "KEY: \"C:\\\\WWW\" \"C:\\WWW\" C:\\WWW\n",
         {"C:\\WWW", "C:WWW", "C:\\WWW"}},
        {"a value ending in a colon is a keyword token", "KEY: a C: b\n", {"a"}},
        {"quoted keyword token ends the list too", "KEY: a \"B:\" c\n", {"a"}},
        {"comment right after a token ends the values", "KEY: abc#x\nd\n", {"abc"}},
        {"comment after a delimiter ends the values", "KEY: abc,#x\nd\n", {"abc"}},
        {"comment right after the colon ends the values", "KEY:#x\nd\n", {}},
        {"comment after white space drops the rest of the line", "KEY: abc #x\nd\n", {"abc", "d"}},
        {"comment after a delimiter and a blank drops the line", "KEY: a, #x\nb\n", {"a", "b"}},
        {"comment after the colon and a blank", "KEY: # note\nd e\n", {"d", "e"}},
        {"empty quoted value counts as no value", "KEY: \"\" a\n", {}},
        {"quotes keep separators, comment characters and escaped quotes",
         "KEY: \"a, b \\\"c\\\" #d|\" e\n",
         {"a, b \"c\" #d|", "e"}},
        {"unterminated quote runs to the line end", "KEY: \"abc def\nx\n", {"abc def", "x"}},
        {"trailing backslash in quotes ends the value", "KEY: \"abc\\\nd\n", {"abc", "d"}},
        {"last line without a line end keeps its last character", "KEY: abc", {"abc"}},
        {"carriage return and line feed", "KEY: a\r\nb\r\n", {"a", "b"}},
        {"token directly after the colon", "KEY:a;b\n", {"a", "b"}},
        {"other characters stay in unquoted tokens", "KEY: a\"b x=y/z\n", {"a\"b", "x=y/z"}},
        {"keyword found in an indented comment line", "  #KEY: x\ny\n", {"x", "y"}},
        {"rightmost occurrence in a line wins", "KEY: a KEY: b\n", {"b"}},
        {"pattern matches inside longer text", "XKEY: q\n", {"q"}},
        {"tab is white space", "KEY:\ta\t#c\nb\n", {"a", "b"}},
        {"keyword on a later line ends the list", "KEY: a\nb OTHER: c\n", {"a", "b"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        KeywordFile f(r.file);
        ASSERT_EQ(locateKeyword(f.fp(), "KEY"), 1);
        // Counting comes before reading on purpose: the count must agree with the list and leave
        // it unread for the next line.
        EXPECT_EQ(getParmTotal(f.fp()), static_cast<Int>(r.values.size()));
        EXPECT_EQ(readStrings(f.fp()), r.values);
    }
}

// A keyword is matched with its letter case and with the colon directly behind it. The comment
// line is skipped because # is its first character; the indented "  #KEY:" among the lexical rules
// is found.
TEST(KeywordSearch, AbsentOrCaseDifferent) {
    struct Row {
        const char *name;
        std::string file;
    } rows[] = {
        {"other case", "key: x\nKey: y\n"},
        {"whole-line comment", "#KEY: x\n"},
        {"no colon", "KEY x\n"},
        {"blank before colon", "KEY : x\n"},
        {"empty file", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        KeywordFile f(r.file);
        EXPECT_EQ(locateKeyword(f.fp(), "KEY"), 0);
    }
}

TEST(KeywordSearch, StartsAfterLastFoundLineAndWrapsOnce) {
    KeywordFile f("A: 1\nB: 2\nA: 3\nC: 4\n");
    // Reads the values right after the search, so the number tells which of the lines with that
    // keyword was found.
    auto next = [&](const char *kw) {
        EXPECT_EQ(locateKeyword(f.fp(), kw), 1) << kw;
        return readStrings(f.fp());
    };
    EXPECT_EQ(next("A"), Values{"1"});
    EXPECT_EQ(next("B"), Values{"2"});
    EXPECT_EQ(next("A"), Values{"3"}); // the search begins on the line after B
    EXPECT_EQ(next("A"), Values{"1"}); // ...and wraps round to the start
    EXPECT_EQ(next("C"), Values{"4"});
    EXPECT_EQ(next("B"), Values{"2"});
    // A failed search leaves the file at its start: the first A is next.
    EXPECT_EQ(locateKeyword(f.fp(), "MISSING"), 0);
    // A search going on from B in the second line would have given 3.
    EXPECT_EQ(next("A"), Values{"1"});
}

TEST(KeywordSearch, ValuesOverLinesDoNotMoveTheNextSearch) {
    // Reading the values of A walks over the B line; the next search still
    // begins on the line after A, so B is found there.
    KeywordFile f("A: 1\n2 B: x\nA: 9\n");
    ASSERT_EQ(locateKeyword(f.fp(), "A"), 1);
    // The 2 comes from the second line, where the token "B:" ends the list.
    EXPECT_EQ(readStrings(f.fp()), (Values{"1", "2"}));
    ASSERT_EQ(locateKeyword(f.fp(), "B"), 1);
    EXPECT_EQ(readStrings(f.fp()), Values{"x"});
}

TEST(LongLines, ReadInPiecesOf255) {
    // 300 characters: one line of 255, then one of 45. The keyword straddles
    // the boundary, so only its tail "Y:" stands in the second piece.
    std::string line = std::string(253, 'y') + "KEY: a " + std::string(40, 'z');
    // 253 + 7 + 40 characters. The first piece ends in "KE", the second starts with "Y: a ".
    ASSERT_EQ(line.size(), 300u);
    {
        KeywordFile f(line + "\n");
        // Neither piece holds "KEY:" as a whole, so the search fails and leaves the file at its
        // start for the next one.
        EXPECT_EQ(locateKeyword(f.fp(), "KEY"), 0);
        ASSERT_EQ(locateKeyword(f.fp(), "Y"), 1);
        EXPECT_EQ(readStrings(f.fp()), (Values{"a", std::string(40, 'z')}));
    }
    {
        // A 255-character line ends exactly at the piece boundary; its line
        // feed alone makes an empty line, which is skipped.
        std::string v(250, 'v');
        KeywordFile f("KEY: " + v + "\nw\n");
        ASSERT_EQ(locateKeyword(f.fp(), "KEY"), 1);
        EXPECT_EQ(readStrings(f.fp()), (Values{v, "w"}));
    }
    {
        // Thousands of characters: every piece is a token of at most 255.
        std::string huge(5000, 'h');
        KeywordFile f("KEY: " + huge + "\nEND: x\n");
        ASSERT_EQ(locateKeyword(f.fp(), "KEY"), 1);
        Values got = readStrings(f.fp());
        // The first piece has room for 250 h's after "KEY: ". The other 4750 fill 18 pieces of 255
        // and one of 160, which makes 20 tokens.
        ASSERT_EQ(got.size(), 20u);
        std::size_t sum = 0;
        for (const auto &s : got) {
            EXPECT_LE(s.size(), 255u);
            sum += s.size();
        }
        // No character may be lost or read twice where two pieces meet.
        EXPECT_EQ(sum, 5000u);
        EXPECT_EQ(locateKeyword(f.fp(), "END"), 1);
    }
}

TEST(LongLines, QuotedValueAtPieceEnd) {
    // An unterminated quote and a trailing backslash at the 255th character.
    std::string q = "KEY: \"" + std::string(248, 'q') + "\\";
    // 6 characters up to the quote, 248 q's and the backslash. The backslash has nothing left to
    // escape and is dropped, and the end of the piece closes the quote.
    ASSERT_EQ(q.size(), 255u);
    KeywordFile f(q + "\nr\n");
    ASSERT_EQ(locateKeyword(f.fp(), "KEY"), 1);
    EXPECT_EQ(readStrings(f.fp()), (Values{std::string(248, 'q'), "r"}));
}

TEST(Robustness, BinaryGarbage) {
    // The fixed seed gives the same bytes on each run, so a failing round can be repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::string bytes(20000, '\0');
        for (auto &b : bytes)
            b = static_cast<char>(rng() & 0xff);
        // Sprinkle colons, quotes and backslashes so that tokens and keywords occur.
        for (int i = 0; i < 500; ++i)
            bytes[rng() % bytes.size()] = ":\"\\\n#, "[rng() % 7];
        // The leading line feed ends whatever garbage line came before, so that KEY starts a line
        // of its own and is sure to be found.
        bytes += "\nKEY: ok\n";
        KeywordFile f(bytes);
        ASSERT_EQ(locateKeyword(f.fp(), "KEY"), 1);
        Int total = getParmTotal(f.fp());
        // Room for one value more than counted, so that a count that is too low shows up; it also
        // gives at least one buffer when the total is 0.
        Values got = readStrings(f.fp(), total + 1);
        EXPECT_EQ(static_cast<Int>(got.size()), total);
        Char name[TEXT_SIZE];
        // The result is not checked, as the garbage decides whether a keyword follows; the call
        // just has to return.
        previewNextKeyword(f.fp(), name);
        // A keyword that does not occur drives the search through all of the garbage, and it must
        // still come to an end.
        EXPECT_EQ(locateKeyword(f.fp(), "ABSENT"), 0);
    }
}

TEST(Conversions, IntegerCutTo16BitsAndByte) {
    KeywordFile f("N: 70000 7x abc -5 +12 32768 65535 4294967296 -70000\nB: 300 -1 65\n");
    ASSERT_EQ(locateKeyword(f.fp(), "N"), 1);
    Int ints[9] = {};
    ASSERT_EQ(getIntegerParm(f.fp(), ints, 9), 9);
    // The low 16 bits are kept and read as signed: 70000 - 65536 = 4464, 32768 becomes -32768,
    // 65535 becomes -1, and 4294967296, which is 2 to the 32nd, becomes 0. "7x" gives its leading
    // digits, and "abc" gives 0 yet counts as a value.
    const Int want[9] = {4464, 7, 0, -5, 12, -32768, -1, 0, -4464};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(ints[i], want[i]) << i;

    ASSERT_EQ(locateKeyword(f.fp(), "B"), 1);
    Char bytes[3] = {};
    ASSERT_EQ(getByteParm(f.fp(), bytes, 3), 3);
    // 300 - 256 = 44. The cast matters for the -1 below: as a signed Char it would compare as -1,
    // not 255.
    EXPECT_EQ(static_cast<Uchar>(bytes[0]), 44);
    EXPECT_EQ(static_cast<Uchar>(bytes[1]), 255);
    EXPECT_EQ(bytes[2], 'A');
}

TEST(Conversions, Double) {
    KeywordFile f("D: 2.5 1e3 -0.25 x\n");
    ASSERT_EQ(locateKeyword(f.fp(), "D"), 1);
    double d[4] = {};
    // "x" is no number but still counts, and is stored as 0.
    ASSERT_EQ(getDoubleParm(f.fp(), d, 4), 4);
    EXPECT_DOUBLE_EQ(d[0], 2.5);
    EXPECT_DOUBLE_EQ(d[1], 1000.0);
    EXPECT_DOUBLE_EQ(d[2], -0.25);
    EXPECT_DOUBLE_EQ(d[3], 0.0);
}

TEST(Conversions, MixedListAndUnknownType) {
    KeywordFile f("M: 5 2.5 text 65\nM: 1 2\n");
    Int i = 0;
    double d = 0;
    Char s[TEXT_SIZE] = {};
    Char b = 0;
    // Each token is converted by the type of the entry at its position and stored through that
    // entry's pointer. The byte entry takes 65 as a number, hence 'A'.
    ParmEntry list[] = {
        {PARMTYPE_INTEGER, &i}, {PARMTYPE_DOUBLE, &d}, {PARMTYPE_STRING, s}, {PARMTYPE_BYTE, &b}};
    ASSERT_EQ(locateKeyword(f.fp(), "M"), 1);
    EXPECT_EQ(getMixedParm(f.fp(), list, 4), 4);
    EXPECT_EQ(i, 5);
    EXPECT_DOUBLE_EQ(d, 2.5);
    EXPECT_STREQ(s, "text");
    EXPECT_EQ(b, 'A');

    // The search goes on after the first M line, so this finds the second one with the values 1
    // and 2.
    ASSERT_EQ(locateKeyword(f.fp(), "M"), 1);
    ParmEntry bad[] = {{PARMTYPE_INTEGER, &i}, {static_cast<ParmType>(9), &d}};
    EXPECT_EQ(getMixedParm(f.fp(), bad, 2), -1);
    // Entries before the unknown type are already stored when the call fails, so -1 does not mean
    // that nothing was changed.
    EXPECT_EQ(i, 1);
}

TEST(Counting, CountLimitsWhatIsRead) {
    KeywordFile f("K: a b c\n");
    ASSERT_EQ(locateKeyword(f.fp(), "K"), 1);
    // The third value is there but must not be stored, as the caller gave just two buffers.
    EXPECT_EQ(readStrings(f.fp(), 2), (Values{"a", "b"}));
}

TEST(Counting, TotalAndPreviewConsumeNothing) {
    KeywordFile f("A: 1 2\n3\nB: x\n");
    ASSERT_EQ(locateKeyword(f.fp(), "A"), 1);
    Char name[TEXT_SIZE];
    // The preview looks past the values 1, 2 and 3 on two lines and gives the name without its
    // colon.
    EXPECT_EQ(previewNextKeyword(f.fp(), name), 1);
    EXPECT_STREQ(name, "B");
    EXPECT_EQ(getParmTotal(f.fp()), 3);
    // The second call would give less if the first had used up values.
    EXPECT_EQ(getParmTotal(f.fp()), 3);
    EXPECT_EQ(readStrings(f.fp()), (Values{"1", "2", "3"}));

    ASSERT_EQ(locateKeyword(f.fp(), "B"), 1);
    EXPECT_EQ(previewNextKeyword(f.fp(), name), 0);
    // With no keyword ahead the name is emptied; the "B" from the earlier call must not remain.
    EXPECT_STREQ(name, "");
    EXPECT_EQ(readStrings(f.fp()), Values{"x"});
}

TEST(Tokens, StreamEndsWithEmptyTokens) {
    KeywordFile f("a b\n#c\n\nd");
    Char tok[TEXT_SIZE];
    Values got;
    // Three tokens and two calls past the end. The comment and the empty line give no token, and
    // "d" counts although no line end follows it.
    for (int i = 0; i < 5; ++i) {
        getToken(f.fp(), tok);
        got.emplace_back(tok);
    }
    EXPECT_EQ(got, (Values{"a", "b", "d", "", ""}));
}

TEST(RawString, RestOfLineUnchanged) {
    KeywordFile f("KEY: raw \"text\" # here\nnext\n");
    ASSERT_EQ(locateKeyword(f.fp(), "KEY"), 1);
    Char raw[TEXT_SIZE];
    // Takes no file: it hands out what is left of the line the reader holds, from right behind the
    // colon. The leading blank, the quotes and the # therefore all stay.
    getRawString(raw);
    EXPECT_STREQ(raw, " raw \"text\" # here");
    // The first call used up the line, and this one does not move on to "next".
    getRawString(raw);
    EXPECT_STREQ(raw, "");
}
