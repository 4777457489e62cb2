// qpbench: Quill Pad's speed and memory beside the floor of each job,
// measured in one run on this machine.
//
//   qpbench [--dir DIR] [--repeat N] [--small]
//
// makes (once, then reuses) generated English-like text in DIR: a 100 MB
// file with LF line ends, the same text with CR LF line ends, a
// 1,000,000-line document, and 20 MB of text as one line and in lines;
// then times, best of N (default 3):
//   - opening the 100 MB file in a document window of the real frame,
//     against a plain QsciScintilla::setText of its text;
//   - opening the 20 MB line, then End, then a typed key, each until the
//     window has answered, against the same on the text in lines;
//   - saving each, against cp;
//   - UPPER, ROT13 and HEX over the whole 1,000,000-line document, Replace
//     All of "the" by "THE" and Grep with two terms, each through the
//     frame's own command, against the command-line tool (tr, tr, xxd -p,
//     sed, grep -F) plus one hand-over of the tool's result to an edit
//     control (setText);
// and prints one table with figure, floor, ratio, goal and met/missed, plus
// the peak memory of opening and saving against the file's size (and, for
// opening, the peak above the empty editor's per byte of the file). --small
// runs the same jobs on a hundredth of the text, to try the program out.
//
// Every measured step runs in a child process of its own (qpbench --step
// NAME ...), so each peak memory (VmHWM) belongs to one job and one job's
// heap never slows the next. The editor's results of UPPER, ROT13, Replace
// All and Grep are compared with the tools' output (line ends aside), so a
// fast wrong answer shows; the exit status is 1 when a job failed or a
// result differed (a missed goal is only reported).
#include "edit.h"
#include "msgbox.h"
#include "qpedit.h"
#include "recovery.h"
#include "search.h"
#include "textchld.h"

#include <Qsci/qsciscintilla.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// ---- Generated text ----------------------------------------------------------

// Words in falling frequency; word i is drawn with weight 1 / (i + 1), so
// "the" is by far the most common, as in English prose.
// clang-format off
const char *const kWords[] = {
    "the", "of", "and", "to", "a", "in", "is", "it", "that", "was", "for", "on", "with", "as",
    "he", "be", "at", "by", "his", "this", "had", "not", "are", "but", "from", "or", "have",
    "an", "they", "which", "one", "you", "were", "her", "all", "she", "there", "would", "their",
    "we", "him", "been", "has", "when", "who", "will", "more", "no", "if", "out", "so", "said",
    "what", "up", "its", "about", "into", "than", "them", "can", "only", "other", "new", "some",
    "could", "time", "these", "two", "may", "then", "do", "first", "any", "my", "now", "such",
    "like", "our", "over", "man", "me", "even", "most", "made", "after", "also", "did", "many",
    "before", "must", "through", "back", "years", "where", "much", "your", "way", "well", "down",
    "should", "because", "each", "just", "those", "people", "how", "too", "little", "state",
    "good", "very", "make", "world", "still", "own", "see", "men", "work", "long", "get", "here",
    "between", "both", "life", "being", "under", "never", "day", "same", "another", "know",
    "while", "last", "might", "us", "great", "old", "year", "off", "come", "since", "against",
    "go", "came", "right", "used", "take", "three", "river", "house", "lamp", "garden", "window",
    "letter", "morning", "mountain", "quiet", "harbour", "yellow", "bridge", "winter", "candle",
    "market", "silver", "orchard", "journey", "kettle", "meadow", "pocket", "thunder", "violin",
};
// clang-format on
constexpr int kWordCount = static_cast<int>(sizeof kWords / sizeof kWords[0]);

// The two Grep terms: words of middling frequency, so that a few per cent
// of the lines match.
const char *const kGrepTerms[] = {"river", "lamp"};

// splitmix64: a small, fast generator with a fixed seed, so every run makes
// the same text.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
};

// Cumulative weights of kWords for drawing by binary search.
std::vector<double> wordWeights() {
    std::vector<double> cumulative(kWordCount);
    double sum = 0;
    for (int i = 0; i < kWordCount; ++i) {
        sum += 1.0 / (i + 1);
        cumulative[static_cast<size_t>(i)] = sum;
    }
    for (double &c : cumulative)
        c /= sum;
    return cumulative;
}

// One line of 5 to 24 words (about 60 bytes), the first capitalised, ending
// in a full stop.
void appendLine(std::string &out, Random &random, const std::vector<double> &weights) {
    const int words = 5 + static_cast<int>(random.next() % 20);
    for (int w = 0; w < words; ++w) {
        const double u = random.unit();
        const auto it = std::lower_bound(weights.begin(), weights.end(), u);
        const char *word = kWords[std::min<std::ptrdiff_t>(it - weights.begin(), kWordCount - 1)];
        if (w > 0)
            out += ' ';
        const size_t start = out.size();
        out += word;
        if (w == 0)
            out[start] = static_cast<char>(out[start] - 'a' + 'A');
    }
    out += ".\n";
}

