// Multi-pattern line scanner: finds, in one pass over a block of log lines,
// the lines that contain any of up to 32 texts and which texts each holds.
//
// The texts are compiled into one automaton (every text searched at once,
// byte for byte and case-sensitive); a vector prefilter skips the bytes
// where no text can begin. A line ends at LF. As the line readers hand lines
// out as C strings, a line's text ends at its first NUL or at the CR before
// its LF, whichever comes first; only occurrences inside that text count.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "webtally.h"

// One line that holds at least one of the texts.
struct ScanHit {
    std::size_t start; // offset of the line's first byte in the block
    std::size_t
        end; // offset just past the line's text (its first NUL, CR LF, LF or the block's end)
    std::uint32_t mask; // bit i set: text i occurs in the line's text (see LineScanner::scan)
};

class LineScanner {
  public:
    static constexpr std::size_t MAX_PATTERNS = 32;
    static constexpr std::size_t MAX_FILTER_STARTS = 8; // compares per 16 bytes in the prefilter

    // Compiles the texts; text i is reported as bit i. A text that is empty
    // or holds a LF can never occur in a line and is left out. false when
    // there are more than MAX_PATTERNS texts.
    [[nodiscard]] bool build(const std::vector<std::string> &patterns);

    // Calls on_hit(context, hit) for every line of data[0, size) that holds
    // one of the texts, in line order. hit.mask holds every text of the
    // line, except that the search of a line stops as soon as its mask holds
    // a bit of `enough` (texts that settle the line whatever else it holds).
    // The scan never reads a line again after its hit, so on_hit may
    // overwrite that line, data[hit.end] included.
    void scan(const Char *data, std::size_t size, std::uint32_t enough,
              void (*on_hit)(void *context, const ScanHit &hit), void *context) const;

  private:
    std::size_t skip(const unsigned char *data, std::size_t pos, std::size_t size) const;

    std::vector<std::uint16_t> delta_;   // next state: delta_[state * classes_ + class]
    std::vector<std::uint32_t> output_;  // texts that end on reaching a state
    unsigned char byte_class_[256] = {}; // 0: a byte in no text
    std::size_t classes_ = 1;
    bool empty_ = true; // no text to find

    // Prefilter: positions whose first prefix_length_ bytes (1 to 3) begin
    // some text; 0 when there are too many different beginnings, and then
    // only the table starts_ is asked.
    std::size_t prefix_length_ = 0;
    std::size_t prefix_count_ = 0; // rows used in prefix_
    bool wide_ = false;            // the processor has 32-byte vectors (AVX2)
    // prefix_[i][j]: byte i of beginning j, repeated over a whole vector.
    alignas(32) unsigned char prefix_[3][MAX_FILTER_STARTS][32] = {};
    bool starts_[256] = {}; // byte begins some text
};

// Number of LF bytes in data[0, size).
[[nodiscard]] std::size_t countLineEnds(const Char *data, std::size_t size);
