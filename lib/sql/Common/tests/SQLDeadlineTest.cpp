// Deadlines near the end of the clock's range: none rather than an overflow.
#include "sql/Common/SQLDeadline.h"

#include <gtest/gtest.h>

#include <climits>

#include "hal/hal.h"

TEST(SQLDeadline, ATimeOutTheClockCannotHoldIsNone) {
    HAL_clock now{};
    ASSERT_EQ(HAL_getclock(&now), 0);
    const long inTen = SQLDeadlineAfter(10);
    EXPECT_TRUE(inTen == now.seconds + 10L || inTen == now.seconds + 11L) << inTen;
    EXPECT_EQ(SQLDeadlineAfter(0), 0);
    EXPECT_EQ(SQLDeadlineAfter(-1), 0);
    EXPECT_EQ(SQLDeadlineAfter(INT_MAX), 0);
    // The last second the clock holds is still a deadline.
    EXPECT_EQ(SQLClockDeadline(INT_MAX), INT_MAX);
    EXPECT_EQ(SQLClockDeadline(static_cast<long>(INT_MAX) + 1), 0);
    EXPECT_EQ(SQLClockDeadline(-5), 0);
}
