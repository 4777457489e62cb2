// frmEdit's text commands: the text-change engine applied to the active
// document, Time/Date, Paste ASCII Value, Goto Line, the bookmark, word
// wrap, and the Find, Replace and Grep commands. The work itself is done by
// the plain functions of textcmds and search; this file moves text between
// them and the edit control, one replacement (one undo step) per command.
#include "edit.h"

#include "ascii.h"
#include "grep.h"
#include "msgbox.h"
#include "qpedit.h"
#include "replace.h"
#include "search.h"
#include "textchld.h"
#include "textcmds.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace {

// The one bookmark of the program: a document window and a caret place.
struct Bookmark {
    QPointer<frmTextChild> child; // null when none, or when its window has closed
    int line = 0;
    int column = 0;
};
Bookmark g_bookmark;

// Set while a long command runs (see runBusy).
bool g_commandRunning = false;

long sci(QpEdit *edit, unsigned int message, unsigned long wParam = 0, long lParam = 0) {
    return edit->SendScintilla(message, wParam, lParam);
}

// Byte range [start, end) of the whole lines touched by the selection: from
// the start of the first line to the end of the last one, its line end
// excluded. A selection that ends at the very start of a line (a line-mode
// selection does) does not touch that line.
struct LineBlock {
    int start = 0;
    int end = 0;
};
LineBlock selectedLines(QpEdit *edit) {
    const int selStart = edit->selectionStartPos();
    const int selEnd = edit->selectionEndPos();
    const long first =
        sci(edit, QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(selStart));
    long last =
        sci(edit, QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(selEnd));
    if (last > first && sci(edit, QsciScintillaBase::SCI_POSITIONFROMLINE,
                            static_cast<unsigned long>(last)) == selEnd)
        --last;
    LineBlock block;
    block.start = static_cast<int>(
        sci(edit, QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(first)));
    block.end = static_cast<int>(
        sci(edit, QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(last)));
    return block;
}

// The document a text-changing command works on: the active one, unless it
// is read-only.
frmTextChild *writableChild(const frmEdit *frame) {
    frmTextChild *child = frame->activeChild();
    return child && !child->isReadOnly() ? child : nullptr;
}

