// QpEdit over QsciScintilla. The document is created without style bytes
// (no lexer ever colours it) and with 64-bit positions, which halves the
// memory a large file takes; text goes in and out as raw bytes so that
// NUL and every other byte value survive.
#include "qpedit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QMouseEvent>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Keys the frame's menus own; the control's own bindings for them would
// take the key before the menu sees it.
const char *const kMenuShortcuts[] = {
    "Ctrl+N",
    "Ctrl+O",
    "Ctrl+F4",
    "Ctrl+E",
    "Ctrl+Q",
    "Ctrl+D",
    "Ctrl+P",
    "Ctrl+Z",
    "Ctrl+X",
    "Ctrl+C",
    "Ctrl+V",
    "Ctrl+I",
    "Ctrl+F1",
    "Ctrl+F",
    "F3",
    "Ctrl+R",
    "Ctrl+A",
    "F5",
    "Ctrl+G",
    "Ctrl+U",
    "Ctrl+L",
    "Ctrl+S",
    "Ctrl+J",
    "Ctrl+K",
    "Shift+Ctrl+F1",
    "Shift+Ctrl+F2",
    "Shift+Ctrl+F3",
    "Shift+Ctrl+F4",
    "F8",
    "F9",
    "Ctrl+W",
    "Shift+Ctrl+F5",
    "Shift+Ctrl+F6",
    "Shift+Ctrl+F7",
    "Shift+Ctrl+F8",
    "Shift+F5",
    "Shift+F4",
    "F1",
    "Ins",
};

bool isNavigationKey(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// The edit control's accessible object. The widget library's own one
// follows every change and every caret move by counting the characters
// from the start of the document to the caret (its text offsets are
// character counts), which makes each key, each repaint and each jump cost
// in proportion to the caret's place in the text: over a second at the end
// of 100 MB. Assistive tools get an editable text field with its name
// instead, which costs nothing per key.
QAccessibleInterface *editAccessible(const QString &className, QObject *object) {
    if (className == QLatin1String("QpEdit") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::EditableText);
    return nullptr;
}

} // namespace

QpEdit::QpEdit(QWidget *parent) : QsciScintilla(parent) {
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(editAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled)
    const long document =
        sci(SCI_CREATEDOCUMENT, 0, SC_DOCUMENTOPTION_STYLES_NONE | SC_DOCUMENTOPTION_TEXT_LARGE);
    if (document != 0) {
        sci(SCI_SETDOCPOINTER, 0, document);
        sci(SCI_RELEASEDOCUMENT, 0, document); // the view holds its own reference
    }
    setUtf8(true);
    setEolMode(EolUnix);
    for (int margin = 0; margin < 5; ++margin)
        setMarginWidth(margin, 0);
    setWrapMode(WrapNone);
    sci(SCI_SETRECTANGULARSELECTIONMODIFIER, SCMOD_ALT);
    sci(SCI_SETMOUSESELECTIONRECTANGULARSWITCH, 1);
    removeMenuKeyBindings();

    // Only the notices sent before a change: with those after it, the
    // widget library tells its accessibility layer of every insertion and
    // removal with the text copied and the characters counted from the
    // start of the document, costing each key in proportion to the caret's
    // place (over half a second at the end of 100 MB). The modified flag
    // comes from the save-point notices, which are not masked.
    sci(SCI_SETMODEVENTMASK, SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char *, int length) {
                onModified(position, type, length);
            });
    connect(this, &QsciScintilla::cursorPositionChanged, this, &QpEdit::emitCaretMoved);
}

long QpEdit::sci(unsigned int message, unsigned long wParam, long lParam) const {
    return SendScintilla(message, wParam, lParam);
}

void QpEdit::removeMenuKeyBindings() {
    QList<int> keys;
    for (const char *shortcut : kMenuShortcuts)
        keys << QKeySequence(QString::fromLatin1(shortcut))[0].toCombined();
    for (QsciCommand *command : standardCommands()->commands()) {
        if (keys.contains(command->key()))
            command->setKey(0);
        if (keys.contains(command->alternateKey()))
            command->setAlternateKey(0);
    }
}

