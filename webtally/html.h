// The HTML statistics page.
#pragma once
#include "webtally.h"

#include <memory>

#include "pagereuse.h"
#include "tempfile.h"

// Writes work_dir/output_html and prints its own "Done!\n". 0 when written,
// -1 when the page cannot be written (the previous page stays; the reason
// is told on standard error). With kept, the descriptor the page was
// written through stays open, readable, and is stored there for the caller
// to read the page back and close, so that what is read is this page even
// when its name has been pointed elsewhere since.
[[nodiscard]] Int generateHTMLPage(int *kept = nullptr);
// generateHTMLPage in two steps, for a run that writes the page while it
// saves the database: draftHTMLPage writes the page into a temporary file
// beside it and changes nothing that shows (null when the file cannot be
// made); finishHTMLPage puts a draft in place as generateHTMLPage does, or
// tells why there is none. A draft that goes unfinished is removed with it.
[[nodiscard]] std::unique_ptr<TempFile> draftHTMLPage();
[[nodiscard]] Int finishHTMLPage(std::unique_ptr<TempFile> draft, int *kept);
// Where the page last written shows its time, and its summary figures.
[[nodiscard]] const PageStamp &writtenPageStamp();
// A store of at least min_lines visitors (default 8192) is walked and
// sorted, and a visitor list of at least min_lines lines formatted, on
// threads threads (0, the default: runThreads()); the page is the same
// either way. For tests.
void setPageParallelism(Int min_lines, unsigned threads);
