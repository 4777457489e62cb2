// Empty bodies for frame commands whose modules have not been written yet,
// so the program links and every menu item exists. Each owner deletes the
// bodies it implements in its own file.
#include "edit.h"
