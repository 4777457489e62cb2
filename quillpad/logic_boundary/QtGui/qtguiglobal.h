// Stands first on the include path of the logic library (quillpad_logic),
// in place of Qt's own header of this name, which every header of QtGui,
// QtWidgets and QtPrintSupport includes: a logic module that reaches for a
// window, a widget, a painter or a printer stops compiling here. Such code
// belongs in quillpad_core.
#error "quillpad_logic uses QtCore and QtNetwork only, no GUI, widget or printing header"