// Runs work with the busy pointer, the frame disabled and the gauge moving;
// the frame is enabled and the gauge reset however work ends. A failure
// (the system running out of memory) is shown with its reason.
template <class Work>
void runBusy(frmEdit *frame, const QString &errorTitle, const QString &errorText, Work work) {
    // Events are processed while the work runs (timers among them: a held
    // Shift button repeats); a command arriving then is dropped, as its
    // text would be replaced by the running one's.
    if (g_commandRunning)
        return;
    g_commandRunning = true;
    frame->setBusy(true);
    const auto progress = [frame](int percent) {
        frame->setGauge(percent);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    QString failure;
    try {
        work(progress);
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    frame->setGauge(0);
    frame->setBusy(false);
    g_commandRunning = false;
    if (!failure.isNull()) {
        const QString text =
            errorText.isEmpty() ? failure : errorText + QLatin1Char('\n') + failure;
        QpUi::msgBox(text, QpUi::Buttons::Ok, errorTitle, QpUi::Icon::Critical, frame);
    }
}

// Replaces the lines in bytes [start, end) of child's text by what
// transform makes of them, as one undo step, selects the new text and marks
// the document modified (unless onlyChanges and nothing changed). The lines
// go piece by piece: whole lines of about PieceBytes each, read where the
// control keeps them, so that
// besides the old and the new text only one piece is held; separator is what
// the command makes of that CR LF. With onlyChanges
// a piece that comes out the same is left alone. The caret stays at the end
// of the selection it was at, so a selection made upwards (or by Select
// All) does not scroll to the end of a long text, which would make the
// control lay out everything up to there. False when the window went away
// or its text was changed otherwise while events ran between the pieces.
template <class Transform>
bool transformLines(frmTextChild *child, int start, int end, Transform transform,
                    const QByteArray &separator, const QpProgress &progress,
                    bool onlyChanges = false) {
    constexpr qsizetype PieceBytes = qsizetype(4) << 20;
    QpEdit *edit = child->txtEdit();
    const bool caretFirst = sci(edit, QsciScintillaBase::SCI_GETCURRENTPOS) <
                            sci(edit, QsciScintillaBase::SCI_GETANCHOR);
    const qsizetype total = std::max(1, end - start);
    qsizetype pos = start;
    qsizetype stop = end;
    bool changed = false;
    bool grown = false;
    edit->beginUndoAction();
    for (;;) {
        // From pos on: after a piece the buffer's gap lies before pos, so no
        // text moves to be read.
        const auto *data = reinterpret_cast<const char *>(
            sci(edit, QsciScintillaBase::SCI_GETRANGEPOINTER, static_cast<unsigned long>(pos),
                static_cast<long>(stop - pos)));
        const QByteArrayView rest(data, stop - pos);
        qsizetype cut = rest.size();
        if (cut > PieceBytes) {
            cut = rest.first(PieceBytes).lastIndexOf("\r\n");
            if (cut <= 0)
                cut = rest.indexOf("\r\n", PieceBytes);
            if (cut < 0)
                cut = rest.size();
        }
        const bool last = cut == rest.size();
        // A piece but the last takes the CR LF after it along, which the
        // command gives as separator.
        const QByteArrayView piece = rest.first(last ? cut : cut + 2);
        QByteArray result = transform(rest.first(cut));
        if (!last)
            result += separator;
        const bool replace = !onlyChanges || result != piece;
        if (replace) {
            if (!grown && !last && result.size() > piece.size()) {
                // A longer text (HEX): room for all of it at once, rather than
                // the buffer growing (and being copied) again and again.
                const double ratio = double(result.size()) / double(piece.size());
                const auto length = sci(edit, QsciScintillaBase::SCI_GETLENGTH);
                sci(edit, QsciScintillaBase::SCI_ALLOCATE,
                    static_cast<unsigned long>(double(length) +
                                               double(rest.size()) * (ratio - 1.0) * 1.05));
                grown = true;
            }
            edit->replaceRawRange(static_cast<int>(pos), static_cast<int>(pos + piece.size()),
                                  result);
            changed = true;
        }
        const qsizetype written = replace ? result.size() : piece.size();
        stop += written - piece.size();
        pos += written;
        if (last)
            break;
        if (!continueAfter(edit, progress,
                           static_cast<int>(std::min<qsizetype>(99, (pos - start) * 100 / total))))
            return false;
    }
    edit->endUndoAction();
    if (!changed)
        return true;
    if (caretFirst)
        edit->setSelectionPos(static_cast<int>(stop), start);
    else
        edit->setSelectionPos(start, static_cast<int>(stop));
    child->setModified(true);
    return true;
}

// The text-change engine: transforms the lines touched by the selection.
void changeText(frmEdit *frame, const QString &type) {
    const std::optional<QpTextCmds::Command> command = QpTextCmds::commandFromName(type);
    if (!command) {
        QpUi::msgBox(QStringLiteral("Bad Case.  strType$ = ") + type, QpUi::Buttons::Ok,
                     QStringLiteral("Change Text"), QpUi::Icon::None, frame);
        return;
    }
    frmTextChild *child = writableChild(frame);
    if (!child)
        return;
    QpEdit *edit = child->txtEdit();
    if (edit->selectionStartPos() == edit->selectionEndPos())
        return;
    const LineBlock block = selectedLines(edit);
    runBusy(frame, {}, QStringLiteral("Error changing text."), [&](const QpProgress &progress) {
        const bool utf8 = edit->isUtf8();
        transformLines(
            child, block.start, block.end,
            [&](QByteArrayView lines) { return QpTextCmds::transform(*command, lines, utf8); },
            QpTextCmds::lineBreak(*command), progress);
    });
    frame->updateCommandStates();
    frame->updateStatusBar();
}

QString generalDateTime(const QDateTime &when) {
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t')); // the time zone
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), timeFormat.trimmed());
}

QString windowsAlreadyOpen() {
    return QStringLiteral("Unable to Grep.  %1 windows already open.").arg(frmTextChild::MaxSlots);
}

} // namespace

// ---- The engine commands ------------------------------------------------------

void frmEdit::editTrimType(int i) {
    static const char *const types[] = {"TRIMLEFT", "TRIMRIGHT", "TRIMBOTH"};
    if (i < 0 || i > 2)
        return;
    changeText(this, QString::fromLatin1(types[i]));
}
void frmEdit::editCaseUpper() { changeText(this, QStringLiteral("UPPER")); }
void frmEdit::editCaseLower() { changeText(this, QStringLiteral("LOWER")); }
void frmEdit::editCaseSwitch() { changeText(this, QStringLiteral("SWITCH")); }
void frmEdit::editShiftLeft() { changeText(this, QStringLiteral("LEFT")); }
void frmEdit::editShiftRight() { changeText(this, QStringLiteral("RIGHT")); }
void frmEdit::editConvertTextMakeHex() { changeText(this, QStringLiteral("HEX")); }
void frmEdit::editConvertTextUnix() { changeText(this, QStringLiteral("UNIX")); }
void frmEdit::editConvertTextROT13Encode() { changeText(this, QStringLiteral("ROT13")); }
void frmEdit::editConvertTextInvert() { changeText(this, QStringLiteral("INVERT")); }