// Writes generated text to path: lines until at least bytes bytes (when
// lines is 0) or exactly lines lines. crlf: CR LF line ends instead of LF;
// oneLine: blanks instead of line ends, so the text is a single line.
bool generate(const QString &path, qint64 bytes, qint64 lines, bool crlf, std::uint64_t seed,
              bool oneLine = false) {
    QFile file(path + QStringLiteral(".tmp"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    Random random{seed};
    const std::vector<double> weights = wordWeights();
    std::string chunk;
    qint64 written = 0;
    qint64 count = 0;
    while (lines > 0 ? count < lines : written < bytes) {
        chunk.clear();
        for (int i = 0;
             i < 4096 && (lines > 0 ? count < lines : written + qint64(chunk.size()) < bytes);
             ++i) {
            appendLine(chunk, random, weights);
            if (oneLine) {
                chunk.back() = ' ';
            } else if (crlf) {
                chunk.back() = '\r';
                chunk += '\n';
            }
            ++count;
        }
        if (file.write(chunk.data(), qint64(chunk.size())) != qint64(chunk.size()))
            return false;
        written += qint64(chunk.size());
    }
    file.close();
    QFile::remove(path);
    return QFile::rename(path + QStringLiteral(".tmp"), path);
}

// ---- One measured step (child process) ---------------------------------------

// The process's peak resident memory in kilobytes (VmHWM), 0 when unknown.
qint64 peakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "qpbench: cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    return file.readAll();
}

bool writeAll(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The real frame on the offscreen platform, with every box answered by the
// step's own answer function (anything unexpected is logged and answered
// with its default), and the configuration in a temporary directory.
struct Editor {
    QTemporaryDir config;
    std::function<QpUi::Reply(const QpUi::Shown &)> answer;
    std::unique_ptr<frmEdit> frame;

    Editor() {
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        QpUi::setResponder([this](const QpUi::Shown &shown) {
            if (answer)
                return answer(shown);
            std::fprintf(stderr, "qpbench: unexpected %s \"%s\": %s\n", qPrintable(shown.kind),
                         qPrintable(shown.title), qPrintable(shown.text));
            return QpUi::Reply{};
        });
        frame = std::make_unique<frmEdit>();
        frame->resize(1000, 700);
        frame->show();
        settle();
    }
    ~Editor() {
        // Discard everything: the job is done and only the figures count.
        answer = [](const QpUi::Shown &) {
            QpUi::Reply reply;
            reply.answer = QpUi::Answer::No;
            return reply;
        };
        frame->closeAllDocuments();
        settle();
        frame.reset();
        QpUi::setResponder({});
    }

    frmTextChild *open(const QString &path) {
        frmTextChild *child = frame->openFileInWindow(QFileInfo(path).absoluteFilePath(), false);
        if (!child) {
            std::fprintf(stderr, "qpbench: the editor could not open %s\n", qPrintable(path));
            std::exit(2);
        }
        settle();
        return child;
    }
};

// With QPBENCH_PERF_CTL naming perf's control FIFO (perf record -D -1
// --control fifo:CTL), only the measured part of a step is profiled.
void perfControl(const char *command) {
    const QByteArray fifo = qgetenv("QPBENCH_PERF_CTL");
    if (fifo.isEmpty())
        return;
    if (FILE *ctl = std::fopen(fifo.constData(), "w")) {
        std::fputs(command, ctl);
        std::fclose(ctl);
    }
}

template <class Work> double timed(Work work) {
    perfControl("enable\n");
    QElapsedTimer timer;
    timer.start();
    work();
    settle(); // the window repaints what changed
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    perfControl("disable\n");
    return seconds;
}

// A plain edit control receiving text with setText: the floor of opening,
// and the hand-over half of each tool's floor.
double setTextStep(const QString &path) {
    const QString text = QString::fromUtf8(readAll(path));
    QWidget window;
    window.resize(1000, 700);
    auto *edit = new QsciScintilla(&window);
    edit->resize(1000, 700);
    window.show();
    settle();
    return timed([&] { edit->setText(text); });
}

double openStep(const QString &path) {
    Editor editor;
    return timed([&] { editor.open(path); });
}

double saveStep(const QString &path, const QString &out) {
    Editor editor;
    frmTextChild *child = editor.open(path);
    QFile::remove(out);
    bool ok = false;
    const double seconds = timed([&] { ok = child->saveTo(QFileInfo(out).absoluteFilePath()); });
    if (!ok) {
        std::fprintf(stderr, "qpbench: saving %s failed\n", qPrintable(out));
        std::exit(2);
    }
    return seconds;
}

// A text command over the whole document: UPPER, ROT13, HEX, Replace All or
// Grep through the frame's own command. The resulting text goes to out
// when out is not empty (not timed).
double commandStep(const QString &name, const QString &path, const QString &out) {
    Editor editor;
    frmTextChild *child = editor.open(path);
    QpEdit *edit = child->txtEdit();
    edit->selectAll();
    std::function<void()> run;
    if (name == QLatin1String("upper")) {
        run = [&] { editor.frame->editCaseUpper(); };
    } else if (name == QLatin1String("rot13")) {
        run = [&] { editor.frame->editConvertTextROT13Encode(); };
    } else if (name == QLatin1String("hex")) {
        run = [&] { editor.frame->editConvertTextMakeHex(); };
    } else if (name == QLatin1String("replace")) {
        // As sed 's/the/THE/g': case-sensitive, inside words too, from the top.
        edit->setCaret(0, 0);
        QpSearch::state().matchCase = true;
        QpSearch::state().wholeWord = false;
        QpSearch::state().backwards = false;
        editor.answer = [](const QpUi::Shown &shown) {
            QpUi::Reply reply;
            if (shown.kind == QLatin1String("frmReplace")) {
                reply.text = QStringLiteral("the\nTHE");
                reply.answer = QpUi::Answer::Yes; // Replace All
            } else if (!shown.text.endsWith(QLatin1String(" replacements made."))) {
                std::fprintf(stderr, "qpbench: unexpected message: %s\n", qPrintable(shown.text));
            }
            return reply;
        };
        run = [&] { editor.frame->editReplace(); };
    } else if (name == QLatin1String("grep")) {
        // As grep -F -e river -e lamp: a line with either term, case-sensitive.
        QpSearch::grepState().orMode = true;
        QpSearch::grepState().matchCase = true;
        editor.answer = [](const QpUi::Shown &shown) {
            QpUi::Reply reply;
            if (shown.kind == QLatin1String("frmGrep"))
                reply.text = QString::fromLatin1(kGrepTerms[0]) + QLatin1Char('\n') +
                             QString::fromLatin1(kGrepTerms[1]);
            else
                std::fprintf(stderr, "qpbench: unexpected %s: %s\n", qPrintable(shown.kind),
                             qPrintable(shown.text));
            return reply;
        };
        run = [&] { editor.frame->viewGrep(); };
    } else {
        std::fprintf(stderr, "qpbench: unknown step %s\n", qPrintable(name));
        std::exit(2);
    }
    const double seconds = timed(run);
    if (!out.isEmpty()) {
        frmTextChild *result = editor.frame->activeChild();
        if (name == QLatin1String("grep") && result == child) {
            std::fprintf(stderr, "qpbench: Grep opened no window\n");
            std::exit(2);
        }
        // Straight from the control's buffer: a copy would raise the peak.
        const QByteArrayView text = result->txtEdit()->textView();
        QFile file(out);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text.data(), text.size()) != text.size())
            std::exit(2);
    }
    return seconds;
}

