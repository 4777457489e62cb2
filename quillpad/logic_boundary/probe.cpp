// Compiled like a logic module by the test quillpad/logic_boundary, which
// passes only when this include is refused.
#include <QtWidgets/QWidget>
