// Statement deadlines on the runtime clock (HAL_getclock seconds, an int): a time-out whose
// end the clock cannot express is no time-out, never an overflow.
#pragma once

// The clock second seconds from now; 0 (none) when seconds is 0 or less, the clock cannot
// be read, or the sum does not fit the clock's int.
long SQLDeadlineAfter(int seconds);
// A deadline as the clock's int holds it: 0 (none) outside 0 to INT_MAX.
int SQLClockDeadline(long deadline);