// Sends a key press and its release to the edit control and waits until
// the window has repainted.
void pressKey(QpEdit *edit, int key, const QString &text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(edit, &release);
    edit->viewport()->repaint();
    settle();
}

// A file (of one long line): opened through the frame, then End and one
// typed key, each until the window has answered (repainted). Prints the
// three times as PARTS; the step's figure is the slower answer to a key.
double longLineStep(const QString &path) {
    Editor editor;
    editor.answer = [](const QpUi::Shown &shown) {
        // The long line's message is expected; anything else is reported.
        if (!shown.text.contains(QLatin1String("too long to edit")))
            std::fprintf(stderr, "qpbench: message: %s\n", qPrintable(shown.text));
        return QpUi::Reply{};
    };
    frmTextChild *child = nullptr;
    const double open = timed([&] { child = editor.open(path); });
    QpEdit *edit = child->txtEdit();
    edit->setFocus();
    const double end = timed([&] { pressKey(edit, Qt::Key_End); });
    const double type = timed([&] { pressKey(edit, Qt::Key_X, QStringLiteral("x")); });
    std::printf("PARTS %.6f %.6f %.6f\n", open, end, type);
    return std::max(end, type);
}

// Sends a key with modifiers to the edit control and waits until the
// window has repainted.
void pressKeyWith(QWidget *target, int key, Qt::KeyboardModifiers modifiers,
                  const QString &text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(target, &release);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(target))
        area->viewport()->repaint();
    settle();
}

// The edits and caret moves of a typing user at the end and at the start
// of a large document, each timed from the key to the repainted window:
// Ctrl+End, a typed key, Backspace, Enter, Delete (after Left), a pasted
// line, Undo and Redo of the key, Page Down, Ctrl+Home, a key at the start.
// plain: a QsciScintilla holding the same bytes with its change
// notifications off (the floor); else the real frame's document window,
// whose Undo and Redo run the frame's commands as their shortcuts would.
// Prints the times as PARTS in that order; the figure is the slowest.
double keysStep(const QString &path, bool plain) {
    std::unique_ptr<Editor> editor;
    std::unique_ptr<QWidget> window;
    QsciScintilla *edit = nullptr;
    if (plain) {
        const QByteArray bytes = readAll(path);
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        edit = new QsciScintilla(window.get());
        edit->resize(1000, 700);
        edit->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0UL, 0L);
        edit->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT,
                            static_cast<unsigned long>(bytes.size()), bytes.constData());
        edit->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        window->show();
    } else {
        editor = std::make_unique<Editor>();
        edit = editor->open(path)->txtEdit();
    }
    edit->setFocus();
    settle();
    QApplication::clipboard()->setText(QStringLiteral("A pasted line.\r\n"));
    const auto undo = [&](bool redo) {
        if (plain)
            edit->SendScintilla(redo ? QsciScintillaBase::SCI_REDO : QsciScintillaBase::SCI_UNDO);
        else if (redo)
            editor->frame->editRedo();
        else
            editor->frame->editUndo();
        edit->viewport()->repaint();
        settle();
    };
    std::vector<double> parts;
    const auto key = [&](int code, Qt::KeyboardModifiers mods = Qt::NoModifier,
                         const QString &text = {}) {
        parts.push_back(timed([&] { pressKeyWith(edit, code, mods, text); }));
    };
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    key(Qt::Key_Backspace);
    key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    key(Qt::Key_Left);
    key(Qt::Key_Delete);
    parts.push_back(timed([&] {
        edit->paste();
        edit->viewport()->repaint();
        settle();
    }));
    key(Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
    parts.push_back(timed([&] { undo(false); }));
    parts.push_back(timed([&] { undo(true); }));
    key(Qt::Key_PageUp);
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_PageDown);
    key(Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    std::printf("PARTS");
    for (const double part : parts)
        std::printf(" %.6f", part);
    std::printf("\n");
    return *std::max_element(parts.begin(), parts.end());
}

