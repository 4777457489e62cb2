// Empty bodies for frame commands whose modules have not been written yet,
// so the program links and every menu item exists. Each owner deletes the
// bodies it implements in its own file.
#include "edit.h"

// ---- text and search (editcmds.cpp) ----
void frmEdit::editPasteASCIIValue() {}
void frmEdit::editFind() {}
void frmEdit::editFindNext() {}
void frmEdit::editReplace() {}
void frmEdit::editTimeDate() {}
void frmEdit::editGotoLine() {}
void frmEdit::editTrimType(int) {}
void frmEdit::editCaseUpper() {}
void frmEdit::editCaseLower() {}
void frmEdit::editCaseSwitch() {}
void frmEdit::editShiftLeft() {}
void frmEdit::editShiftRight() {}
void frmEdit::editConvertTextMakeHex() {}
void frmEdit::editConvertTextUnix() {}
void frmEdit::editConvertTextROT13Encode() {}
void frmEdit::editConvertTextInvert() {}
void frmEdit::viewBookmarkSet() {}
void frmEdit::viewBookmarkGoto() {}
void frmEdit::viewGrep() {}
void frmEdit::optionsWordWrap() {}
void frmEdit::optionsPermanentWordWrap() {}
