// The text-change engine and the hard wrap. Everything works on bytes with
// a fast path for ASCII (a 256-entry table per command); only characters
// beyond ASCII in a UTF-8 document are decoded, so a command over a whole
// large document costs little more than one pass over its bytes.
#include "textcmds.h"

#include <QChar>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace QpTextCmds {

int decodeUtf8(const unsigned char *p, const unsigned char *end, char32_t &cp) {
    const unsigned char b0 = p[0];
    int length = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1Fu;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0Fu;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07u;
        min = 0x10000;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0u) != 0x80u)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

namespace {

// Pieces of about this many bytes are done between two progress calls.
constexpr qsizetype ChunkBytes = qsizetype{1} << 20;

using Table = std::array<unsigned char, 256>;

// Per-byte tables for Latin-1 documents (and for the ASCII bytes of UTF-8
// documents). A character whose simple case mapping lies outside Latin-1
// (such as the y with diaeresis) keeps its code: the document cannot hold
// the result.
unsigned char latin1Upper(unsigned c) {
    const char32_t u = QChar::toUpper(static_cast<char32_t>(c));
    return static_cast<unsigned char>(u <= 0xFF ? u : c);
}
unsigned char latin1Lower(unsigned c) {
    const char32_t l = QChar::toLower(static_cast<char32_t>(c));
    return static_cast<unsigned char>(l <= 0xFF ? l : c);
}

Table makeTable(Command command) {
    Table table{};
    for (unsigned c = 0; c < 256; ++c) {
        unsigned char r = static_cast<unsigned char>(c);
        switch (command) {
        case Command::Upper:
            r = latin1Upper(c);
            break;
        case Command::Lower:
            r = latin1Lower(c);
            break;
        case Command::Switch:
            r = latin1Upper(c) == c ? latin1Lower(c) : latin1Upper(c);
            break;
        case Command::Rot13:
            if ((c >= 'A' && c <= 'M') || (c >= 'a' && c <= 'm'))
                r = static_cast<unsigned char>(c + 13);
            else if ((c >= 'N' && c <= 'Z') || (c >= 'n' && c <= 'z'))
                r = static_cast<unsigned char>(c - 13);
            break;
        default:
            break;
        }
        table[c] = r;
    }
    return table;
}

const Table &tableFor(Command command) {
    static const Table upper = makeTable(Command::Upper);
    static const Table lower = makeTable(Command::Lower);
    static const Table swap = makeTable(Command::Switch);
    static const Table rot13 = makeTable(Command::Rot13);
    switch (command) {
    case Command::Upper:
        return upper;
    case Command::Lower:
        return lower;
    case Command::Switch:
        return swap;
    default:
        return rot13;
    }
}

void appendUtf8(QByteArray &out, char32_t cp) {
    if (cp < 0x80) {
        out.append(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.append(static_cast<char>(0xC0 | (cp >> 6)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(static_cast<char>(0xE0 | (cp >> 12)));
        out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (cp >> 18)));
        out.append(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

const unsigned char *bytes(QByteArrayView text) {
    return reinterpret_cast<const unsigned char *>(text.data());
}

// Case conversion of the characters beyond ASCII in a UTF-8 document:
// [p, end) holds no ASCII byte. Valid characters are converted by the
// Unicode rules (UPPER and LOWER with the full mappings, so a sharp s
// becomes SS; SWITCH character by character); invalid bytes stay.
void convertCaseRun(Command command, const unsigned char *p, const unsigned char *end,
                    QByteArray &out) {
    QString segment;
    auto flush = [&] {
        if (segment.isEmpty())
            return;
        out.append(command == Command::Upper ? segment.toUpper().toUtf8()
                                             : segment.toLower().toUtf8());
        segment.clear();
    };
    while (p < end) {
        char32_t cp = 0;
        const int length = decodeUtf8(p, end, cp);
        if (length == 0) {
            flush();
            out.append(static_cast<char>(*p));
            ++p;
            continue;
        }
        if (command == Command::Switch) {
            const char32_t upper = QChar::toUpper(cp);
            appendUtf8(out, upper == cp ? QChar::toLower(cp) : upper);
        } else {
            segment.append(QStringView(QChar::fromUcs4(cp)));
        }
        p += length;
    }
    flush();
}

// Length of the run of ASCII bytes at the start of [p, end), eight bytes at
// a time.
qsizetype asciiRun(const unsigned char *p, const unsigned char *end) {
    const unsigned char *q = p;
    while (end - q >= 8) {
        std::uint64_t word;
        std::memcpy(&word, q, 8);
        if (word & 0x8080808080808080ull)
            break;
        q += 8;
    }
    while (q < end && *q < 0x80)
        ++q;
    return q - p;
}

// Appends table[b] for every byte b of [p, p + n).
void appendMapped(const Table &table, const unsigned char *p, qsizetype n, QByteArray &out) {
    const qsizetype at = out.size();
    out.resize(at + n);
    auto *o = reinterpret_cast<unsigned char *>(out.data()) + at;
    for (qsizetype i = 0; i < n; ++i)
        o[i] = table[p[i]];
}

// UPPER, LOWER, SWITCH, ROT13: no line structure involved.
void mapCharacters(Command command, QByteArrayView text, bool utf8, QByteArray &out) {
    const Table &table = tableFor(command);
    const unsigned char *p = bytes(text);
    const unsigned char *end = p + text.size();
    if (!utf8 || command == Command::Rot13) {
        // ROT13 moves ASCII letters only, and no byte of a multi-byte UTF-8
        // sequence is one.
        appendMapped(table, p, end - p, out);
        return;
    }
    while (p < end) {
        const qsizetype ascii = asciiRun(p, end);
        appendMapped(table, p, ascii, out);
        p += ascii;
        const unsigned char *run = p;
        while (p < end && *p >= 0x80)
            ++p;
        if (p > run)
            convertCaseRun(command, run, p, out);
    }
}

// Calls line(start, end) for every line of text[from, to) and sep(at) for
// every CR LF separator after a line; from must be a line start, and to the
// end of the text or just after a separator. The line after a final
// separator (empty) is a line of its own at the end of the text.
template <class LineFn, class SepFn>
void forEachLine(QByteArrayView text, qsizetype from, qsizetype to, LineFn line, SepFn sep) {
    const char *data = text.data();
    qsizetype start = from;
    qsizetype search = from;
    while (search < to) {
        const void *hit = std::memchr(data + search, '\n', static_cast<size_t>(to - search));
        if (!hit)
            break;
        const qsizetype lf = static_cast<const char *>(hit) - data;
        if (lf > start && data[lf - 1] == '\r') {
            line(start, lf - 1);
            sep(lf - 1);
            start = lf + 1;
        }
        search = lf + 1;
    }
    if (start < to || to == text.size())
        line(start, to);
}

// Writes code in upper-case hex without leading zeros and a blank at o;
// returns the end of what it wrote (at most 7 bytes: codes are below
// 0x110000).
char *putHex(char *o, char32_t code) {
    static const char digits[] = "0123456789ABCDEF";
    int shift = 20;
    while (shift > 0 && (code >> shift) == 0)
        shift -= 4;
    for (; shift >= 0; shift -= 4)
        *o++ = digits[(code >> shift) & 0xF];
    *o++ = ' ';
    return o;
}

// A character of n bytes takes at most three output bytes per input byte
// ("41 " for one byte, "7FF " for two, "FFFF " for three, "10FFFF " for
// four), so 3 * length is always room enough.
void hexLine(const unsigned char *p, const unsigned char *end, bool utf8, QByteArray &out) {
    const qsizetype at = out.size();
    out.resize(at + 3 * (end - p));
    char *o = out.data() + at;
    while (p < end) {
        char32_t cp = *p;
        int length = 1;
        if (utf8 && *p >= 0x80) {
            length = decodeUtf8(p, end, cp);
            if (length == 0) {
                cp = *p;
                length = 1;
            }
        }
        o = putHex(o, cp);
        p += length;
    }
    out.truncate(o - out.constData());
}

void transformLine(Command command, QByteArrayView text, qsizetype start, qsizetype end, bool utf8,
                   QByteArray &out) {
    const char *data = text.data();
    switch (command) {
    case Command::Left:
        if (end > start && (data[start] == ' ' || data[start] == '\t'))
            ++start;
        break;
    case Command::Right:
        out.append(' ');
        break;
    case Command::TrimLeft:
    case Command::TrimRight:
    case Command::TrimBoth:
        if (command != Command::TrimRight)
            while (start < end && data[start] == ' ')
                ++start;
        if (command != Command::TrimLeft)
            while (end > start && data[end - 1] == ' ')
                --end;
        break;
    case Command::Hex:
        hexLine(bytes(text) + start, bytes(text) + end, utf8, out);
        return;
    default:
        break;
    }
    out.append(data + start, end - start);
}

// INVERT: code c to 255 - c, except the CR LF pairs that separate lines.
void invert(QByteArrayView text, qsizetype from, qsizetype to, bool utf8, QByteArray &out) {
    const unsigned char *data = bytes(text);
    qsizetype i = from;
    if (!utf8) {
        const qsizetype base = out.size();
        out.resize(base + (to - from));
        auto *o = reinterpret_cast<unsigned char *>(out.data()) + base;
        for (; i < to; ++i, ++o) {
            if (data[i] == '\r' && i + 1 < to && data[i + 1] == '\n') {
                *o++ = '\r';
                *o = '\n';
                ++i;
                continue;
            }
            *o = static_cast<unsigned char>(255 - data[i]);
        }
        return;
    }
    while (i < to) {
        if (data[i] == '\r' && i + 1 < to && data[i + 1] == '\n') {
            out.append("\r\n", 2);
            i += 2;
            continue;
        }
        char32_t cp = 0;
        const int length = decodeUtf8(data + i, data + to, cp);
        if (length == 0 || cp > 0xFF) {
            const qsizetype n = length == 0 ? 1 : length;
            out.append(reinterpret_cast<const char *>(data + i), n);
            i += n;
            continue;
        }
        appendUtf8(out, 0xFF - cp);
        i += length;
    }
}

// UNIX: a line feed without a carriage return before it gets one.
void unixToDos(QByteArrayView text, qsizetype from, qsizetype to, QByteArray &out) {
    const char *data = text.data();
    qsizetype start = from;
    qsizetype search = from;
    while (search < to) {
        const void *hit = std::memchr(data + search, '\n', static_cast<size_t>(to - search));
        if (!hit)
            break;
        const qsizetype lf = static_cast<const char *>(hit) - data;
        if (lf == 0 || data[lf - 1] != '\r') {
            out.append(data + start, lf - start);
            out.append('\r');
            start = lf;
        }
        search = lf + 1;
    }
    out.append(data + start, to - start);
}

// The end of the piece that starts at from: about ChunkBytes on, just after
// a CR LF separator (so no line and no UTF-8 sequence is split).
qsizetype chunkEnd(QByteArrayView text, qsizetype from) {
    const qsizetype size = text.size();
    if (size - from <= ChunkBytes)
        return size;
    qsizetype at = from + ChunkBytes;
    while (at < size) {
        const void *hit = std::memchr(text.data() + at, '\n', static_cast<size_t>(size - at));
        if (!hit)
            break;
        const qsizetype lf = static_cast<const char *>(hit) - text.data();
        if (text[lf - 1] == '\r')
            return lf + 1;
        at = lf + 1;
    }
    return size;
}

int percentOf(qsizetype done, qsizetype total) {
    return total <= 0 ? 100 : static_cast<int>(done * 100 / total);
}

qsizetype expectedSize(Command command, qsizetype size) {
    switch (command) {
    case Command::Hex:
        return size * 3;
    case Command::Invert:
    case Command::Unix:
        return size + size / 8;
    default:
        return size + size / 64;
    }
}

// Characters of a wrapped line: byte offsets of each character's start.
void characterStarts(const unsigned char *p, qsizetype length, bool utf8,
                     std::vector<qsizetype> &starts) {
    starts.clear();
    qsizetype i = 0;
    while (i < length) {
        starts.push_back(i);
        int n = 1;
        if (utf8 && p[i] >= 0x80) {
            char32_t cp = 0;
            n = decodeUtf8(p + i, p + length, cp);
            if (n == 0)
                n = 1;
        }
        i += n;
    }
    starts.push_back(length);
}

void wrapLine(QByteArrayView text, qsizetype start, qsizetype end, bool utf8, qsizetype width,
              std::vector<qsizetype> &starts, QByteArray &out) {
    const char *data = text.data();
    // A line with no more bytes than the limit has no more characters.
    if (end - start <= width) {
        out.append(data + start, end - start);
        return;
    }
    characterStarts(bytes(text) + start, end - start, utf8, starts);
    const auto count = static_cast<qsizetype>(starts.size()) - 1;
    qsizetype first = 0; // first character of the rest of the line
    while (count - first > width) {
        qsizetype cut = first + width; // one past the piece's last character
        for (qsizetype k = first + width - 1; k >= first; --k) {
            if (data[start + starts[static_cast<size_t>(k)]] == ' ') {
                cut = k + 1;
                break;
            }
        }
        const qsizetype from = starts[static_cast<size_t>(first)];
        const qsizetype to = starts[static_cast<size_t>(cut)];
        out.append(data + start + from, to - from);
        out.append("\r\n", 2);
        first = cut;
    }
    const qsizetype from = starts[static_cast<size_t>(first)];
    out.append(data + start + from, (end - start) - from);
}

} // namespace

std::optional<Command> commandFromName(const QString &name) {
    struct Row {
        const char *name;
        Command command;
    };
    // clang-format off
    static const Row rows[] = {
        {"UPPER",     Command::Upper},     {"LOWER",     Command::Lower},
        {"SWITCH",    Command::Switch},    {"LEFT",      Command::Left},
        {"RIGHT",     Command::Right},     {"TRIMLEFT",  Command::TrimLeft},
        {"TRIMRIGHT", Command::TrimRight}, {"TRIMBOTH",  Command::TrimBoth},
        {"HEX",       Command::Hex},       {"UNIX",      Command::Unix},
        {"ROT13",     Command::Rot13},     {"INVERT",    Command::Invert},
    };
    // clang-format on
    for (const Row &row : rows)
        if (name == QLatin1String(row.name))
            return row.command;
    return std::nullopt;
}

QByteArray transform(Command command, QByteArrayView text, bool utf8, const QpProgress &progress) {
    QByteArray out;
    out.reserve(expectedSize(command, text.size()));
    qsizetype from = 0;
    do {
        const qsizetype to = chunkEnd(text, from);
        switch (command) {
        case Command::Upper:
        case Command::Lower:
        case Command::Switch:
        case Command::Rot13:
            mapCharacters(command, text.sliced(from, to - from), utf8, out);
            break;
        case Command::Invert:
            invert(text, from, to, utf8, out);
            break;
        case Command::Unix:
            unixToDos(text, from, to, out);
            break;
        case Command::Left:
        case Command::Right:
        case Command::TrimLeft:
        case Command::TrimRight:
        case Command::TrimBoth:
        case Command::Hex:
            forEachLine(
                text, from, to,
                [&](qsizetype start, qsizetype end) {
                    transformLine(command, text, start, end, utf8, out);
                },
                [&](qsizetype) { out.append(lineBreak(command)); });
            break;
        }
        from = to;
        if (progress)
            progress(percentOf(from, text.size()));
    } while (from < text.size());
    return out;
}

QByteArray lineBreak(Command command) {
    // Make Hex shows the pair's codes too, then keeps the break.
    return command == Command::Hex ? QByteArrayLiteral("D A\r\n") : QByteArrayLiteral("\r\n");
}

QByteArray transform(Command command, QByteArray &&text, bool utf8, const QpProgress &progress) {
    const bool caseCommand =
        command == Command::Upper || command == Command::Lower || command == Command::Switch;
    bool inPlace =
        command == Command::Rot13 || (!utf8 && (caseCommand || command == Command::Invert));
    if (!inPlace && utf8 && caseCommand)
        inPlace = asciiRun(bytes(text), bytes(text) + text.size()) == text.size();
    if (!inPlace)
        return transform(command, QByteArrayView(text), utf8, progress);

    QByteArray result = std::move(text);
    auto *data = reinterpret_cast<unsigned char *>(result.data()); // detaches if shared
    const qsizetype size = result.size();
    const Table *table = command == Command::Invert ? nullptr : &tableFor(command);
    qsizetype from = 0;
    do {
        const qsizetype to = std::min(size, from + ChunkBytes);
        if (table) {
            for (qsizetype i = from; i < to; ++i)
                data[i] = (*table)[data[i]];
            from = to;
        } else {
            qsizetype i = from;
            while (i < to) {
                // A CR LF pair separating lines stays (it may straddle two
                // pieces: i then ends one past to).
                if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') {
                    i += 2;
                    continue;
                }
                data[i] = static_cast<unsigned char>(255 - data[i]);
                ++i;
            }
            from = i;
        }
        if (progress)
            progress(percentOf(from, size));
    } while (from < size);
    return result;
}

QByteArray hardWrap(QByteArrayView text, bool utf8, int width, const QpProgress &progress) {
    const qsizetype limit = width < 1 ? 1 : width;
    QByteArray out;
    out.reserve(text.size() + text.size() / 16);
    std::vector<qsizetype> starts;
    qsizetype from = 0;
    do {
        const qsizetype to = chunkEnd(text, from);
        forEachLine(
            text, from, to,
            [&](qsizetype start, qsizetype end) {
                wrapLine(text, start, end, utf8, limit, starts, out);
            },
            [&](qsizetype) { out.append("\r\n", 2); });
        from = to;
        if (progress)
            progress(percentOf(from, text.size()));
    } while (from < text.size());
    return out;
}

} // namespace QpTextCmds