// Find Next from the top of a document to the line OUT (a text that
// first occurs near the end), case-blind as the Find dialog starts, through
// the frame's command.
double findStep(const QString &path, const QString &what) {
    Editor editor;
    frmTextChild *child = editor.open(path);
    child->txtEdit()->setCaret(0, 0);
    QpSearch::state().findText = what;
    QpSearch::state().matchCase = false;
    QpSearch::state().wholeWord = false;
    QpSearch::state().backwards = false;
    const double seconds = timed([&] { editor.frame->editFindNext(); });
    if (child->txtEdit()->selectionStartPos() == child->txtEdit()->selectionEndPos()) {
        std::fprintf(stderr, "qpbench: Find did not find the text\n");
        std::exit(2);
    }
    std::printf("PARTS %d\n", child->txtEdit()->caretLine() + 1);
    return seconds;
}

// With the recovery service on (its files in a temporary directory): open
// a document, type 40 keys at its end, each handled as the event loop
// handles it, and wait until the recovery file is on disk. Prints the
// recovery file's size as PARTS; the peak memory is the figure.
double typingStep(const QString &path) {
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    Editor editor;
    editor.frame->startRecovery();
    settle();
    QpEdit *edit = editor.open(path)->txtEdit();
    edit->setFocus();
    pressKeyWith(edit, Qt::Key_End, Qt::ControlModifier);
    const double seconds = timed([&] {
        for (int i = 0; i < 40; ++i)
            pressKeyWith(edit, Qt::Key_A + i % 26, Qt::NoModifier,
                         QString(QChar(u'a' + char16_t(i % 26))));
        QpRecovery::writeAllNow();
    });
    qint64 written = 0;
    for (const QFileInfo &copy :
         QDir(QpRecovery::directory()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QFileInfo &file : QDir(copy.filePath()).entryInfoList({QStringLiteral("*.qpr")}))
            written += file.size();
    std::printf("PARTS %lld\n", static_cast<long long>(written));
    return seconds;
}

// qpbench --step NAME FILE [OUT]: runs one step and prints
// "RESULT seconds peak-kilobytes".
int runStep(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime; // a private runtime directory keeps Qt quiet
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    // The offscreen platform's note about size hints says nothing about the job.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        if (!message.contains(QLatin1String("propagateSizeHints")))
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quill Pad"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "qpbench: --step NAME FILE [OUT]\n");
        return 2;
    }
    const QString name = args[2];
    const QString path = args[3];
    const QString out = args.value(4);
    double seconds = 0;
    if (name == QLatin1String("settext"))
        seconds = setTextStep(path);
    else if (name == QLatin1String("open"))
        seconds = openStep(path);
    else if (name == QLatin1String("save"))
        seconds = saveStep(path, out);
    else if (name == QLatin1String("longline"))
        seconds = longLineStep(path);
    else if (name == QLatin1String("find"))
        seconds = findStep(path, QString::fromUtf8(readAll(out)).trimmed());
    else if (name == QLatin1String("typing"))
        seconds = typingStep(path);
    else if (name == QLatin1String("keys") || name == QLatin1String("keys-plain"))
        seconds = keysStep(path, name == QLatin1String("keys-plain"));
    else
        seconds = commandStep(name, path, out);
    std::printf("RESULT %.6f %lld\n", seconds, static_cast<long long>(peakKb()));
    return 0;
}

// ---- The driver --------------------------------------------------------------

struct Measured {
    double seconds = std::numeric_limits<double>::infinity(); // best wall time
    qint64 peakKb = 0;         // peak memory of that run (children only)
    std::vector<double> parts; // the PARTS line of that run, if any
    bool ok = true;
};

QString g_self;

// Runs this program's step in a child process.
Measured childStep(const QStringList &args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(g_self, QStringList{QStringLiteral("--step")} + args);
    Measured m;
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "qpbench: step %s failed:\n%s\n", qPrintable(args.join(u' ')),
                     process.readAllStandardError().constData());
        m.ok = false;
        return m;
    }
    const QByteArray err = process.readAllStandardError();
    if (!err.isEmpty())
        std::fprintf(stderr, "%s", err.constData());
    const QList<QByteArray> output = process.readAllStandardOutput().split('\n');
    for (const QByteArray &line : output) {
        if (!line.startsWith("RESULT "))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        m.seconds = fields.value(1).toDouble();
        m.peakKb = fields.value(2).toLongLong();
    }
    for (const QByteArray &line : output)
        if (line.startsWith("PARTS "))
            for (const QByteArray &field : line.mid(6).split(' '))
                m.parts.push_back(field.toDouble());
    return m;
}

