// Multi-pattern line scanner.
//
// The texts form an Aho-Corasick automaton turned into a full transition
// table over byte classes (bytes that occur in no text share class 0, which
// always leads back to the start state). A state's output is the set of
// texts that end there, including those reached through failure links.
//
// In the start state no partial match is pending, so the scan may jump
// ahead to the next position where a text can begin: the prefilter compares
// 16 or 32 positions at a time against the first bytes (up to three) of
// every text. Starting the automaton afresh at such a position is exact: no
// match begins in the bytes skipped.
//
// A LF is in no text, so the automaton is in its start state at every line
// start and no match spans two lines.
//
// The vector code is for x86-64 (SSE2 always, AVX2 where the processor has
// it); every other target takes the portable path beside it, built on the
// C library's memchr.
#include "scan.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace {

constexpr std::size_t MAX_STATES = 65535; // states are 16-bit in the table

} // namespace

bool LineScanner::build(const std::vector<std::string> &patterns) {
    if (patterns.size() > MAX_PATTERNS)
        return false;
    *this = LineScanner{};

    std::vector<std::pair<std::string, std::uint32_t>> texts; // text and its bit
    for (std::size_t i = 0; i < patterns.size(); ++i)
        if (!patterns[i].empty() && patterns[i].find('\n') == std::string::npos)
            texts.emplace_back(patterns[i], std::uint32_t{1} << i);
    if (texts.empty())
        return true;

    // Bytes of the patterns are looked up as unsigned char, whatever the
    // signedness of char.
    for (const auto &[text, bit] : texts)
        for (char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if (byte_class_[c] == 0)
                byte_class_[c] = static_cast<unsigned char>(classes_++);
        }

    // The trie: goto[state * classes_ + class], -1 where there is no edge.
    std::vector<std::int32_t> go(classes_, -1);
    std::vector<std::uint32_t> out(1, 0);
    std::size_t states = 1;
    for (const auto &[text, bit] : texts) {
        std::size_t s = 0;
        for (char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            std::int32_t &edge = go[s * classes_ + byte_class_[c]];
            if (edge < 0) {
                if (states >= MAX_STATES)
                    return false;
                edge = static_cast<std::int32_t>(states++);
                go.resize(states * classes_, -1);
                out.push_back(0);
            }
            s = static_cast<std::size_t>(go[s * classes_ + byte_class_[c]]);
        }
        out[s] |= bit;
    }

    // Breadth-first: each state's missing edges follow its failure state,
    // whose row is complete by then.
    delta_.assign(states * classes_, 0);
    std::vector<std::size_t> fail(states, 0);
    std::deque<std::size_t> queue;
    for (std::size_t c = 0; c < classes_; ++c) {
        std::int32_t t = go[c];
        if (t > 0) {
            delta_[c] = static_cast<std::uint16_t>(t);
            queue.push_back(static_cast<std::size_t>(t));
        }
    }
    while (!queue.empty()) {
        std::size_t s = queue.front();
        queue.pop_front();
        out[s] |= out[fail[s]];
        for (std::size_t c = 0; c < classes_; ++c) {
            std::int32_t t = go[s * classes_ + c];
            if (t < 0) {
                delta_[s * classes_ + c] = delta_[fail[s] * classes_ + c];
                continue;
            }
            fail[static_cast<std::size_t>(t)] = delta_[fail[s] * classes_ + c];
            delta_[s * classes_ + c] = static_cast<std::uint16_t>(t);
            queue.push_back(static_cast<std::size_t>(t));
        }
    }
    output_ = std::move(out);
    empty_ = false;

    std::size_t shortest = texts.front().first.size();
    for (const auto &[text, bit] : texts) {
        shortest = std::min(shortest, text.size());
        starts_[static_cast<unsigned char>(text[0])] = true;
    }
    // The longest prefix (up to 3 bytes) with few enough different values
    // makes the sharpest filter.
    for (std::size_t length = std::min<std::size_t>(shortest, 3); length > 0; --length) {
        std::vector<std::string> prefixes;
        for (const auto &[text, bit] : texts) {
            std::string p = text.substr(0, length);
            if (std::find(prefixes.begin(), prefixes.end(), p) == prefixes.end())
                prefixes.push_back(p);
        }
        if (prefixes.size() > MAX_FILTER_STARTS)
            continue;
        prefix_length_ = length;
        prefix_count_ = prefixes.size();
        for (std::size_t j = 0; j < prefixes.size(); ++j)
            for (std::size_t i = 0; i < length; ++i)
                std::memset(prefix_[i][j], static_cast<unsigned char>(prefixes[j][i]), 32);
        break;
    }
#ifdef __x86_64__
    wide_ = __builtin_cpu_supports("avx2");
#endif
    return true;
}

