// Command-line parsing and file-name expansion; no widgets involved.
#include "cmdline.h"

#include "files.h"
#include "nativename.h"

namespace {

enum class Switch { Minimized, ReadOnly, Illegal };

// Compares the whole word in upper case, so "-ro" matches, while "-read" or a lone "-" is Illegal.
Switch classify(const QString &word) {
    const QString upper = word.toUpper();
    if (upper == QLatin1String("-MIN") || upper == QLatin1String("-M"))
        return Switch::Minimized;
    if (upper == QLatin1String("-RO") || upper == QLatin1String("-R"))
        return Switch::ReadOnly;
    return Switch::Illegal;
}

} // namespace

CommandLine parseCommandLine(const QStringList &words) {
    CommandLine cmd;
    qsizetype i = 0;
    // i outlives this loop, so the next one starts at the first file name. Empty words are skipped
    // without ending the switches, and after a file name even "-RO" is taken as a file.
    for (; i < words.size(); ++i) {
        const QString &word = words[i];
        if (word.isEmpty())
            continue;
        if (!word.startsWith(u'-'))
            break;
        switch (classify(word)) {
        case Switch::Minimized:
            cmd.minimized = true;
            break;
        case Switch::ReadOnly:
            cmd.readOnly = true;
            break;
        case Switch::Illegal:
            cmd.illegal.append(word);
            break;
        }
    }
    for (; i < words.size(); ++i) {
        if (!words[i].isEmpty())
            cmd.files.append(words[i]);
    }
    return cmd;
}

// Quotes toggle a state and are dropped wherever they stand: a"b c"d gives the one word ab cd.
// inWord is kept apart from word so that "" yields an empty word, while a run of blanks yields
// none. An unclosed quote takes in the rest of the line.
QStringList splitCommandWords(const QString &line) {
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (const QChar c : line) {
        if (c == u'"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == u' ' || c == u'\t')) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word.append(c);
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

QString joinCommandWords(const QStringList &words) {
    QStringList parts;
    for (const QString &word : words) {
        // An empty word needs quotes too, or it would vanish when the line is split again.
        if (word.isEmpty() || word.contains(u' ') || word.contains(u'\t'))
            parts.append(u'"' + word + u'"');
        else
            parts.append(word);
    }
    return parts.join(u' ');
}

QString illegalParameterMessage(const QString &word) {
    return QStringLiteral("Illegal command line parameter - '") + word + u'\'';
}

QStringList expandFileName(const QString &name, const QString &cwd) {
    // The name is made absolute first, so a relative wildcard is matched under cwd.
    return QpFiles::expandWildcard(QpNativeName::absolutePath(name, cwd));
}
