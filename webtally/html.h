// The HTML statistics page.
#pragma once
#include "webtally.h"

// Writes work_dir/output_html and prints its own "Done!\n". 0 when written,
// -1 when the page file cannot be created (nothing is written then).
[[nodiscard]] Int generateHTMLPage();
