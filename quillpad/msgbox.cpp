// The dialog seam: real Qt dialogs, or the test responder when one is set.
#include "msgbox.h"

#include "ask.h"
#include "files.h"
#include "inputbox.h"
#include "nativename.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace QpUi {

namespace {

// The logic modules ask the user through this seam too.
[[maybe_unused]] const bool askerInstalled = [] {
    // This runs during static initialisation, before g_responder below is set up. The lambda reads
    // g_responder through inputBox, so it must not be called until start-up is over.
    QpAsk::setInput(
        [](const QString &caption, const QString &prompt) { return inputBox(caption, prompt); });
    return true;
}();

// While this is empty the real dialogs are shown; once it is set, the functions below ask it
// instead and open no dialog.
Responder g_responder;

const QString kProgramTitle = QStringLiteral("Quill Pad");

// There is no default label, so a compiler can warn when a new Buttons value is not handled here.
// The return after the switch only serves a value outside the enum, which gets a plain OK box.
QMessageBox::StandardButtons standardButtons(Buttons buttons) {
    switch (buttons) {
    case Buttons::Ok:
        return QMessageBox::Ok;
    case Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon messageIcon(Icon icon) {
    switch (icon) {
    case Icon::None:
        return QMessageBox::NoIcon;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton standardButton(Answer answer) {
    switch (answer) {
    case Answer::Ok:
        return QMessageBox::Ok;
    case Answer::Cancel:
        return QMessageBox::Cancel;
    case Answer::Yes:
        return QMessageBox::Yes;
    case Answer::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// Takes the int that QMessageBox::exec returns. Escape or the window's close button arrives here
// as the box's escape button, for example Cancel in an OK/Cancel box and No in a Yes/No box.
// Anything not listed counts as OK.
Answer toAnswer(int button) {
    switch (button) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        return Answer::Ok;
    }
}

// A mask of the stored filter as Qt patterns. Masks were written for a
// file system that ignores case, so both spellings are offered, and "*.*"
// (every file) also matches names without a dot.
QString qtPatterns(const QString &masks) {
    QStringList patterns;
    // Example: "*.Txt;*.*" gives "*.Txt *.txt *.TXT *". Blank parts, as in "*.C; ;*.H", are
    // dropped.
    for (const QString &raw : masks.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString mask = raw.trimmed();
        if (mask.isEmpty())
            continue;
        if (mask == QLatin1String("*.*") || mask == QLatin1String("*")) {
            patterns << QStringLiteral("*");
            continue;
        }
        // For a mask that is already all upper or all lower case two of the three spellings are
        // equal, so "*.TXT" yields only "*.TXT *.txt".
        for (const QString &variant : {mask, mask.toLower(), mask.toUpper()})
            if (!patterns.contains(variant))
                patterns << variant;
    }
    return patterns.join(QLatin1Char(' '));
}

// "Description|mask|Description|mask" as Qt's filter list.
QStringList qtFilters(const QString &filter) {
    const QStringList fields = filter.split(QLatin1Char('|'));
    QStringList result;
    // Fields are taken in pairs, so a description left without a mask at the end is ignored:
    // "Text|*.TXT|Rest" gives the single entry "Text (*.TXT *.txt)".
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2)
        result << fields[i] + QStringLiteral(" (") + qtPatterns(fields[i + 1]) + QLatin1Char(')');
    // An empty filter splits into one empty field and so yields no pair; the dialog then still
    // offers every file.
    if (result.isEmpty())
        result << QStringLiteral("All Files (*)");
    return result;
}

// Works on the name alone and never looks at the disk, since a file to be saved need not exist
// yet. With "TXT", "README" becomes "README.TXT", while "notes.md" and ".bashrc" already have a
// suffix and stay as they are.
QString withDefaultExt(const QString &path, const QString &defaultExt) {
    if (path.isEmpty() || defaultExt.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + defaultExt;
}

// The open dialog: a typed name that exists is taken as typed; only a
// name that does not is tried with the default extension (Qt's own
// default suffix would turn README into README.TXT before looking).
class OpenFileDialog : public QFileDialog {
  public:
    OpenFileDialog(QWidget *parent, const QString &title, QString defaultExt)
        : QFileDialog(parent, title), defaultExt_(std::move(defaultExt)) {}
    // Filled only by a successful accept(). Callers must read this and not selectedFiles(), which
    // does not have the extension that accept() may have added.
    const QStringList &chosen() const { return chosen_; }

    void accept() override {
        const QStringList names = selectedFiles();
        if (names.size() == 1 && QpNativeName::isDir(names.first())) {
            QFileDialog::accept(); // a typed directory is entered
            return;
        }
        // Names are collected in a local list first, so chosen_ changes only when every name has
        // been found.
        QStringList resolved;
        for (const QString &name : names) {
            const QString file = QpFiles::withDefaultExtension(name, defaultExt_);
            if (!QpNativeName::exists(file)) {
                msgBox(name + QStringLiteral("\nFile not found.\nPlease verify the correct file "
                                             "name was given."),
                       Buttons::Ok, windowTitle(), Icon::Warning, this);
                // Returning without the base call keeps the dialog open, so the user can correct
                // the name. The first missing name ends the check.
                return;
            }
            resolved << file;
        }
        chosen_ = resolved;
        // QFileDialog::accept would check the typed names again and refuse one that exists only
        // with the extension added, so its step is skipped. As a result the dialog's own
        // fileSelected and filesSelected signals are not sent.
        QDialog::accept();
    }

  private:
    QString defaultExt_;
    QStringList chosen_;
};

// Serves the two file dialogs, which pass their filter as preset. Callers check hasResponder()
// first, because without a responder the reply is simply a Cancel.
Reply ask(const QString &kind, const QString &title, const QString &text, Buttons buttons,
          const QString &preset) {
    Shown shown;
    shown.kind = kind;
    shown.title = title;
    shown.text = text;
    shown.buttons = buttons;
    shown.preset = preset;
    return respond(shown);
}

} // namespace

Answer msgBox(const QString &text, Buttons buttons, const QString &title, Icon icon,
              QWidget *parent, std::optional<Answer> defaultButton) {
    // The default title is filled in before the responder is asked, so it sees the same caption as
    // a user would.
    const QString caption = title.isEmpty() ? kProgramTitle : title;
    if (hasResponder()) {
        Shown shown;
        shown.kind = QStringLiteral("msgbox");
        shown.title = caption;
        shown.text = text;
        shown.buttons = buttons;
        shown.defaultButton = defaultButton;
        // Only the answer of the reply counts here; accepted and text are ignored. The icon and
        // the parent are not passed on to the responder.
        return respond(shown).answer;
    }
    QMessageBox box(messageIcon(icon), caption, text, standardButtons(buttons), parent);
    if (defaultButton)
        box.setDefaultButton(standardButton(*defaultButton));
    return toAnswer(box.exec());
}

void notice(const QString &text, int timeoutMs, const QString &title) {
    // Line breaks become spaces, so a notice takes up one line on standard error.
    std::fprintf(stderr, "quillpad: %s\n", qPrintable(QString(text).replace(u'\n', u' ')));
    std::fflush(stderr);
    // Going through msgBox gives the responder an ordinary "msgbox" entry. No timer is needed, as
    // no box opens.
    if (hasResponder()) {
        msgBox(text, Buttons::Ok, title);
        return;
    }
    QMessageBox box(QMessageBox::Information, title.isEmpty() ? kProgramTitle : title, text,
                    QMessageBox::Ok);
    // The box is the timer's context object: if the user closes it early, it is destroyed on
    // return and the pending timer goes with it, so accept() is never called on a dead box.
    QTimer::singleShot(timeoutMs, &box, &QMessageBox::accept);
    box.exec();
}

QString inputBox(const QString &caption, const QString &prompt, const QString &preset,
                 QWidget *parent) {
    return inputBoxChoice(caption, prompt, {}, preset, parent);
}

QString inputBoxChoice(const QString &caption, const QString &prompt, const QStringList &choices,
                       const QString &preset, QWidget *parent) {
    // The responder is not told the choices, only the caption, prompt and preset. A Cancel and an
    // accepted empty answer both come back as an empty string, so callers cannot tell them apart.
    if (hasResponder()) {
        Shown shown;
        shown.kind = QStringLiteral("inputbox");
        shown.title = caption;
        shown.text = prompt;
        shown.buttons = Buttons::OkCancel;
        shown.preset = preset;
        const Reply reply = respond(shown);
        return reply.accepted ? reply.text : QString();
    }
    frmInputBox box(parent);
    box.setWindowTitle(caption);
    box.setPrompt(prompt);
    if (!choices.isEmpty())
        box.setChoices(choices);
    box.setPreset(preset);
    return box.exec() == QDialog::Accepted ? box.answer() : QString();
}

QStringList getOpenFileNames(const QString &title, const QString &filter, const QString &defaultExt,
                             QWidget *parent) {
    if (hasResponder()) {
        const Reply reply = ask(QStringLiteral("open"), title, {}, Buttons::OkCancel, filter);
        if (!reply.accepted)
            return {};
        // A reply of "a\nb" stands for two files. The default extension is applied as in the real
        // dialog, but a missing file is not refused here, so callers may receive names that do not
        // exist.
        QStringList names = reply.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString &name : names)
            name = QpFiles::withDefaultExtension(name, defaultExt);
        return names;
    }
    OpenFileDialog dialog(parent, title, defaultExt);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(qtFilters(filter));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.chosen();
}

QString getSaveFileName(const QString &title, const QString &filter, const QString &defaultExt,
                        const QString &suggestedName, QWidget *parent) {
    if (hasResponder()) {
        const Reply reply =
            ask(QStringLiteral("save"), title, suggestedName, Buttons::OkCancel, filter);
        // An accepted reply that is blank after trimming stays empty, which callers read as
        // Cancel.
        return reply.accepted ? withDefaultExt(reply.text.trimmed(), defaultExt) : QString();
    }
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(qtFilters(filter));
    // With the suffix set on the dialog, Qt can complete the name before it asks about
    // overwriting. The withDefaultExt call at the end leaves a name completed this way unchanged.
    dialog.setDefaultSuffix(defaultExt);
    if (!suggestedName.isEmpty())
        dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return withDefaultExt(dialog.selectedFiles().constFirst(), defaultExt);
}

// font is both the preset and the result; it is written only when the choice is accepted, so after
// a Cancel the caller still has its old font.
bool getFont(QFont &font, const QString &title, QWidget *parent) {
    if (hasResponder()) {
        Shown shown;
        shown.kind = QStringLiteral("font");
        shown.title = title;
        shown.text = font.family();
        shown.buttons = Buttons::OkCancel;
        const Reply reply = respond(shown);
        if (reply.accepted)
            font = reply.font;
        return reply.accepted;
    }
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, parent, title);
    if (ok)
        font = chosen;
    return ok;
}

void setResponder(Responder responder) { g_responder = std::move(responder); }

bool hasResponder() { return static_cast<bool>(g_responder); }

Reply respond(const Shown &shown) {
    // Calling an empty std::function would throw, so without a responder the caller gets a Cancel.
    if (!g_responder) {
        Reply cancelled;
        cancelled.answer = Answer::Cancel;
        cancelled.accepted = false;
        return cancelled;
    }
    return g_responder(shown);
}

} // namespace QpUi
