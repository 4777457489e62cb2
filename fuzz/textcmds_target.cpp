// Fuzz target: the text-change engine. The first byte picks the command
// and the representation (UTF-8 or Latin-1), the second the hard-wrap
// width; the rest is the document's text. Besides surviving any bytes, the
// results must keep a few laws that hold for every text: ROT13 undoes
// itself, trimming and hard wrapping change nothing the second time, and
// UNIX leaves no lone LF.
#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

#include "fuzz_util.h"
#include "textcmds.h"

using QpTextCmds::Command;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2)
        return 0;
    const bool utf8 = (data[0] & 0x80) != 0;
    const int pick = data[0] & 0x7f;
    const int width = 1 + data[1] % 100;
    const QByteArrayView text(reinterpret_cast<const char *>(data + 2),
                              static_cast<qsizetype>(size - 2));

    constexpr Command commands[] = {Command::Upper,     Command::Lower,    Command::Switch,
                                    Command::Left,      Command::Right,    Command::TrimLeft,
                                    Command::TrimRight, Command::TrimBoth, Command::Hex,
                                    Command::Unix,      Command::Rot13,    Command::Invert};
    constexpr int command_count = sizeof commands / sizeof commands[0];
    if (pick % (command_count + 1) == command_count) {
        const QByteArray wrapped = QpTextCmds::hardWrap(text, utf8, width);
        FUZZ_CHECK(QpTextCmds::hardWrap(wrapped, utf8, width) == wrapped);
        return 0;
    }
    const Command command = commands[pick % (command_count + 1)];
    const QByteArray result = QpTextCmds::transform(command, text, utf8);
    switch (command) {
    case Command::Rot13:
        FUZZ_CHECK(QpTextCmds::transform(command, result, utf8) == text);
        break;
    case Command::TrimLeft:
    case Command::TrimRight:
    case Command::TrimBoth:
        FUZZ_CHECK(QpTextCmds::transform(command, result, utf8) == result);
        break;
    case Command::Unix:
        for (qsizetype i = 0; i < result.size(); ++i)
            if (result[i] == '\n')
                FUZZ_CHECK(i > 0 && result[i - 1] == '\r');
        break;
    default:
        break;
    }
    return 0;
}