namespace {

using Rows = unsigned char[LineScanner::MAX_FILTER_STARTS][32];

#ifdef __x86_64__

// The first position in [pos, size - K] where K bytes equal one of the n
// prefixes, or the position where fewer than a vector and K - 1 bytes are
// left (the caller looks at those one by one).
template <std::size_t K>
__attribute__((target("avx2"))) std::size_t findPrefixWide(const unsigned char *data,
                                                           std::size_t pos, std::size_t size,
                                                           const Rows *rows, std::size_t n) {
    for (; pos + 32 + K - 1 <= size; pos += 32) {
        __m256i v[K];
        for (std::size_t i = 0; i < K; ++i)
            v[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + pos + i));
        __m256i hit = _mm256_setzero_si256();
        for (std::size_t j = 0; j < n; ++j) {
            __m256i m = _mm256_cmpeq_epi8(
                v[0], _mm256_load_si256(reinterpret_cast<const __m256i *>(rows[0][j])));
            for (std::size_t i = 1; i < K; ++i)
                m = _mm256_and_si256(
                    m, _mm256_cmpeq_epi8(
                           v[i], _mm256_load_si256(reinterpret_cast<const __m256i *>(rows[i][j]))));
            hit = _mm256_or_si256(hit, m);
        }
        if (unsigned bits = static_cast<unsigned>(_mm256_movemask_epi8(hit)))
            return pos + static_cast<std::size_t>(__builtin_ctz(bits));
    }
    return pos;
}

template <std::size_t K>
std::size_t findPrefix(const unsigned char *data, std::size_t pos, std::size_t size,
                       const Rows *rows, std::size_t n, bool wide) {
    if (wide) {
        pos = findPrefixWide<K>(data, pos, size, rows, n);
        if (pos + 32 + K - 1 <= size)
            return pos; // found
    }
    for (; pos + 16 + K - 1 <= size; pos += 16) {
        __m128i v[K];
        for (std::size_t i = 0; i < K; ++i)
            v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + pos + i));
        __m128i hit = _mm_setzero_si128();
        for (std::size_t j = 0; j < n; ++j) {
            __m128i m =
                _mm_cmpeq_epi8(v[0], _mm_load_si128(reinterpret_cast<const __m128i *>(rows[0][j])));
            for (std::size_t i = 1; i < K; ++i)
                m = _mm_and_si128(
                    m, _mm_cmpeq_epi8(
                           v[i], _mm_load_si128(reinterpret_cast<const __m128i *>(rows[i][j]))));
            hit = _mm_or_si128(hit, m);
        }
        if (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hit)))
            return pos + static_cast<std::size_t>(__builtin_ctz(bits));
    }
    return pos;
}

#else

// The same contract without vectors: memchr finds the first byte of a lone
// prefix; with several, the position comes back unchanged and the caller's
// table of start bytes does the work.
template <std::size_t K>
std::size_t findPrefix(const unsigned char *data, std::size_t pos, std::size_t size,
                       const Rows *rows, std::size_t n, bool) {
    if (n != 1)
        return pos;
    while (pos + K <= size) {
        const void *first = std::memchr(data + pos, rows[0][0][0], size - pos - (K - 1));
        if (first == nullptr)
            return size - (K - 1);
        pos = static_cast<std::size_t>(static_cast<const unsigned char *>(first) - data);
        std::size_t i = 1;
        while (i < K && data[pos + i] == rows[i][0][0])
            ++i;
        if (i == K)
            return pos;
        ++pos;
    }
    return pos;
}

#endif

} // namespace