void QpEdit::emitCaretMoved() { emit caretMoved(caretLine(), caretColumn()); }

void QpEdit::onModified(qsizetype position, int type, qsizetype length) {
    if (!(type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)))
        return;
    flushChanges();
    emit textChanging();
    // The library passes no text with the notices sent before a change: an
    // inserted text is read from the document once it is there.
    if (type & SC_MOD_BEFOREINSERT) {
        insertedAt_ = position;
        insertedLength_ = length;
    } else {
        emit textChange(position, length, {});
    }
    if (std::exchange(editPending_, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            flushChanges();
            editPending_ = false;
            emit textEdited();
        },
        Qt::QueuedConnection);
}

void QpEdit::flushChanges() {
    if (insertedAt_ < 0)
        return;
    const qsizetype at = std::exchange(insertedAt_, -1);
    const auto *text = reinterpret_cast<const char *>(sci(
        SCI_GETRANGEPOINTER, static_cast<unsigned long>(at), static_cast<long>(insertedLength_)));
    emit textChange(at, 0, QByteArrayView(text, text ? insertedLength_ : 0));
}

// ---- Text ----------------------------------------------------------------

QByteArray QpEdit::encode(const QString &text) const {
    return isUtf8() ? text.toUtf8() : text.toLatin1();
}

QString QpEdit::decode(const QByteArray &bytes) const {
    return isUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

bool QpEdit::encodable(const QString &text) const {
    if (isUtf8())
        return true;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

int QpEdit::clampPos(long pos) const {
    const long length = sci(SCI_GETLENGTH);
    return static_cast<int>(std::clamp(pos, 0L, length));
}

void QpEdit::setRawText(const QByteArray &bytes, bool utf8) {
    beginRawText(bytes.size());
    appendRawText(bytes.constData(), bytes.size());
    endRawText(utf8);
}

void QpEdit::beginRawText(qsizetype expected) {
    flushChanges();
    rawReadOnly_ = isReadOnly();
    if (rawReadOnly_)
        setReadOnly(false);
    sci(SCI_SETUNDOCOLLECTION, 0);
    // Without change notifications while loading: each one would copy the
    // inserted text into a QString for the accessibility layer, costing
    // twice the file's size again. textEdited is sent once at the end.
    rawEventMask_ = sci(SCI_GETMODEVENTMASK);
    sci(SCI_SETMODEVENTMASK, 0);
    sci(SCI_CLEARALL);
    rawRoom_ = 0;
    if (expected > 0) {
        // Room beyond the text (the buffer only ever grows and every byte
        // of it is touched), so that neither a text a little longer than
        // expected nor the first edits make it copy the whole text.
        rawRoom_ = expected + expected / 64 + 65536;
        sci(SCI_ALLOCATE, static_cast<unsigned long>(rawRoom_));
    }
}

void QpEdit::appendRawText(const char *bytes, qsizetype size) {
    if (size <= 0)
        return;
    const auto length = static_cast<qsizetype>(sci(SCI_GETLENGTH));
    if (length + size > rawRoom_) {
        // More text than expected: grow by a good step, not block by block.
        rawRoom_ = length + size + (length + size) / 4 + 65536;
        sci(SCI_ALLOCATE, static_cast<unsigned long>(rawRoom_));
    }
    SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(size), bytes);
}

void QpEdit::abandonRawText() {
    sci(SCI_CLEARALL);
    endRawText(isUtf8());
}

void QpEdit::endRawText(bool utf8) {
    // The code page is the document's and only says how its bytes are
    // shown, so it may be set after the text.
    if (isUtf8() != utf8)
        setUtf8(utf8);
    sci(SCI_SETMODEVENTMASK, static_cast<unsigned long>(rawEventMask_));
    sci(SCI_EMPTYUNDOBUFFER);
    sci(SCI_SETUNDOCOLLECTION, 1);
    sci(SCI_SETSAVEPOINT);
    sci(SCI_GOTOPOS, 0);
    if (rawReadOnly_)
        setReadOnly(true);
    emit textReset();
    emit textEdited();
}

bool QpEdit::isUtf8() const { return QsciScintilla::isUtf8(); }

QByteArray QpEdit::rawText() const { return textView().toByteArray(); }

QByteArrayView QpEdit::textView() const {
    const long length = sci(SCI_GETLENGTH);
    if (length <= 0)
        return {};
    const auto *text = reinterpret_cast<const char *>(sci(SCI_GETCHARACTERPOINTER));
    return QByteArrayView(text, static_cast<qsizetype>(length));
}

QByteArray QpEdit::rawRange(int start, int end) const {
    const int from = clampPos(start);
    const int to = clampPos(end);
    if (to <= from)
        return {};
    const auto *text = reinterpret_cast<const char *>(
        sci(SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), to - from));
    return QByteArray(text, to - from);
}

