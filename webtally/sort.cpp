// Placeholder: replaced by the visitor sort.
#include "sort.h"
void sortVisitorList(VisitorEntryBlock **, Uint, SortKey, SortOrder) {}
