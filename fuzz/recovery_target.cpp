// Fuzz target: the reader of recovery files, which reads what a crash left
// on disk. The input is the file. Besides surviving any bytes: a file that
// reads back writes out to bytes that read back the same, a refusal always
// says why, and a journal's changes either apply to a small text within
// its bounds or are refused with a reason.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

#include "fuzz_util.h"
#include "recfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QpRecFile::Document document;
    QString why;
    if (!QpRecFile::decode(bytes, document, &why)) {
        FUZZ_CHECK(!why.isEmpty());
        return 0;
    }
    QpRecFile::Document again;
    FUZZ_CHECK(QpRecFile::decode(QpRecFile::encode(document), again));
    FUZZ_CHECK(again.path == document.path && again.slot == document.slot &&
               again.utf8 == document.utf8 && again.unixFlag == document.unixFlag &&
               again.stamp == document.stamp && again.journal == document.journal &&
               again.fingerprint == document.fingerprint && again.body == document.body);
    if (!document.journal)
        return 0;
    QByteArray text = "one\r\ntwo\r\nthree\r\n";
    why.clear();
    if (!QpRecFile::replay(document.body, text, &why))
        FUZZ_CHECK(!why.isEmpty());
    return 0;
}
