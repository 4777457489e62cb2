// The one seam through which Quill Pad talks to the user in modal boxes:
// message boxes, the input box and the common dialogs (file, font, print
// set-up). Production code shows real dialogs; a test installs a responder
// that answers each box and records its exact texts, so tests can check what
// the user would have seen without a display.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace QpUi {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Icon { None, Information, Warning, Critical, Question };
enum class Answer { Ok, Cancel, Yes, No };

// Shows text in a modal message box titled title (default "Quill Pad") and
// returns the button that closed it. defaultButton is the one Enter presses
// (unset: the first of buttons).
Answer msgBox(const QString &text, Buttons buttons = Buttons::Ok, const QString &title = {},
              Icon icon = Icon::None, QWidget *parent = nullptr,
              std::optional<Answer> defaultButton = std::nullopt);

// A notice that needs no answer and closes by itself after timeoutMs (or at
// a click): for a start that may have no one at the screen (a file manager,
// a script). Its text also goes to standard error. The responder sees it
// as a "msgbox" with the OK button.
void notice(const QString &text, int timeoutMs, const QString &title = {});

// frmInputBox (or the responder, kind "inputbox"): caption, prompt and
// preset text; returns the answer, or an empty string for Cancel.
QString inputBox(const QString &caption, const QString &prompt, const QString &preset = {},
                 QWidget *parent = nullptr);
// The same with an editable drop-down list of choices.
QString inputBoxChoice(const QString &caption, const QString &prompt, const QStringList &choices,
                       const QString &preset = {}, QWidget *parent = nullptr);

// File dialogs. filter is the "Description|mask|Description|mask" form of
// DialogFilter; defaultExt is added to a typed name without an extension.
// An empty result (or list) means Cancel.
QStringList getOpenFileNames(const QString &title, const QString &filter, const QString &defaultExt,
                             QWidget *parent = nullptr);
QString getSaveFileName(const QString &title, const QString &filter, const QString &defaultExt,
                        const QString &suggestedName = {}, QWidget *parent = nullptr);

// Font dialog titled title, preset with font; false on Cancel. With
// fixedPitchOnly, only monospace fonts are offered.
bool getFont(QFont &font, const QString &title, QWidget *parent = nullptr);

// ---- Test seam -----------------------------------------------------------

// What one box showed.
struct Shown {
    QString kind;  // "msgbox", "inputbox", "open", "save", "font", or a dialog's objectName
    QString title; // caption of the box
    QString text;  // message text or prompt
    Buttons buttons = Buttons::Ok;
    QString preset = {}; // preset answer of an input box, filter of a file dialog
    std::optional<Answer> defaultButton = {}; // a message box's Enter button; unset: the first
};

// What a test answers. For message boxes answer is used; for the input box
// and the file dialogs text (file names separated by '\n'); for the font
// dialog font. accepted=false is Cancel.
struct Reply {
    Answer answer = Answer::Ok;
    QString text;
    QFont font;
    bool accepted = true;
};

using Responder = std::function<Reply(const Shown &)>;

// Installs a responder (pass an empty one to go back to real dialogs). While
// one is installed no real modal box is shown.
void setResponder(Responder responder);
bool hasResponder();
// Asks the installed responder; used by forms of our own (frmReplace,
// frmSearchReplaceConfirm, ...) that want to be scriptable too.
Reply respond(const Shown &shown);

} // namespace QpUi
