// Placeholder: replaced by the time stamp module.
#include "tstamp.h"
const Char *const month_list[13] = {nullptr, "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
Int isLeapYear(Ushort year) { return year % 4 == 0 ? 1 : 0; }
void getCurrentTime(TimeStamp &result) { result = {}; }
void ticksToTimeStamp(Long, TimeStamp &result) { result = {}; }
Int compareDates(const TimeStamp &, const TimeStamp &) { return 0; }
Int compareTimeStamps(const TimeStamp &, const TimeStamp &) { return 0; }
void incrementDate(TimeStamp &) {}
void decrementDate(TimeStamp &) {}