// The first position at or after pos where a text can begin, or size. A
// position that cannot begin one may come back too (the automaton then
// simply stays in its start state); one that can is never passed over.
std::size_t LineScanner::skip(const unsigned char *data, std::size_t pos, std::size_t size) const {
    switch (prefix_length_) {
    case 1:
        pos = findPrefix<1>(data, pos, size, prefix_, prefix_count_, wide_);
        break;
    case 2:
        pos = findPrefix<2>(data, pos, size, prefix_, prefix_count_, wide_);
        break;
    case 3:
        pos = findPrefix<3>(data, pos, size, prefix_, prefix_count_, wide_);
        break;
    default:
        break;
    }
    while (pos < size && !starts_[data[pos]])
        ++pos;
    return pos;
}

void LineScanner::scan(const Char *data, std::size_t size, std::uint32_t enough,
                       void (*on_hit)(void *context, const ScanHit &hit), void *context) const {
    if (empty_)
        return;
    const auto *d = reinterpret_cast<const unsigned char *>(data);
    const std::uint16_t *delta = delta_.data();
    const std::uint32_t *output = output_.data();
    std::size_t pos = 0;
    std::size_t unseen = 0; // start of the bytes on_hit has not been given
    while (pos < size) {
        pos = skip(d, pos, size);
        std::size_t s = 0;
        std::uint32_t mask = 0;
        while (pos < size) {
            s = delta[s * classes_ + byte_class_[d[pos++]]];
            mask = output[s];
            if (mask != 0 || s == 0)
                break;
        }
        if (mask == 0)
            continue;

        // The first match of its line ends at pos. Find the line and the
        // end of its text, then collect every other text up to that end.
        const void *lf_before = memrchr(d + unseen, '\n', pos - unseen);
        std::size_t start =
            lf_before
                ? static_cast<std::size_t>(static_cast<const unsigned char *>(lf_before) - d) + 1
                : unseen;
        const void *lf_after = std::memchr(d + pos, '\n', size - pos);
        std::size_t line_end =
            lf_after ? static_cast<std::size_t>(static_cast<const unsigned char *>(lf_after) - d)
                     : size;
        std::size_t text_end = line_end;
        if (const void *nul = std::memchr(d + start, 0, line_end - start))
            text_end = static_cast<std::size_t>(static_cast<const unsigned char *>(nul) - d);
        else if (lf_after != nullptr && line_end > start && d[line_end - 1] == '\r')
            text_end = line_end - 1;
        if (pos <= text_end) {
            while (pos < text_end && (mask & enough) == 0) {
                if (s == 0) {
                    pos = skip(d, pos, text_end);
                    if (pos >= text_end)
                        break;
                }
                s = delta[s * classes_ + byte_class_[d[pos++]]];
                mask |= output[s];
            }
            on_hit(context, ScanHit{start, text_end, mask});
        }
        pos = unseen = line_end + 1;
    }
}

#ifdef __x86_64__

namespace {

// Line ends in data[0, size) counted 32 bytes at a time; returns how far it
// got (the rest is left to the caller).
__attribute__((target("avx2,popcnt"))) std::size_t
countLineEndsWide(const Char *data, std::size_t size, std::size_t &count) {
    const __m256i lf = _mm256_set1_epi8('\n');
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i));
        count += static_cast<std::size_t>(__builtin_popcount(
            static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lf)))));
    }
    return i;
}

} // namespace

std::size_t countLineEnds(const Char *data, std::size_t size) {
    std::size_t count = 0;
    std::size_t i = 0;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"))
        i = countLineEndsWide(data, size, count);
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    // Each byte lane counts up to 255 line ends before the lanes are summed.
    while (i + 16 <= size) {
        __m128i lanes = zero;
        for (int round = 0; round < 255 && i + 16 <= size; ++round, i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, lf));
        }
        __m128i sums = _mm_sad_epu8(lanes, zero);
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    }
    for (; i < size; ++i)
        count += data[i] == '\n' ? 1 : 0;
    return count;
}

#else

std::size_t countLineEnds(const Char *data, std::size_t size) {
    std::size_t count = 0;
    const Char *end = data + size;
    while (const void *lf = std::memchr(data, '\n', static_cast<std::size_t>(end - data))) {
        ++count;
        data = static_cast<const Char *>(lf) + 1;
    }
    return count;
}

#endif