// ---- Inserting text -------------------------------------------------------------

void frmEdit::editTimeDate() {
    static bool running = false; // a second request while one runs is ignored
    frmTextChild *child = writableChild(this);
    if (running || !child)
        return;
    running = true;
    child->txtEdit()->insertAtCaret(generalDateTime(QDateTime::currentDateTime()));
    running = false;
}

void frmEdit::editPasteASCIIValue() {
    frmTextChild *child = writableChild(this);
    if (!child)
        return;
    QpEdit *edit = child->txtEdit();
    QString preset;
    const int selStart = edit->selectionStartPos();
    if (selStart != edit->selectionEndPos()) {
        // The first selected character: at most four bytes, whatever the
        // selection's size.
        const QByteArray head =
            edit->rawRange(selStart, std::min(selStart + 4, edit->selectionEndPos()));
        const QString first = edit->isUtf8() ? QString::fromUtf8(head) : QString::fromLatin1(head);
        if (!first.isEmpty())
            preset = QString::number(first.at(0).unicode());
    }
    const QChar c = frmPasteASCIIValue::ask(edit->editFont(), preset, this);
    if (!c.isNull())
        edit->insertAtCaret(QString(c));
}

// ---- Moving the caret -------------------------------------------------------------

void frmEdit::editGotoLine() {
    frmTextChild *child = activeChild();
    if (!child)
        return;
    QpEdit *edit = child->txtEdit();
    const int lines = edit->lineCount();
    const QString answer = QpUi::inputBox(QStringLiteral("Goto Line"),
                                          QStringLiteral("Line number (1-%1):").arg(lines),
                                          QString::number(edit->caretLine() + 1), this);
    bool ok = false;
    const int line = answer.trimmed().toInt(&ok);
    if (!ok || line < 1 || line > lines)
        return;
    edit->setCaret(line - 1, 0);
    edit->setFocus();
}

void frmEdit::viewBookmarkSet() {
    frmTextChild *child = activeChild();
    if (!child)
        return;
    g_bookmark.child = child;
    g_bookmark.line = child->txtEdit()->caretLine();
    g_bookmark.column = child->txtEdit()->caretColumn();
}

void frmEdit::viewBookmarkGoto() {
    frmTextChild *child = g_bookmark.child.data();
    if (!child)
        return;
    for (QMdiSubWindow *window : mdiArea()->subWindowList()) {
        if (window->widget() == child) {
            if (window->isMinimized())
                window->showNormal();
            mdiArea()->setActiveSubWindow(window);
            break;
        }
    }
    child->txtEdit()->setCaret(g_bookmark.line, g_bookmark.column);
    child->txtEdit()->setFocus();
}

// ---- Wrapping --------------------------------------------------------------------

void frmEdit::optionsWordWrap() {
    frmTextChild *child = activeChild();
    if (!child) {
        checkItem("mnuOptionsWordWrap")->setChecked(false);
        return;
    }
    const bool on = !child->txtEdit()->softWrap();
    child->txtEdit()->setSoftWrap(on);
    checkItem("mnuOptionsWordWrap")->setChecked(on);
}

void frmEdit::optionsPermanentWordWrap() {
    frmTextChild *child = writableChild(this);
    if (!child)
        return;
    const QString answer =
        QpUi::inputBox(QStringLiteral("Word Wrap"),
                       QStringLiteral("Number of characters to wrap after:"), {}, this);
    if (answer.isEmpty())
        return;
    bool ok = false;
    const int width = answer.trimmed().toInt(&ok);
    if (!ok || width < 1 || width >= 10000) {
        QpUi::msgBox(QStringLiteral("Number of characters must be between 1 and 9999"),
                     QpUi::Buttons::Ok, {}, QpUi::Icon::None, this);
        return;
    }
    QpEdit *edit = child->txtEdit();
    LineBlock block;
    if (edit->selectionStartPos() != edit->selectionEndPos())
        block = selectedLines(edit);
    else
        block.end = static_cast<int>(sci(edit, QsciScintillaBase::SCI_GETLENGTH));
    runBusy(this, {}, QStringLiteral("Error changing text."), [&](const QpProgress &progress) {
        const bool utf8 = edit->isUtf8();
        transformLines(
            child, block.start, block.end,
            [&](QByteArrayView lines) { return QpTextCmds::hardWrap(lines, utf8, width); },
            QByteArray("\r\n"), progress, true);
    });
    updateCommandStates();
    updateStatusBar();
}