// Runs a command-line tool with stdin from in (none when empty) and stdout
// to out, timing it from start to end.
Measured toolStep(const QString &program, const QStringList &args, const QString &in,
                  const QString &out) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C")); // the tools' fastest form
    process.setProcessEnvironment(env);
    if (!in.isEmpty())
        process.setStandardInputFile(in);
    process.setStandardOutputFile(out, QIODevice::Truncate);
    Measured m;
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    const bool finished = process.waitForFinished(-1);
    m.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // grep ends with 1 when nothing matched; every other non-zero is a failure.
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() > 1) {
        std::fprintf(stderr, "qpbench: %s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        m.ok = false;
    }
    return m;
}

void keepBest(Measured &best, const Measured &run) {
    if (!run.ok) {
        best.ok = false;
        return;
    }
    if (run.seconds < best.seconds) {
        best.seconds = run.seconds;
        best.peakKb = run.peakKb;
        best.parts = run.parts;
    }
}

QByteArray withLf(QByteArray bytes) { return bytes.replace("\r\n", "\n"); }

struct Row {
    QString job;
    QString figure;
    QString floor;
    double ratio = 0;
    double goal = 0;
    QString peak; // peak memory of the editor's step
    QString same; // the editor's result equals the tool's
    bool ok = true;
    double limit = 0; // > 0: the goal is at most this many seconds, not a ratio
};

QString secs(double s) { return QString::number(s, 'f', 2) + QStringLiteral(" s"); }
QString mb(double bytes) { return QString::number(bytes / 1e6, 'f', 0) + QStringLiteral(" MB"); }

void printTable(const std::vector<Row> &rows) {
    QTextStream out(stdout);
    const auto line = [&](const QString &a, const QString &b, const QString &c, const QString &d,
                          const QString &e, const QString &f, const QString &g, const QString &h) {
        out << a.leftJustified(48) << b.rightJustified(10) << c.rightJustified(10)
            << d.rightJustified(8) << e.rightJustified(8) << f.rightJustified(8)
            << g.rightJustified(10) << h.rightJustified(6) << '\n';
    };
    line(QStringLiteral("Job"), QStringLiteral("figure"), QStringLiteral("floor"),
         QStringLiteral("ratio"), QStringLiteral("goal"), QStringLiteral("result"),
         QStringLiteral("peak mem"), QStringLiteral("same"));
    line(QStringLiteral("---"), QStringLiteral("------"), QStringLiteral("-----"),
         QStringLiteral("-----"), QStringLiteral("----"), QStringLiteral("------"),
         QStringLiteral("--------"), QStringLiteral("----"));
    for (const Row &r : rows) {
        if (!r.ok) {
            line(r.job, QStringLiteral("failed"), {}, {}, {}, QStringLiteral("missed"), {}, {});
            continue;
        }
        const bool met =
            r.limit > 0 ? r.figure.section(u' ', 0, 0).toDouble() <= r.limit : r.ratio <= r.goal;
        const QString goal =
            r.limit > 0 ? QStringLiteral("<=%1 s").arg(r.limit, 0, 'f', r.limit < 0.1 ? 2 : 1)
                        : (r.job.startsWith(QLatin1String("peak")) ? QStringLiteral("<")
                                                                   : QStringLiteral("<=")) +
                              QString::number(r.goal, 'f', 1) + QLatin1Char('x');
        line(r.job, r.figure, r.floor, QString::number(r.ratio, 'f', 2) + QLatin1Char('x'), goal,
             met ? QStringLiteral("met") : QStringLiteral("missed"), r.peak, r.same);
    }
    out.flush();
}