void QpEdit::copyRange(qsizetype start, qsizetype end, char *out) const {
    // A range that spans the gap is read in its two parts, each of which
    // the control hands out where it lies.
    const auto gap = static_cast<qsizetype>(sci(SCI_GETGAPPOSITION));
    const auto copy = [&](qsizetype from, qsizetype to) {
        if (to <= from)
            return;
        const auto *text = reinterpret_cast<const char *>(sci(
            SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), static_cast<long>(to - from)));
        std::memcpy(out + (from - start), text, static_cast<size_t>(to - from));
    };
    if (start < gap && gap < end) {
        copy(start, gap);
        copy(gap, end);
    } else {
        copy(start, end);
    }
}

void QpEdit::replaceRawRange(int start, int end, const QByteArray &bytes) {
    const int from = clampPos(start);
    const int to = std::max(from, clampPos(end));
    // Without change notifications, as in setRawText: the widget would copy
    // the removed and the inserted text into QStrings for the accessibility
    // layer, which for a whole document costs more time and memory than
    // the replacement itself. textEdited is sent once at the end.
    const long eventMask = sci(SCI_GETMODEVENTMASK);
    sci(SCI_SETMODEVENTMASK, 0);
    flushChanges();
    emit textChanging();
    emit textChange(from, to - from, bytes);
    beginUndoAction();
    sci(SCI_SETTARGETRANGE, static_cast<unsigned long>(from), to);
    SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()), bytes.constData());
    endUndoAction();
    sci(SCI_SETMODEVENTMASK, static_cast<unsigned long>(eventMask));
    emit textEdited();
}

void QpEdit::insertAtCaret(const QString &text) { replaceSelectionText(text); }

// ---- Appearance and behaviour -----------------------------------------------

void QpEdit::setEditFont(const QFont &font) {
    font_ = font;
    QFont drawn = font;
    // Stored names such as "Fixedsys" may not exist here: draw with the
    // system's monospace font rather than whatever the font system picks.
    if (!QFontDatabase::hasFamily(font.family())) {
        drawn.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        drawn.setStyleHint(QFont::TypeWriter);
    }
    setFont(drawn);
    const QByteArray family = drawn.family().toUtf8();
    SendScintilla(SCI_STYLESETFONT, static_cast<uintptr_t>(STYLE_DEFAULT), family.constData());
    sci(SCI_STYLESETSIZEFRACTIONAL, STYLE_DEFAULT,
        static_cast<long>(std::max(1.0, drawn.pointSizeF()) *
                          static_cast<double>(SC_FONT_SIZE_MULTIPLIER)));
    sci(SCI_STYLESETBOLD, STYLE_DEFAULT, drawn.bold() ? 1 : 0);
    sci(SCI_STYLESETITALIC, STYLE_DEFAULT, drawn.italic() ? 1 : 0);
    sci(SCI_STYLESETUNDERLINE, STYLE_DEFAULT, drawn.underline() ? 1 : 0);
    sci(SCI_STYLECLEARALL);
    updateMargins();
}

