// How the logic modules ask the user something (the "File Error" input box
// of a setting that must be typed in): through the one asker the forms
// install (the dialog seam, msgbox.cpp), so the logic needs no widgets. A
// program built without the forms has no asker, and nobody is asked.
#pragma once

#include <QString>

#include <functional>

namespace QpAsk {

// Shows caption and prompt and returns the typed answer ("" for Cancel).
using Input = std::function<QString(const QString &caption, const QString &prompt)>;

void setInput(Input input);
bool canAsk();
// The answer of the installed asker; "" when there is none.
QString input(const QString &caption, const QString &prompt);

} // namespace QpAsk
