// Deadlines computed without overflow.
#include "sql/Common/SQLDeadline.h"

#include <climits>

#include "hal/hal.h"

// Adds the time-out to the clock's second as a long, so that SQLClockDeadline can turn a sum above
// INT_MAX into 0.
long SQLDeadlineAfter(int seconds) {
    HAL_clock now{};
    if (seconds <= 0 || HAL_getclock(&now) != 0) return 0;
    return SQLClockDeadline(static_cast<long>(now.seconds) + seconds);
}

int SQLClockDeadline(long deadline) { return deadline < 0 || deadline > INT_MAX ? 0 : static_cast<int>(deadline); }
