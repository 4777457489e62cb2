// Placeholder: replaced by the settings loader.
#include "ldparms.h"
Char wwwlog_dir[TEXT_SIZE], work_dir[TEXT_SIZE], html_dir[TEXT_SIZE], user_name[TEXT_SIZE],
    output_html[TEXT_SIZE], page_title[TEXT_SIZE], opening_file[TEXT_SIZE],
    closing_file[TEXT_SIZE], country_id[TEXT_SIZE];
Uint prior_report, country_names_flag, daily_list_flag, full_list_flag;
SortKey daily_sort_key = SORTKEY_NONE, full_sort_key = SORTKEY_NONE;
SortOrder daily_sort_order = SORTORDER_FORWARD, full_sort_order = SORTORDER_FORWARD;
Int loadParameters(const Char *) { return -1; }
