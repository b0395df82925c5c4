// The current time: the system clock, or the installation's shared clock record when the
// shared memory is linked and the record is switched on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "al_1/al_time.h"
#include "al_1/shm.h"
#include "al_1/shm_layout.h"

namespace {

// The table is looked at by the first call only, so each case runs in a fresh child.
void expectTime(void **table, bool linkedBeforeFirstCall, time_t wanted, bool exact) {
    EXPECT_EXIT(
        {
            if (linkedBeforeFirstCall) qshellptrs = table;
            al_time(nullptr);
            qshellptrs = table;
            time_t out = 0;
            time_t now = al_time(&out);
            bool ok = out == now && (exact ? now == wanted : std::labs(now - time(nullptr)) <= 2);
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(AlTime, SharedClockRecordWhenSwitchedOn) {
    static long on[2] = {1234567, 1};
    static long off[2] = {1234567, 0};
    static void *withOn[kShmCommonPointers] = {};
    static void *withOff[kShmCommonPointers] = {};
    static void *withNone[kShmCommonPointers] = {};
    withOn[kShmSlotClock] = on;
    withOff[kShmSlotClock] = off;
    struct Case {
        void **table;
        bool linkedFirst;
        time_t wanted;
        bool exact;
    } cases[] = {
        {withOn, true, 1234567, true},  // the record answers
        {withOff, true, 0, false},      // switched off: the system clock
        {withNone, true, 0, false},     // no record
        {withOn, false, 0, false},      // linked only after the first call: not looked at again
    };
    for (const Case &c : cases) expectTime(c.table, c.linkedFirst, c.wanted, c.exact);
}

}  // namespace
