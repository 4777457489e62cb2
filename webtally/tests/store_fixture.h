// An empty store working in one directory, for the tests that save and load
// databases there: no visitors, no logs, one tracked page "/p.html".
#pragma once

#include "ldparms.h"
#include "logtools.h"
#include "pagetool.h"
#include "sitetool.h"
#include "wt_test.h"

namespace wt_test {

inline void freshStore(const TempDir &dir) {
    initSiteDatabase();
    initLogList();
    initPageList();
    setText(settings_store.work_dir, dir.path());
    setText(settings_store.wwwlog_dir, dir.path());
    addPageToPageList("/p.html", "P");
}

} // namespace wt_test