QFont QpEdit::editFont() const { return font_; }

void QpEdit::setSelectionColours(const QColor &background, const QColor &foreground) {
    setSelectionBackgroundColor(background);
    setSelectionForegroundColor(foreground);
}

void QpEdit::setTabWidthChars(int chars) { setTabWidth(std::max(1, chars)); }

void QpEdit::setMarginWidthChars(int chars) {
    marginChars_ = std::max(0, chars);
    updateMargins();
}

void QpEdit::updateMargins() {
    const long width = SendScintilla(SCI_TEXTWIDTH, STYLE_DEFAULT, "a");
    const long pixels = width * marginChars_;
    sci(SCI_SETMARGINLEFT, 0, pixels);
    sci(SCI_SETMARGINRIGHT, 0, pixels);
}

void QpEdit::setSelectMode(int mode) {
    selectMode_ = (mode >= SelectNone && mode <= SelectColumn) ? mode : SelectNormal;
    lineAnchor_ = -1;
    if (selectMode_ == SelectNone)
        sci(SCI_SETEMPTYSELECTION, static_cast<unsigned long>(sci(SCI_GETCURRENTPOS)));
}

int QpEdit::selectMode() const { return selectMode_; }

void QpEdit::selectAll(bool select) {
    if (selectMode_ == SelectNone && select)
        return;
    QsciScintilla::selectAll(select);
}

void QpEdit::setSoftWrap(bool on) { setWrapMode(on ? WrapWord : WrapNone); }

bool QpEdit::softWrap() const { return wrapMode() != WrapNone; }

void QpEdit::setOverwrite(bool on) {
    if (on == overwriteMode())
        return;
    setOverwriteMode(on);
    emit overwriteChanged(on);
}

bool QpEdit::isOverwrite() const { return overwriteMode(); }

void QpEdit::toggleOverwrite() { setOverwrite(!overwriteMode()); }

// ---- Selection modes on user input -------------------------------------------

void QpEdit::applyUserSelectMode() {
    const long anchor = sci(SCI_GETANCHOR);
    const long caret = sci(SCI_GETCURRENTPOS);
    if (selectMode_ == SelectNone) {
        if (anchor != caret)
            sci(SCI_SETEMPTYSELECTION, static_cast<unsigned long>(caret));
        return;
    }
    if (selectMode_ != SelectLine)
        return;
    if (anchor == caret) {
        lineAnchor_ = -1;
        return;
    }
    if (lineAnchor_ < 0)
        lineAnchor_ =
            static_cast<int>(sci(SCI_LINEFROMPOSITION, static_cast<unsigned long>(anchor)));
    const long anchorLine = lineAnchor_;
    const long caretLine = sci(SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    auto lineStart = [this](long line) {
        return sci(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    };
    auto lineEnd = [this](long line) {
        return sci(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    };
    // The caret goes to the far end of its line, so the next move by key
    // or mouse continues from there.
    long newAnchor = 0;
    long newCaret = 0;
    if (caretLine >= anchorLine) {
        newAnchor = lineStart(anchorLine);
        newCaret = lineEnd(caretLine);
    } else {
        newAnchor = lineEnd(anchorLine);
        newCaret = lineStart(caretLine);
    }
    if (newAnchor != anchor || newCaret != caret)
        sci(SCI_SETSEL, static_cast<unsigned long>(newAnchor), newCaret);
}

void QpEdit::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        toggleOverwrite();
        event->accept();
        return;
    }
    if (selectMode_ == SelectColumn && isNavigationKey(event->key()) &&
        (event->modifiers() & Qt::ShiftModifier) && !(event->modifiers() & Qt::ControlModifier)) {
        // Shift+arrow extends a rectangle in column mode.
        QKeyEvent rectangular(event->type(), event->key(), event->modifiers() | Qt::AltModifier,
                              event->text(), event->isAutoRepeat(),
                              static_cast<ushort>(event->count()));
        QsciScintilla::keyPressEvent(&rectangular);
        event->setAccepted(rectangular.isAccepted());
        return;
    }
    QsciScintilla::keyPressEvent(event);
    applyUserSelectMode();
}

namespace {
// The same mouse event with Alt added, which makes the drag rectangular.
QMouseEvent withAlt(const QMouseEvent *event) {
    return QMouseEvent(event->type(), event->position(), event->scenePosition(),
                       event->globalPosition(), event->button(), event->buttons(),
                       event->modifiers() | Qt::AltModifier, event->pointingDevice());
}
} // namespace

void QpEdit::mousePressEvent(QMouseEvent *event) {
    lineAnchor_ = -1;
    if (selectMode_ == SelectColumn && event->button() == Qt::LeftButton) {
        QMouseEvent rectangular = withAlt(event);
        QsciScintilla::mousePressEvent(&rectangular);
        return;
    }
    QsciScintilla::mousePressEvent(event);
    applyUserSelectMode();
}

void QpEdit::mouseMoveEvent(QMouseEvent *event) {
    if (selectMode_ == SelectColumn && (event->buttons() & Qt::LeftButton)) {
        QMouseEvent rectangular = withAlt(event);
        QsciScintilla::mouseMoveEvent(&rectangular);
        return;
    }
    QsciScintilla::mouseMoveEvent(event);
    applyUserSelectMode();
}

void QpEdit::mouseReleaseEvent(QMouseEvent *event) {
    if (selectMode_ == SelectColumn && event->button() == Qt::LeftButton) {
        QMouseEvent rectangular = withAlt(event);
        QsciScintilla::mouseReleaseEvent(&rectangular);
        return;
    }
    QsciScintilla::mouseReleaseEvent(event);
    applyUserSelectMode();
}

void QpEdit::mouseDoubleClickEvent(QMouseEvent *event) {
    QsciScintilla::mouseDoubleClickEvent(event);
    applyUserSelectMode();
}

void QpEdit::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QsciScintilla::dragEnterEvent(event);
}