// ---- Find, replace, grep -----------------------------------------------------------

namespace {
// The text Find and Replace open with: the selection when it is a piece of
// one line (a selected block of text is not meant as a search text), else
// the last search text.
QString findPreset(QpEdit *edit) {
    constexpr int MaxPresetBytes = 1024;
    const int start = edit->selectionStartPos();
    const int end = edit->selectionEndPos();
    if (end > start && end - start <= MaxPresetBytes) {
        const QByteArray raw = edit->rawRange(start, end);
        if (!raw.contains('\n') && !raw.contains('\r'))
            return edit->isUtf8() ? QString::fromUtf8(raw) : QString::fromLatin1(raw);
    }
    return QpSearch::state().findText;
}
} // namespace

void frmEdit::editFind() {
    frmTextChild *child = activeChild();
    if (!child)
        return;
    frmReplace::run(frmReplace::FindMode, child->txtEdit(), findPreset(child->txtEdit()), this);
    updateCommandStates();
    updateStatusBar();
}

void frmEdit::editReplace() {
    frmTextChild *child = writableChild(this);
    if (!child)
        return;
    frmReplace::run(
        frmReplace::ReplaceMode, child->txtEdit(), findPreset(child->txtEdit()), this,
        {[this](bool busy) { setBusy(busy); }, [this](int percent) { setGauge(percent); }});
    updateCommandStates();
    updateStatusBar();
}

void frmEdit::editFindNext() {
    frmTextChild *child = activeChild();
    if (!child)
        return;
    const QpSearch::State &state = QpSearch::state();
    if (state.findText.isEmpty()) {
        editFind();
        return;
    }
    if (!QpEditSearch::find(child->txtEdit(), state.findText, state.matchCase, state.wholeWord,
                            !state.backwards))
        QpUi::msgBox(QStringLiteral("Text not found."), QpUi::Buttons::Ok, {}, QpUi::Icon::None,
                     this);
    updateStatusBar();
}

void frmEdit::viewGrep() {
    frmTextChild *source = activeChild();
    if (!source)
        return;
    const QStringList terms = frmGrep::ask(this);
    if (terms.isEmpty())
        return;
    if (frmTextChild::usedSlotCount() >= frmTextChild::MaxSlots) {
        QpUi::msgBox(windowsAlreadyOpen(), QpUi::Buttons::Ok, {}, QpUi::Icon::None, this);
        return;
    }
    QpEdit *edit = source->txtEdit();
    const bool utf8 = edit->isUtf8();
    const QpSearch::GrepState choices = QpSearch::grepState();
    QByteArray found;
    bool done = false;
    // With Match Case the terms are looked for in the document's own bytes,
    // which spares decoding the whole text; a term the document's encoding
    // cannot hold needs the decoded text.
    QList<QByteArray> byteTerms;
    auto latin1 = [](const QString &term) {
        return std::all_of(term.begin(), term.end(), [](QChar c) { return c.unicode() <= 0xFF; });
    };
    if (choices.matchCase && (utf8 || std::all_of(terms.begin(), terms.end(), latin1))) {
        for (const QString &term : terms)
            byteTerms.append(utf8 ? term.toUtf8() : term.toLatin1());
    }
    runBusy(this, QStringLiteral("Menu View Grep"), {}, [&](const QpProgress &progress) {
        const QByteArray raw = edit->rawText();
        if (!byteTerms.isEmpty()) {
            found = QpSearch::grepBytes(raw, byteTerms, choices.orMode, progress);
        } else {
            const QString text = utf8 ? QString::fromUtf8(raw) : QString::fromLatin1(raw);
            const QString lines =
                QpSearch::grep(text, terms, choices.orMode, choices.matchCase, progress);
            found = utf8 ? lines.toUtf8() : lines.toLatin1();
        }
        done = true;
    });
    if (!done)
        return;
    frmTextChild *target = newUntitledWindow();
    if (!target) {
        QpUi::msgBox(windowsAlreadyOpen(), QpUi::Buttons::Ok, {}, QpUi::Icon::None, this);
        return;
    }
    target->txtEdit()->setRawText(found, utf8);
    target->setModified(!found.isEmpty());
    updateCommandStates();
    updateStatusBar();
}