int runDriver(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    QString dir = QStringLiteral("qpbench-data");
    int repeat = 3;
    qint64 bigBytesWanted = 100'000'000;
    qint64 docLines = 1'000'000;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--dir") && i + 1 < args.size()) {
            dir = args[++i];
        } else if (args[i] == QLatin1String("--repeat") && i + 1 < args.size()) {
            repeat = std::max(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--small")) {
            bigBytesWanted /= 100;
            docLines /= 100;
        } else {
            std::fprintf(stderr, "usage: qpbench [--dir DIR] [--repeat N] [--small]\n");
            return 2;
        }
    }
    QDir().mkpath(dir);
    const QDir data(dir);
    // The generator's version is part of the names: text made by an older
    // generator is never mistaken for the current one.
    const QString big = data.filePath(QStringLiteral("v2-open-lf-%1.txt").arg(bigBytesWanted));
    const QString bigCrLf =
        data.filePath(QStringLiteral("v2-open-crlf-%1.txt").arg(bigBytesWanted));
    const QString doc = data.filePath(QStringLiteral("v2-doc-%1-lines.txt").arg(docLines));
    const qint64 longBytesWanted = bigBytesWanted / 5;
    const QString longLine =
        data.filePath(QStringLiteral("v2-longline-%1.txt").arg(longBytesWanted));
    const QString shortLines =
        data.filePath(QStringLiteral("v2-lines-%1.txt").arg(longBytesWanted));
    const QString huge = data.filePath(QStringLiteral("v2-open-lf-%1.txt").arg(bigBytesWanted * 5));
    const QString findText = data.filePath(QStringLiteral("find.txt"));
    const QString tiny = data.filePath(QStringLiteral("tiny.txt"));
    const QString saved = data.filePath(QStringLiteral("saved.txt"));
    const QString toolOut = data.filePath(QStringLiteral("tool.out"));
    const QString editorOut = data.filePath(QStringLiteral("editor.out"));

    // The data: made once, kept while its size is right.
    const auto make = [](const QString &path, qint64 bytes, qint64 lines, bool crlf,
                         bool oneLine = false) {
        const QFileInfo info(path);
        if (info.exists() && (lines > 0 || info.size() >= bytes))
            return true;
        std::printf("Generating %s ...\n", qPrintable(path));
        std::fflush(stdout);
        return generate(path, bytes, lines, crlf, 42, oneLine);
    };
    if (!make(big, bigBytesWanted, 0, false) || !make(bigCrLf, bigBytesWanted, 0, true) ||
        !make(doc, 0, docLines, false) || !make(longLine, longBytesWanted, 0, false, true) ||
        !make(shortLines, longBytesWanted, 0, false) || !make(huge, bigBytesWanted * 5, 0, false) ||
        !writeAll(tiny, "x\n")) {
        std::fprintf(stderr, "qpbench: cannot write the data in %s\n", qPrintable(dir));
        return 2;
    }
    const qint64 bigBytes = QFileInfo(big).size();
    const qint64 bigCrLfBytes = QFileInfo(bigCrLf).size();
    const qint64 docBytes = QFileInfo(doc).size();
    const qint64 hugeBytes = QFileInfo(huge).size();
    // The same warm page cache for every job.
    for (const QString &path : {big, bigCrLf, doc, longLine, shortLines})
        readAll(path);

    std::vector<Row> rows;
    std::printf("Timing, best of %d (every step in a child process of its own) ...\n", repeat);
    std::fflush(stdout);

    // The empty editor's own memory: the peak of opening a two-byte file.
    Measured empty;
    for (int r = 0; r < repeat; ++r)
        keepBest(empty, childStep({QStringLiteral("open"), tiny}));
    const double emptyBytes = double(empty.peakKb) * 1024;

    // Opening.
    const QString size = mb(double(bigBytes));
    for (const auto &[label, path, bytes] :
         {std::tuple{QStringLiteral("open %1 file (LF)").arg(size), big, bigBytes},
          std::tuple{QStringLiteral("open %1 file (CR LF)").arg(size), bigCrLf, bigCrLfBytes}}) {
        Measured editor, floor;
        for (int r = 0; r < repeat; ++r) {
            keepBest(editor, childStep({QStringLiteral("open"), path}));
            keepBest(floor, childStep({QStringLiteral("settext"), path}));
        }
        Row row{label,
                secs(editor.seconds),
                secs(floor.seconds),
                editor.seconds / floor.seconds,
                0.6,
                mb(double(editor.peakKb) * 1024),
                QStringLiteral("-"),
                editor.ok && floor.ok};
        rows.push_back(row);
        rows.push_back(Row{QStringLiteral("peak memory, ") + label,
                           mb(double(editor.peakKb) * 1024),
                           mb(double(bytes)),
                           double(editor.peakKb) * 1024 / double(bytes),
                           3.0,
                           {},
                           {},
                           editor.ok});
        // What the document itself costs: the peak above the empty editor's,
        // per byte of the file.
        const double above = double(editor.peakKb) * 1024 - emptyBytes;
        rows.push_back(Row{QStringLiteral("memory per MB of file, ") + label,
                           mb(above),
                           mb(double(bytes)),
                           above / double(bytes),
                           1.3,
                           {},
                           {},
                           editor.ok && empty.ok});
    }

    // Typing and moving at the end and at the start of the large files,
    // each from the key to the repainted window, against a plain control
    // with its change notifications off holding the same bytes.
    for (const auto &[path, bytes] : {std::pair{big, bigBytes}, std::pair{huge, hugeBytes}}) {
        Measured editor, floor;
        for (int r = 0; r < repeat; ++r) {
            keepBest(editor, childStep({QStringLiteral("keys"), path}));
            keepBest(floor, childStep({QStringLiteral("keys-plain"), path}));
        }
        const bool ok =
            editor.ok && floor.ok && editor.parts.size() == 14 && floor.parts.size() == 14;
        const auto part = [](const Measured &m, size_t i) {
            return m.parts.size() > i ? m.parts[i] : 0.0;
        };
        const QString in = mb(double(bytes));
        for (const auto &[label, i] :
             {std::pair{QStringLiteral("Ctrl+End, %1"), size_t(0)},
              std::pair{QStringLiteral("a key at the end, %1"), size_t(1)},
              std::pair{QStringLiteral("Undo of a key, %1"), size_t(8)},
              std::pair{QStringLiteral("a key at the start, %1"), size_t(13)}})
            rows.push_back(Row{label.arg(in),
                               secs(part(editor, i)),
                               secs(part(floor, i)),
                               part(editor, i) / part(floor, i),
                               0,
                               {},
                               QStringLiteral("-"),
                               ok,
                               0.05});
        rows.push_back(Row{QStringLiteral("slowest of 14 keys and moves, %1").arg(in),
                           secs(editor.seconds), secs(floor.seconds),
                           editor.seconds / floor.seconds, 0, mb(double(editor.peakKb) * 1024),
                           QStringLiteral("-"), ok, 0.05});
        std::printf("  keys in %s: editor", qPrintable(in));
        for (const double p : editor.parts)
            std::printf(" %.3f", p);
        std::printf("; plain");
        for (const double p : floor.parts)
            std::printf(" %.3f", p);
        std::printf("\n");
        std::fflush(stdout);
    }

    // Find Next from the top to a line 200 lines before the end of the
    // 100 MB file, against grep -n -F -m 1 for the same text.
    {
        const QList<QByteArray> lines = readAll(big).split('\n');
        QByteArray target;
        for (qsizetype i = lines.size() - 260; i < lines.size() - 200; ++i)
            if (i >= 0 && lines[i].size() > target.size())
                target = lines[i];
        writeAll(findText, target + '\n');
        Measured editor, tool;
        for (int r = 0; r < repeat; ++r) {
            keepBest(editor, childStep({QStringLiteral("find"), big, findText}));
            keepBest(tool, toolStep(QStringLiteral("grep"),
                                    {QStringLiteral("-n"), QStringLiteral("-F"),
                                     QStringLiteral("-i"), QStringLiteral("-m"),
                                     QStringLiteral("1"), QString::fromUtf8(target), big},
                                    {}, toolOut));
        }
        const QString line = readAll(toolOut).split(':').value(0);
        const bool same =
            !editor.parts.empty() && QByteArray::number(qint64(editor.parts[0])) == line;
        rows.push_back(Row{
            QStringLiteral("Find near the end, %1 (grep -i)").arg(size), secs(editor.seconds),
            secs(tool.seconds), editor.seconds / tool.seconds, 0, mb(double(editor.peakKb) * 1024),
            same ? QStringLiteral("yes") : QStringLiteral("NO"), editor.ok && tool.ok, 0.2});
    }

    // Peak memory after typing in the 500 MB file with recovery on.
    {
        Measured editor;
        for (int r = 0; r < repeat; ++r)
            keepBest(editor, childStep({QStringLiteral("typing"), huge}));
        const double above = double(editor.peakKb) * 1024 - emptyBytes;
        rows.push_back(Row{QStringLiteral("memory per MB after typing, recovery on, %1")
                               .arg(mb(double(hugeBytes))),
                           mb(above),
                           mb(double(hugeBytes)),
                           above / double(hugeBytes),
                           1.3,
                           {},
                           {},
                           editor.ok && empty.ok});
        std::printf("  typing in %s: recovery files %.0f bytes after 40 keys\n",
                    qPrintable(mb(double(hugeBytes))),
                    editor.parts.empty() ? 0.0 : editor.parts[0]);
        std::fflush(stdout);
    }

    // One long line, and the same text in lines as its floor: opening it,
    // then End and a typed key, each until the window has answered. The
    // goal is that the window never freezes for more than a second.
    {
        Measured editor, floor;
        for (int r = 0; r < repeat; ++r) {
            keepBest(editor, childStep({QStringLiteral("longline"), longLine}));
            keepBest(floor, childStep({QStringLiteral("longline"), shortLines}));
        }
        const bool ok =
            editor.ok && floor.ok && editor.parts.size() == 3 && floor.parts.size() == 3;
        const QString lineSize = mb(double(longBytesWanted));
        const auto part = [](const Measured &m, size_t i) {
            return m.parts.size() > i ? m.parts[i] : 0.0;
        };
        rows.push_back(Row{QStringLiteral("open a %1 single line").arg(lineSize),
                           secs(part(editor, 0)), secs(part(floor, 0)),
                           part(editor, 0) / part(floor, 0), 0, mb(double(editor.peakKb) * 1024),
                           QStringLiteral("-"), ok, 1.0});
        rows.push_back(Row{QStringLiteral("%1 line: End, a key (slower)").arg(lineSize),
                           secs(editor.seconds),
                           secs(floor.seconds),
                           editor.seconds / floor.seconds,
                           0,
                           {},
                           QStringLiteral("-"),
                           ok,
                           1.0});
        std::printf(
            "  %-24s open %.2f s, End %.3f s, key %.3f s; in lines %.2f s, %.3f s, %.3f s\n",
            qPrintable(QStringLiteral("%1 line").arg(lineSize)), part(editor, 0), part(editor, 1),
            part(editor, 2), part(floor, 0), part(floor, 1), part(floor, 2));
        std::fflush(stdout);
    }

    // Saving: the LF file is written back with LF (its CR LF pairs become
    // LF again on the way out), the CR LF file as it is held.
    for (const auto &[label, path, bytes] :
         {std::tuple{QStringLiteral("save %1 file (LF)").arg(size), big, bigBytes},
          std::tuple{QStringLiteral("save %1 file (CR LF)").arg(size), bigCrLf, bigCrLfBytes}}) {
        Measured editor, floor;
        for (int r = 0; r < repeat; ++r) {
            keepBest(editor, childStep({QStringLiteral("save"), path, saved}));
            QFile::remove(saved);
            keepBest(floor, toolStep(QStringLiteral("cp"), {path, saved}, {},
                                     QStringLiteral("/dev/null")));
            QFile::remove(saved);
        }
        rows.push_back(Row{label, secs(editor.seconds), secs(floor.seconds),
                           editor.seconds / floor.seconds, 2.0, mb(double(editor.peakKb) * 1024),
                           QStringLiteral("-"), editor.ok && floor.ok});
        rows.push_back(Row{QStringLiteral("peak memory, ") + label,
                           mb(double(editor.peakKb) * 1024),
                           mb(double(bytes)),
                           double(editor.peakKb) * 1024 / double(bytes),
                           3.0,
                           {},
                           {},
                           editor.ok});
    }

    // The text commands over the 1,000,000-line document.
    struct Command {
        QString step;
        QString label;
        QString tool;
        QStringList toolArgs;
        bool compare; // the tool's output is the editor's result, line ends aside
    };
    const std::vector<Command> commands = {
        {QStringLiteral("upper"),
         QStringLiteral("UPPER (tr a-z A-Z)"),
         QStringLiteral("tr"),
         {QStringLiteral("a-z"), QStringLiteral("A-Z")},
         true},
        {QStringLiteral("rot13"),
         QStringLiteral("ROT13 (tr)"),
         QStringLiteral("tr"),
         {QStringLiteral("A-Za-z"), QStringLiteral("N-ZA-Mn-za-m")},
         true},
        {QStringLiteral("hex"),
         QStringLiteral("HEX (xxd -p)"),
         QStringLiteral("xxd"),
         {QStringLiteral("-p")},
         false},
        {QStringLiteral("replace"),
         QStringLiteral("Replace All the (sed)"),
         QStringLiteral("sed"),
         {QStringLiteral("s/the/THE/g")},
         true},
        {QStringLiteral("grep"),
         QStringLiteral("Grep 2 terms (grep -F)"),
         QStringLiteral("grep"),
         {QStringLiteral("-F"), QStringLiteral("-e"), QString::fromLatin1(kGrepTerms[0]),
          QStringLiteral("-e"), QString::fromLatin1(kGrepTerms[1])},
         true},
    };
    for (const Command &c : commands) {
        Measured editor, tool, handover;
        for (int r = 0; r < repeat; ++r) {
            keepBest(editor, childStep({c.step, doc, r == 0 ? editorOut : QString()}));
            keepBest(tool, toolStep(c.tool, c.toolArgs, doc, toolOut));
            keepBest(handover, childStep({QStringLiteral("settext"), toolOut}));
        }
        QString same = QStringLiteral("-");
        const qint64 newBytes = QFileInfo(editorOut).size();
        if (c.compare && editor.ok && tool.ok) {
            QByteArray mine = withLf(readAll(editorOut));
            if (c.step == QLatin1String("grep") && !mine.isEmpty())
                mine += '\n'; // the editor's lines have no line end after the last
            same = mine == readAll(toolOut) ? QStringLiteral("yes") : QStringLiteral("NO");
        }
        const double floor = tool.seconds + handover.seconds;
        rows.push_back(Row{c.label, secs(editor.seconds), secs(floor), editor.seconds / floor, 1.5,
                           mb(double(editor.peakKb) * 1024), same,
                           editor.ok && tool.ok && handover.ok});
        if (c.step != QLatin1String("grep")) {
            // What the command holds at its peak beyond the empty editor,
            // against the old and the new text together.
            const double texts = double(docBytes + newBytes);
            const double above = double(editor.peakKb) * 1024 - emptyBytes;
            rows.push_back(Row{QStringLiteral("peak above empty, ") + c.label,
                               mb(above),
                               mb(texts) + QStringLiteral(" o+n"),
                               above / texts,
                               1.25,
                               {},
                               {},
                               editor.ok && empty.ok});
        }
        std::printf("  %-24s editor %.2f s; %s %.2f s + hand-over %.2f s\n", qPrintable(c.label),
                    editor.seconds, qPrintable(c.tool), tool.seconds, handover.seconds);
        std::fflush(stdout);
    }
    QFile::remove(toolOut);
    QFile::remove(editorOut);

    std::printf("\nFiles: %lld bytes (LF), %lld bytes (CR LF); document: %lld lines, %lld bytes.\n",
                static_cast<long long>(bigBytes), static_cast<long long>(bigCrLfBytes),
                static_cast<long long>(docLines), static_cast<long long>(docBytes));
    std::printf(
        "Floors: open = QsciScintilla::setText of the text; save = cp; text commands = the tool\n"
        "plus one setText of its output; the long line = the same steps on its text in lines.\n"
        "Memory per MB: the peak above the empty editor's (%.0f MB), per byte of the file.\n"
        "\"same\": the editor's text equals the tool's output.\n\n",
        emptyBytes / 1e6);
    std::fflush(stdout);
    printTable(rows);
    // A failed job or a wrong result is an error; a missed goal is a figure.
    const bool sound = std::all_of(rows.begin(), rows.end(), [](const Row &r) {
        return r.ok && r.same != QLatin1String("NO");
    });
    return sound ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::string(argv[1]) == "--step")
        return runStep(argc, argv);
    return runDriver(argc, argv);
}