void QpEdit::dragMoveEvent(QDragMoveEvent *event) {
    if (event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QsciScintilla::dragMoveEvent(event);
}

void QpEdit::dropEvent(QDropEvent *event) {
    if (event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QsciScintilla::dropEvent(event);
}

// ---- Caret, lines, selection ---------------------------------------------------

int QpEdit::caretLine() const {
    return static_cast<int>(
        sci(SCI_LINEFROMPOSITION, static_cast<unsigned long>(sci(SCI_GETCURRENTPOS))));
}

int QpEdit::caretColumn() const {
    const long pos = sci(SCI_GETCURRENTPOS);
    const long line = sci(SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
    const long start = sci(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    return static_cast<int>(sci(SCI_COUNTCHARACTERS, static_cast<unsigned long>(start), pos));
}

int QpEdit::lineLength(int line) const {
    if (line < 0 || line >= lineCount())
        return 0;
    const long start = sci(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long end = sci(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    return static_cast<int>(sci(SCI_COUNTCHARACTERS, static_cast<unsigned long>(start), end));
}

int QpEdit::lineCount() const { return static_cast<int>(sci(SCI_GETLINECOUNT)); }

QString QpEdit::lineText(int line) const {
    if (line < 0 || line >= lineCount())
        return {};
    const long start = sci(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long end = sci(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    return decode(rawRange(static_cast<int>(start), static_cast<int>(end)));
}

void QpEdit::setCaret(int line, int column) {
    const int lastLine = lineCount() - 1;
    const int target = std::clamp(line, 0, std::max(0, lastLine));
    const long start = sci(SCI_POSITIONFROMLINE, static_cast<unsigned long>(target));
    const long end = sci(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(target));
    long pos = end;
    if (column <= 0)
        pos = start;
    else if (column < lineLength(target))
        pos = sci(SCI_POSITIONRELATIVE, static_cast<unsigned long>(start), column);
    sci(SCI_GOTOPOS, static_cast<unsigned long>(pos));
}

int QpEdit::selectionStartPos() const { return static_cast<int>(sci(SCI_GETSELECTIONSTART)); }

int QpEdit::selectionEndPos() const { return static_cast<int>(sci(SCI_GETSELECTIONEND)); }

void QpEdit::setSelectionPos(int start, int end) {
    sci(SCI_SETSEL, static_cast<unsigned long>(clampPos(start)), clampPos(end));
    sci(SCI_SCROLLCARET);
}

// ---- Search ----------------------------------------------------------------------

bool QpEdit::findText(const QString &what, bool matchCase, bool wholeWord, bool forward) {
    if (what.isEmpty() || !encodable(what))
        return false;
    const QByteArray needle = encode(what);
    const long length = sci(SCI_GETLENGTH);
    if (forward)
        sci(SCI_SETTARGETRANGE, static_cast<unsigned long>(sci(SCI_GETSELECTIONEND)), length);
    else
        sci(SCI_SETTARGETRANGE, static_cast<unsigned long>(sci(SCI_GETSELECTIONSTART)), 0);
    sci(SCI_SETSEARCHFLAGS, static_cast<unsigned long>((matchCase ? SCFIND_MATCHCASE : 0) |
                                                       (wholeWord ? SCFIND_WHOLEWORD : 0)));
    const long found = SendScintilla(SCI_SEARCHINTARGET, static_cast<unsigned long>(needle.size()),
                                     needle.constData());
    if (found < 0)
        return false;
    setSelectionPos(static_cast<int>(sci(SCI_GETTARGETSTART)),
                    static_cast<int>(sci(SCI_GETTARGETEND)));
    return true;
}

void QpEdit::replaceSelectionText(const QString &text) {
    const QByteArray bytes = encode(text);
    beginUndoAction();
    SendScintilla(SCI_REPLACESEL, static_cast<uintptr_t>(0), bytes.constData());
    endUndoAction();
}

int QpEdit::replaceAll(const QString &what, const QString &with, bool matchCase, bool wholeWord) {
    if (what.isEmpty() || !encodable(what) || isReadOnly())
        return 0;
    const QByteArray needle = encode(what);
    const QByteArray replacement = encode(with);
    sci(SCI_SETSEARCHFLAGS, static_cast<unsigned long>((matchCase ? SCFIND_MATCHCASE : 0) |
                                                       (wholeWord ? SCFIND_WHOLEWORD : 0)));
    long pos = sci(SCI_GETSELECTIONSTART);
    int count = 0;
    beginUndoAction();
    for (;;) {
        sci(SCI_SETTARGETRANGE, static_cast<unsigned long>(pos), sci(SCI_GETLENGTH));
        if (SendScintilla(SCI_SEARCHINTARGET, static_cast<unsigned long>(needle.size()),
                          needle.constData()) < 0)
            break;
        SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(replacement.size()),
                      replacement.constData());
        pos = sci(SCI_GETTARGETEND);
        ++count;
    }
    endUndoAction();
    if (count > 0)
        sci(SCI_GOTOPOS, static_cast<unsigned long>(pos));
    return count;
}

QpChangeWatch::QpChangeWatch(QpEdit *edit) : edit_(edit) {
    if (!edit)
        return;
    // The notices sent at the change itself: a textEdited still on its way
    // may tell of a change made before the watch began.
    changing_ = QObject::connect(edit, &QpEdit::textChanging, [this] { changed_ = true; });
    reset_ = QObject::connect(edit, &QpEdit::textReset, [this] { changed_ = true; });
}

QpChangeWatch::~QpChangeWatch() {
    QObject::disconnect(changing_);
    QObject::disconnect(reset_);
}

bool continueAfter(QpEdit *edit, const QpProgress &progress, int percent) {
    if (!progress)
        return true;
    const QpChangeWatch watch(edit);
    const QPointer<QpEdit> alive(edit);
    progress(percent);
    if (watch.intact())
        return true;
    if (alive)
        alive->endUndoAction();
    return false;
}
