// Fuzz target: the profile layer. The input up to its first 0xFF byte is
// the file's content; after it comes a script of operations, one per line:
// an operation letter and the fields section|key|value. Names are mapped
// onto letters, digits and a few signs (with blanks only inside), values
// onto printable ASCII, so that what a write stores is exactly what a read
// of it must give back, whatever else the file holds.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

#include "fuzz_util.h"
#include "profile.h"

namespace {

QString path;

QString plainName(const QByteArray &raw) {
    static const char alphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.- ";
    QString name;
    for (char c : raw)
        name += QChar(alphabet[static_cast<unsigned char>(c) % (sizeof alphabet - 1)]);
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("S") : name;
}

QString plainValue(const QByteArray &raw) {
    QString value;
    for (char c : raw)
        value += QChar(0x20 + static_cast<unsigned char>(c) % 95);
    return value.trimmed();
}

void runOperation(Profile &profile, const QByteArray &line) {
    if (line.isEmpty())
        return;
    const QList<QByteArray> fields = line.mid(1).split('|');
    const QString section = plainName(fields.value(0));
    const QString key = plainName(fields.value(1));
    const QString value = plainValue(fields.value(2));
    switch (line[0] % 5) {
    case 0: { // write, then read back
        FUZZ_CHECK(profile.write(section, key, value));
        const std::optional<QString> back = profile.read(section, key);
        FUZZ_CHECK(back.has_value() && *back == value);
        FUZZ_CHECK(profile.keys(section).contains(key, Qt::CaseInsensitive));
        // The name may be given in another case.
        FUZZ_CHECK(profile.read(section.toUpper(), key.toLower()) == back);
        break;
    }
    case 1:
        (void)profile.read(section, key);
        break;
    case 2:
        FUZZ_CHECK(profile.deleteSection(section));
        break;
    case 3:
        (void)profile.removeKey(section, key);
        break;
    case 4:
        (void)profile.keys(section);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    path = QString::fromStdString(fuzz::makeScratchDir()) + QStringLiteral("/QUILLPAD.INI");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf('\xff');
    const QByteArray content = split < 0 ? input : input.left(split);
    const QByteArray script = split < 0 ? QByteArray() : input.mid(split + 1);
    fuzz::writeFile(path.toStdString(), reinterpret_cast<const std::uint8_t *>(content.constData()),
                    static_cast<std::size_t>(content.size()));

    Profile profile(path);
    // What the file holds before any write: the keys of its first sections.
    // (Every call reads the whole file, so the numbers are kept small.)
    int sections = 0;
    for (const QByteArray &line : content.split('\n')) {
        const QByteArray t = line.trimmed();
        if (t.startsWith('[') && t.contains(']') && sections++ < 4) {
            const QString section = QString::fromUtf8(t.mid(1, t.indexOf(']') - 1));
            const QStringList keys = profile.keys(section);
            for (qsizetype i = 0; i < keys.size() && i < 8; ++i)
                (void)profile.read(section, keys[i]);
        }
    }
    int count = 0;
    for (const QByteArray &line : script.split('\n'))
        if (count++ < 16)
            runOperation(profile, line);
    return 0;
}
