/*
 * Pins one result: isLeapYear gives 1 for the year 1900.
 */
#include <gtest/gtest.h>
#include "tstamp.h"
TEST(Smoke, LeapYear) { EXPECT_EQ(isLeapYear(1900), 1); }
