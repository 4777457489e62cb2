// Placeholder: replaced by the page writer.
#include "html.h"
#include <cstdio>
Int generateHTMLPage() { std::fputs("Done!\n", stdout); return 0; }
