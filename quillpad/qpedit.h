// QpEdit: the multi-line edit control of every document window (txtEdit)
// and of the frame's scratch controls, over QsciScintilla. It adds to the
// widget what the editor needs and the widget does not say directly:
// byte-exact text transfer (files are 8-bit clean: UTF-8 when valid, else
// Latin-1, one byte one character), the four selection modes, tab and
// margin widths in characters, insert/overwrite, search with case, whole
// word and direction, replace all with a count, and one signal for every
// change of the text and every caret move.
#pragma once

#include "progress.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QFont>
#include <QPointer>
#include <Qsci/qsciscintilla.h>

class QpEdit : public QsciScintilla {
    Q_OBJECT
  public:
    enum SelectMode { SelectNone = 0, SelectNormal = 1, SelectLine = 2, SelectColumn = 3 };

    explicit QpEdit(QWidget *parent = nullptr);

    // ---- Text, byte exact (positions are byte offsets into the document) --
    // Replaces the whole text without undo collection; leaves the document
    // unmodified with an empty undo history. utf8=false: every byte is one
    // Latin-1 character.
    void setRawText(const QByteArray &bytes, bool utf8);
    // The same in pieces, so a file's text goes straight into the control
    // with no copy of it elsewhere: beginRawText (about expected bytes will
    // come) clears the text, appendRawText adds each block, endRawText
    // ends as setRawText does. Nothing is laid out or shown before the end.
    void beginRawText(qsizetype expected);
    void appendRawText(const char *data, qsizetype size);
    void endRawText(bool utf8);
    // Ends a text loaded in pieces by dropping it: the control is left empty.
    void abandonRawText();
    bool isUtf8() const;
    QByteArray rawText() const;
    // The whole text where the control keeps it, without a copy: valid until
    // the text next changes.
    QByteArrayView textView() const;
    QByteArray rawRange(int start, int end) const;
    // Copies bytes [start, end) to out (end - start bytes) without moving
    // the buffer's gap, as rawRange and rawText may.
    void copyRange(qsizetype start, qsizetype end, char *out) const;
    // Replaces bytes [start, end) as one undo step.
    void replaceRawRange(int start, int end, const QByteArray &bytes);
    // Inserts text at the caret, replacing the selection (one undo step).
    void insertAtCaret(const QString &text);
    // Tells the insertion textChange has not told yet, now.
    void flushChanges();

    // ---- Appearance and behaviour -------------------------------------
    void setEditFont(const QFont &font);
    QFont editFont() const;
    void setSelectionColours(const QColor &background, const QColor &foreground);
    void setTabWidthChars(int chars);    // tab stops every chars widths of "a"
    void setMarginWidthChars(int chars); // blank margin left and right, in widths of "a"
    void setSelectMode(int mode);        // SelectMode; other values act as SelectNormal
    int selectMode() const;
    // Selects the whole text (nothing in SelectNone).
    void selectAll(bool select = true) override;
    void setSoftWrap(bool on); // wrap at the window edge, text unchanged
    bool softWrap() const;
    void setOverwrite(bool on);
    bool isOverwrite() const;
    void toggleOverwrite();

    // ---- Caret, lines, selection (lines and columns count from 0) --------
    int caretLine() const;
    int caretColumn() const;        // characters from the line start
    int lineLength(int line) const; // characters, without the line end
    int lineCount() const;
    QString lineText(int line) const; // without the line end
    void setCaret(int line, int column);
    int selectionStartPos() const; // byte offsets; equal when nothing is selected
    int selectionEndPos() const;
    void setSelectionPos(int start, int end);

    // ---- Search ----------------------------------------------------------
    // Selects the next match after (forward) or before the caret/selection;
    // false when there is none (no wrap-around).
    bool findText(const QString &what, bool matchCase, bool wholeWord, bool forward);
    // Replaces the selection with text.
    void replaceSelectionText(const QString &text);
    // Replaces every match from the caret to the end (forward) and returns
    // the count; one undo step.
    int replaceAll(const QString &what, const QString &with, bool matchCase, bool wholeWord);

  Q_SIGNALS:
    // Each change of the text by the user or a command (typing, paste,
    // Undo, Redo, replaceRawRange), in order: bytes [position, position +
    // removed) were replaced by inserted (valid only during the call). A
    // removal is told just before it happens, an insertion once its bytes
    // are in the text (before the next change is told, at the latest when
    // the event loop runs again or flushChanges() is called); one change
    // may come as a removal and an insertion. Replacing the whole text
    // without undo (setRawText, loading) is told by textReset instead.
    void textChange(qsizetype position, qsizetype removed, QByteArrayView inserted);
    void textChanging(); // at once, before every change textChange tells
    void textReset();    // the whole text was replaced without undo
    // After every change of the text; for the user's edits once the event
    // loop runs again (several changes of one key or command are told once).
    void textEdited();
    void caretMoved(int line, int column); // after every caret move
    void overwriteChanged(bool overwrite);

  protected:
    // The selection modes act on what the user does with keys and mouse;
    // selections set by the program (a found match) are left alone.
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // Dropped files are for the frame (it opens them); only dragged text is
    // dropped into the document.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    long sci(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
    QByteArray encode(const QString &text) const; // document bytes for text ('?' if unencodable)
    QString decode(const QByteArray &bytes) const;
    bool encodable(const QString &text) const; // every character exists in the document's encoding
    int clampPos(long pos) const;
    void applyUserSelectMode(); // reshapes the user's selection for SelectNone/SelectLine
    void updateMargins();
    void removeMenuKeyBindings();
    void emitCaretMoved();
    void onModified(qsizetype position, int type, qsizetype length);

    QFont font_; // as set, even when a substitute is drawn
    // While a text is loaded in pieces: the buffer's room, and the state
    // restored at the end.
    qsizetype rawRoom_ = 0;
    long rawEventMask_ = 0;
    bool rawReadOnly_ = false;
    int selectMode_ = SelectNormal;
    int marginChars_ = 0;      // blank margin, in widths of "a"
    int lineAnchor_ = -1;      // first line of a line-mode selection, -1 while none
    bool editPending_ = false; // textEdited is on its way
    // An insertion not yet told by textChange: its position (-1: none) and
    // length.
    qsizetype insertedAt_ = -1;
    qsizetype insertedLength_ = 0;
};

// Watches an edit control while a long command processes events between
// pieces of its work: intact() is false once the control has gone or its
// text has changed, and the command must then not put back a result
// computed from the old text.
class QpChangeWatch {
  public:
    explicit QpChangeWatch(QpEdit *edit);
    ~QpChangeWatch();
    QpChangeWatch(const QpChangeWatch &) = delete;
    QpChangeWatch &operator=(const QpChangeWatch &) = delete;
    bool intact() const { return edit_ && !changed_; }

  private:
    QPointer<QpEdit> edit_;
    QMetaObject::Connection changing_;
    QMetaObject::Connection reset_;
    bool changed_ = false;
};

// Between two pieces of a long change made as one undo step: reports
// percent through progress (which runs events) and says whether the text
// stayed as it was. When it did not (the document was read again from
// disk, or its window closed), the undo step is ended and the change must
// stop there.
bool continueAfter(QpEdit *edit, const QpProgress &progress, int percent);
