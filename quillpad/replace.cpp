// frmReplace and the searching in edit controls behind Find, Find Next,
// Replace and Replace All.
#include "replace.h"

#include "msgbox.h"
#include "qpedit.h"
#include "replconf.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

namespace QpEditSearch {

namespace {

// The bytes must be in the control's own encoding, because the result goes straight into its
// buffer. Call it only on text that encodable() accepts: toLatin1() has no byte for a character
// above U+00FF.
QByteArray encode(QStringView text, bool utf8) { return utf8 ? text.toUtf8() : text.toLatin1(); }

// A text that is not UTF-8 holds one byte per character, so a search text with, say, U+20AC cannot
// occur in it and a replacement with it cannot be stored. Callers give up on such text instead of
// searching for a mangled one.
bool encodable(QStringView text, bool utf8) {
    return utf8 ||
           std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

} // namespace

// Selects the match it finds, and doReplace() reads the match's bounds back from that selection.
// On failure the selection stays as it was. Positions are byte offsets, and a search does not wrap
// around at either end of the text.
bool find(QpEdit *edit, const QString &what, bool matchCase, bool wholeWord, bool forward,
          int from) {
    if (!edit || what.isEmpty())
        return false;
    const bool utf8 = edit->isUtf8();
    if (!encodable(what, utf8))
        return false;
    // A negative from starts at the far edge of the selection, so repeating the search passes over
    // the match just selected. With bytes 10 to 13 selected, a forward search starts at 13 and a
    // backward one at 10.
    if (from < 0)
        from = forward ? edit->selectionEndPos() : edit->selectionStartPos();
    // Straight over the control's buffer: no copy, no decoding.
    const QpSearch::ByteMatch match =
        QpSearch::findBytes(edit->textView(), what, from, matchCase, wholeWord, forward, utf8);
    if (match.start < 0)
        return false;
    edit->setSelectionPos(static_cast<int>(match.start), static_cast<int>(match.end));
    return true;
}

// Replaces from the selection's start to the end of the text or, when backwards, from the start of
// the text to the selection's end. Both run front to back, so backwards chooses the range and not
// the order: of overlapping matches the leftmost wins. A null, read-only or unencodable case gives
// 0 and changes nothing.
qsizetype replaceAll(QpEdit *edit, const QString &what, const QString &with, bool matchCase,
                     bool wholeWord, bool backwards, const QpProgress &progress) {
    if (!edit || what.isEmpty() || edit->isReadOnly())
        return 0;
    const bool utf8 = edit->isUtf8();
    if (!encodable(what, utf8) || !encodable(with, utf8))
        return 0;
    const QByteArray replacement = encode(with, utf8);
    const QpSearch::ByteSearch search(what, matchCase, wholeWord, utf8);
    const qsizetype caret = backwards ? edit->selectionEndPos() : edit->selectionStartPos();
    const qsizetype from = backwards ? 0 : caret;
    // The end of the range in the text as it stands now, so it must move with each piece that
    // changes length.
    qsizetype to = backwards ? caret : edit->textView().size();
    // The length before any replacement, used for the percentage. It is at least 1 because the
    // range is empty when the caret is at its end, and it would otherwise divide by zero. Longer
    // replacements can carry pos beyond it, hence the cap at 100 below.
    const qsizetype total = std::max<qsizetype>(1, to - from);

    // The text is replaced piece by piece, each piece from the end of the
    // last (in the control's buffer, no copy of the text) up to a match
    // about PieceBytes further on, so that besides the old and the new text
    // only one piece is held. The matches are judged on the text as it
    // was: whole words by the original character before a piece too.
    constexpr qsizetype PieceBytes = qsizetype(4) << 20;
    qsizetype count = 0;
    qsizetype pos = from;
    int wordBefore = -1; // before the first piece: the text itself says
    // Groups the pieces into one undo step, so a user does not have to take them back one by one.
    edit->beginUndoAction();
    for (;;) {
        // Asked again in each round, since the piece before may have changed the length.
        const auto length =
            static_cast<qsizetype>(edit->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
        // From pos on, where the control keeps it: the buffer's gap is
        // before pos after a piece, so no text moves.
        const auto *data = reinterpret_cast<const char *>(
            edit->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER,
                                static_cast<unsigned long>(pos), static_cast<long>(length - pos)));
        // This view points into the control's buffer and is good only until the text is next
        // changed, so everything needed from it must be read before replaceRawRange().
        const QByteArrayView rest(data, length - pos);
        // Runs at most once, when the range starts inside the text: later rounds have 0 or 1 here.
        // Four bytes are enough for the longest UTF-8 character, and they are copied because rest
        // begins only at pos.
        if (wordBefore < 0 && pos > 0) {
            char before[4];
            const qsizetype back = std::min<qsizetype>(4, pos);
            edit->copyRange(pos - back, pos, before);
            wordBefore = QpSearch::wordCharBefore(QByteArrayView(before, back), back, utf8) ? 1 : 0;
        }
        QByteArray out;
        qsizetype copied = 0; // of rest
        for (qsizetype at = 0;;) {
            // Only a search from the very start of rest needs to be told what stood before it;
            // further on, the preceding character is in rest itself.
            const QpSearch::ByteMatch match =
                search.find(rest, at, true, at == 0 ? wordBefore : -1);
            // A match that reaches past the end of the range is left alone, as is everything after
            // it.
            if (match.start < 0 || pos + match.end > to)
                break;
            // The piece also carries the unchanged text between matches, so one call can replace
            // it all. Changing cat to dog in "one cat, two cats" builds "one dog, two dog" with
            // copied at 16, and the final "s" is never touched.
            out.append(rest.sliced(copied, match.start - copied));
            out.append(replacement);
            copied = at = match.end;
            ++count;
            if (out.size() >= PieceBytes)
                break;
        }
        // No match was left in the range. A round that ran out of matches before filling its piece
        // is followed by one that ends here.
        if (copied == 0)
            break;
        // Must come before the replacement: it judges the last original character, which the next
        // line overwrites, and rest is not usable after that.
        wordBefore = QpSearch::wordCharBefore(rest, copied, utf8) ? 1 : 0;
        edit->replaceRawRange(static_cast<int>(pos), static_cast<int>(pos + copied), out);
        // Keeps the end at the same place in the text. If 40 bytes become 50 in a range of 0 to
        // 100, to becomes 110 and pos 50, which leaves the 60 bytes not yet searched.
        to += out.size() - copied;
        // Going on after the new text means that a replacement is never searched itself, so
        // changing "a" to "aa" comes to an end.
        pos += out.size();
        if (!continueAfter(edit, progress,
                           static_cast<int>(std::min<qsizetype>(100, (pos - from) * 100 / total))))
            return count;
    }
    edit->endUndoAction();
    // Without a replacement the user's selection stays where it was.
    if (count == 0)
        return 0;
    const int newCaret = static_cast<int>(backwards ? to : from);
    edit->setSelectionPos(newCaret, newCaret);
    return count;
}

// The first program found wins, in this order. An empty result means that none is installed, and
// the constructor then disables the button.
QString charMapProgram() {
    for (const char *name : {"gucharmap", "kcharselect", "gnome-characters"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

} // namespace QpEditSearch

namespace {

QString cannotFind(const QString &what) { return QStringLiteral("Cannot find \"%1\"").arg(what); }

// Replace All with the gauge moving and the windows painted.
qsizetype replaceAllWithGauge(QpEdit *edit, const QpSearch::State &state,
                              const frmReplace::Feedback &feedback) {
    if (feedback.busy)
        feedback.busy(true);
    const qsizetype count = QpEditSearch::replaceAll(
        edit, state.findText, state.replaceText, state.matchCase, state.wholeWord, state.backwards,
        [&feedback](int percent) {
            // Without a gauge no events are handled either, and the replacing runs straight
            // through.
            if (!feedback.gauge)
                return;
            feedback.gauge(percent);
            // Lets the windows repaint, but holds back keys and clicks so that the user cannot
            // edit the text or start another command between two pieces.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    if (feedback.gauge)
        feedback.gauge(0);
    if (feedback.busy)
        feedback.busy(false);
    return count;
}

} // namespace

// Both modes build every control and Find mode only hides the replacing ones, so the other methods
// can use the members without a null check. The find text is not set here; run() does that.
frmReplace::frmReplace(Mode mode, QpEdit *edit, QWidget *parent, Feedback feedback)
    : QDialog(parent), mode_(mode), edit_(edit), feedback_(std::move(feedback)) {
    setObjectName(QStringLiteral("frmReplace"));
    const bool find = mode == FindMode;
    setWindowTitle(find ? QStringLiteral("Find") : QStringLiteral("Replace"));
    const QpSearch::State &state = QpSearch::state();

    pnlFind_ = new QWidget(this);
    pnlFind_->setObjectName(QStringLiteral("pnlFind"));
    auto *findLabel = new QLabel(QStringLiteral("&Find:"), pnlFind_);
    txtFind_ = new QLineEdit(pnlFind_);
    txtFind_->setObjectName(QStringLiteral("txtFind"));
    findLabel->setBuddy(txtFind_);
    auto *findRow = new QHBoxLayout(pnlFind_);
    findRow->setContentsMargins(0, 0, 0, 0);
    findRow->addWidget(findLabel);
    findRow->addWidget(txtFind_, 1);

    pnlReplace_ = new QWidget(this);
    pnlReplace_->setObjectName(QStringLiteral("pnlReplace"));
    auto *replaceLabel = new QLabel(QStringLiteral("&Replace With:"), pnlReplace_);
    txtReplace_ = new QLineEdit(pnlReplace_);
    txtReplace_->setObjectName(QStringLiteral("txtReplace"));
    txtReplace_->setText(state.replaceText);
    replaceLabel->setBuddy(txtReplace_);
    auto *replaceRow = new QHBoxLayout(pnlReplace_);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    replaceRow->addWidget(replaceLabel);
    replaceRow->addWidget(txtReplace_, 1);
    // Gives both labels the width of the longer one, so that the two input fields line up.
    findLabel->setMinimumWidth(replaceLabel->sizeHint().width());

    chkMatchCase_ = new QCheckBox(QStringLiteral("Match &Case"), this);
    chkMatchCase_->setObjectName(QStringLiteral("chkMatchCase"));
    chkMatchCase_->setChecked(state.matchCase);
    chkWholeWordsOnly_ = new QCheckBox(QStringLiteral("Match &Whole Word Only"), this);
    chkWholeWordsOnly_->setObjectName(QStringLiteral("chkWholeWordsOnly"));
    chkWholeWordsOnly_->setChecked(state.wholeWord);
    optSearchDir_[0] = new QRadioButton(QStringLiteral("&Forwards"), this);
    optSearchDir_[1] = new QRadioButton(QStringLiteral("&Backwards"), this);
    for (int i = 0; i < 2; ++i)
        optSearchDir_[static_cast<size_t>(i)]->setObjectName(
            QStringLiteral("optSearchDir(%1)").arg(i));
    optSearchDir_[state.backwards ? 1 : 0]->setChecked(true);

    cmdReplace_ =
        new QPushButton(find ? QStringLiteral("&Find") : QStringLiteral("&Replace"), this);
    cmdReplace_->setObjectName(QStringLiteral("cmdReplace"));
    cmdReplace_->setDefault(true);
    cmdReplaceAll_ = new QPushButton(QStringLiteral("Replace &All"), this);
    cmdReplaceAll_->setObjectName(QStringLiteral("cmdReplaceAll"));
    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCharMap_ = new QPushButton(QStringLiteral("Char &Map"), this);
    cmdCharMap_->setObjectName(QStringLiteral("cmdCharMap"));
    cmdCharMap_->setEnabled(!QpEditSearch::charMapProgram().isEmpty());
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would press the
    // one with the focus. This keeps Enter on cmdReplace_.
    for (QPushButton *button : {cmdReplaceAll_, cmdCancel_, cmdCharMap_})
        button->setAutoDefault(false);

    auto *options = new QGridLayout;
    options->addWidget(chkMatchCase_, 0, 0);
    options->addWidget(optSearchDir_[0], 0, 1);
    options->addWidget(chkWholeWordsOnly_, 1, 0);
    options->addWidget(optSearchDir_[1], 1, 1);
    auto *left = new QVBoxLayout;
    left->addWidget(pnlFind_);
    left->addWidget(pnlReplace_);
    left->addLayout(options);
    left->addStretch(1);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *button : {cmdReplace_, cmdReplaceAll_, cmdCancel_, cmdCharMap_})
        buttons->addWidget(button);
    buttons->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    pnlReplace_->setVisible(!find);
    cmdReplaceAll_->setVisible(!find);

    connect(txtFind_, &QLineEdit::textChanged, this, &frmReplace::updateButtons);
    // The options go into the shared state as soon as they are clicked and stay there even after
    // Cancel, unlike the texts, which takeTexts() stores when a search starts. The connections
    // come after the initial setChecked() calls, so building the dialog writes nothing back.
    connect(chkMatchCase_, &QCheckBox::toggled, this,
            [](bool on) { QpSearch::state().matchCase = on; });
    connect(chkWholeWordsOnly_, &QCheckBox::toggled, this,
            [](bool on) { QpSearch::state().wholeWord = on; });
    // One of the two radio buttons is enough: they exclude each other, so choosing Forwards
    // switches this one off and stores false.
    connect(optSearchDir_[1], &QRadioButton::toggled, this,
            [](bool on) { QpSearch::state().backwards = on; });
    connect(cmdReplace_, &QPushButton::clicked, this, &frmReplace::pressReplace);
    connect(cmdReplaceAll_, &QPushButton::clicked, this, &frmReplace::pressReplaceAll);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdCharMap_, &QPushButton::clicked, this, &frmReplace::startCharMap);
    updateButtons();
}

void frmReplace::updateButtons() {
    const bool any = !txtFind_->text().isEmpty();
    cmdReplace_->setEnabled(any);
    cmdReplaceAll_->setEnabled(any);
}

// Find mode leaves the last replacement text in the state, so the next Replace dialog still offers
// it.
void frmReplace::takeTexts() {
    QpSearch::State &state = QpSearch::state();
    state.findText = txtFind_->text();
    if (mode_ == ReplaceMode)
        state.replaceText = txtReplace_->text();
}

void frmReplace::pressReplace() {
    // The disabled button does not cover this case, because run() can call the method directly.
    if (txtFind_->text().isEmpty())
        return;
    takeTexts();
    const QString caption = cmdReplace_->text();
    // The caption selects the action, ampersand included, so a caption changed in the constructor
    // must be changed here too.
    if (caption == QLatin1String("&Find"))
        doFind();
    else if (caption == QLatin1String("&Replace"))
        doReplace();
    else
        QpUi::msgBox(QStringLiteral("Bad case"), QpUi::Buttons::Ok, {}, QpUi::Icon::None, this);
}

// Closes the dialog only on a match; otherwise it stays open so that the text can be corrected.
void frmReplace::doFind() {
    const QpSearch::State &state = QpSearch::state();
    if (QpEditSearch::find(edit_, state.findText, state.matchCase, state.wholeWord,
                           !state.backwards)) {
        accept();
        return;
    }
    QpUi::msgBox(cannotFind(state.findText), QpUi::Buttons::Ok, {}, QpUi::Icon::None, this);
}

// Asks about one match at a time until none is left in the search direction or the user cancels.
// The dialog is hidden meanwhile, so the questions and the final message belong to its parent.
void frmReplace::doReplace() {
    const QpSearch::State &state = QpSearch::state();
    const bool forward = !state.backwards;
    hide();
    // The first search includes a selected match (the dialog was usually
    // opened on it); later ones go on from the last match.
    int from = forward ? edit_->selectionStartPos() : edit_->selectionEndPos();
    bool first = true;
    while (QpEditSearch::find(edit_, state.findText, state.matchCase, state.wholeWord, forward,
                              from)) {
        // Any match at all suppresses the message at the end, even if the user then refuses or
        // cancels.
        first = false;
        const int start = edit_->selectionStartPos();
        const int end = edit_->selectionEndPos();
        const frmSearchReplaceConfirm::Verify answer = frmSearchReplaceConfirm::ask(parentWidget());
        if (answer == frmSearchReplaceConfirm::Cancel)
            break;
        if (answer == frmSearchReplaceConfirm::No) {
            from = forward ? end : start;
            continue;
        }
        if (answer == frmSearchReplaceConfirm::YesToAll) {
            // This match and every further one, without asking.
            edit_->setSelectionPos(forward ? start : end, forward ? start : end);
            QpEditSearch::replaceAll(edit_, state.findText, state.replaceText, state.matchCase,
                                     state.wholeWord, !forward);
            break;
        }
        edit_->setSelectionPos(start, end);
        edit_->replaceSelectionText(state.replaceText);
        const int replacedEnd = edit_->selectionEndPos();
        // The next search starts beyond the new text, so it is not offered again. If "a" at 5
        // becomes "aa", a forward search goes on from 7 and a backward one from 5.
        from = forward ? replacedEnd : start;
        edit_->setSelectionPos(start, replacedEnd);
    }
    if (first)
        QpUi::msgBox(cannotFind(state.findText), QpUi::Buttons::Ok, {}, QpUi::Icon::None,
                     parentWidget());
    accept();
}

void frmReplace::pressReplaceAll() {
    if (mode_ != ReplaceMode || txtFind_->text().isEmpty())
        return;
    takeTexts();
    const QpSearch::State &state = QpSearch::state();
    // Checked before anything is changed; the dialog stays open for another text or direction.
    if (QpSearch::refusesReverse(state.findText, state.replaceText, state.matchCase,
                                 state.backwards)) {
        QpUi::msgBox(
            QStringLiteral("Cannot replace a string with a like string in reverse direction."),
            QpUi::Buttons::Ok, {}, QpUi::Icon::None, this);
        return;
    }
    const qsizetype count = replaceAllWithGauge(edit_, state, feedback_);
    if (count == 0) {
        QpUi::msgBox(cannotFind(state.findText), QpUi::Buttons::Ok, {}, QpUi::Icon::None, this);
    } else {
        QpUi::msgBox(QStringLiteral("%1 replacements made.").arg(count), QpUi::Buttons::Ok, {},
                     QpUi::Icon::None, this);
    }
    accept();
}

void frmReplace::startCharMap() {
    const QString program = QpEditSearch::charMapProgram();
    if (!program.isEmpty())
        QProcess::startDetached(program, {});
}

// With a responder the dialog is never shown: its reply fills the fields and the same press
// methods run as for a click.
void frmReplace::run(Mode mode, QpEdit *edit, const QString &preset, QWidget *parent,
                     Feedback feedback) {
    frmReplace dialog(mode, edit, parent, std::move(feedback));
    dialog.txtFind_->setText(preset);
    dialog.txtFind_->selectAll();
    if (!QpUi::hasResponder()) {
        dialog.exec();
        return;
    }
    QpUi::Shown shown;
    shown.kind = dialog.objectName();
    shown.title = dialog.windowTitle();
    shown.preset = preset;
    shown.buttons = QpUi::Buttons::OkCancel;
    const QpUi::Reply reply = QpUi::respond(shown);
    if (!reply.accepted || reply.answer == QpUi::Answer::Cancel)
        return;
    // The reply's first line is the find text and the rest the replacement: "cat\ndog" replaces
    // cat with dog. Without a line break the replacement remains the one the constructor took from
    // the state.
    const qsizetype lf = reply.text.indexOf(u'\n');
    dialog.txtFind_->setText(lf < 0 ? reply.text : reply.text.left(lf));
    if (lf >= 0)
        dialog.txtReplace_->setText(reply.text.mid(lf + 1));
    // Yes stands for Replace All, which does nothing in Find mode; any other accepted answer
    // presses the main button.
    if (reply.answer == QpUi::Answer::Yes)
        dialog.pressReplaceAll();
    else
        dialog.pressReplace();
}
