// frmPasteASCIIValue: asks for a character code (1 to 255) and shows the
// character in the document's font; OK returns the character.
#pragma once

#include <QDialog>
#include <QFont>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace QpAscii {
// What the code box holds after the user typed typed: digits only, at most
// three, and a number kept within 1..255 (below 1 becomes "1", above 255
// becomes "255"); an empty box stays empty.
QString clampedCode(const QString &typed);
} // namespace QpAscii

class frmPasteASCIIValue : public QDialog {
    Q_OBJECT
  public:
    // font: the document's font, in which lblASCIICharacter shows the code.
    explicit frmPasteASCIIValue(const QFont &font, QWidget *parent = nullptr);

    void setCode(const QString &text); // as if typed into txtASCIIValue
    QString codeText() const;
    // The character of the current code; null QChar when the box is empty.
    QChar character() const;

    // Shows the dialog modally (or asks the test responder: kind
    // "frmPasteASCIIValue", preset the preset code, the reply's text typed
    // into the box) and returns the chosen character, or a null QChar for
    // Cancel. preset: the code shown at first ("" for none).
    static QChar ask(const QFont &font, const QString &preset, QWidget *parent = nullptr);

  private:
    void codeEdited(const QString &text);

    QLineEdit *txtASCIIValue_;
    QLabel *lblASCIICharacter_;
    QPushButton *cmdOK_;
    QPushButton *cmdCancel_;
};
