// Timers on an injected clock and select over loopback sockets.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <string>
#include <vector>

#include "al_1/al_selct.h"
#include "al_1/debug_level.h"

namespace {

// The time the timers see. It stands still unless a test changes it, so expiries can be checked to
// the millisecond.
long gSeconds = 1000;
int gMilliseconds = 0;
void testClock(long *seconds, int *milliseconds) {
    *seconds = gSeconds;
    *milliseconds = gMilliseconds;
}

// The timers that ran, in order. Global because the callbacks are plain functions that cannot
// carry a test's state.
std::vector<int> gFired;

class Timers : public ::testing::Test {
protected:
    void SetUp() override {
        gSeconds = 1000;
        gMilliseconds = 0;
        gFired.clear();
        // Set before the timers are initialised, so that their time starts from the test clock and
        // not from the real one.
        al_timer_set_clock(testClock);
        al_timer_init();
    }
    // The clock and the debug level are global, so both are put back for the tests that follow.
    void TearDown() override {
        al_timer_exit();
        al_timer_set_clock(nullptr);
        DEBUG_LEVEL = 0;
    }
    // Carries whole seconds over, which keeps the milliseconds within 0 to 999: 600 plus 500 gives
    // one more second and 100 left.
    static void advance(long ms) {
        long total = gMilliseconds + ms;
        gSeconds += total / 1000;
        gMilliseconds = static_cast<int>(total % 1000);
    }
    static void fire(int timer, int) { gFired.push_back(timer); }
};

TEST_F(Timers, AlarmsFireOnceRepeatingTimersAgainInExpiryOrder) {
    EXPECT_EQ(al_timer_now(), 0);
    int repeating = al_timer_create(300, 7, AL_TIMER_REPEATING, fire);
    int alarm = al_timer_create(500, 7, AL_TIMER_ALARM, fire);
    // A refused creation returns 0, so 0 is not the number of a timer.
    EXPECT_EQ(al_timer_create(10, 7, 5, fire), 0);  // no such kind
    // The next expiry is a point on the timer clock, the wait time is what remains until then;
    // they agree here because the clock is at 0.
    EXPECT_EQ(al_timer_next(), 300);
    EXPECT_EQ(al_timer_wait_time(), 300);
    EXPECT_EQ(al_timer_pending(), 1);
    advance(299);
    al_timer_expire();
    EXPECT_TRUE(gFired.empty());
    advance(301);  // now 600: the repeating one at 300, the alarm at 500, the repeating one at 600
    al_timer_expire();
    EXPECT_EQ(gFired, (std::vector<int>{repeating, alarm, repeating}));
    // A repeating timer counts from its last expiry: 600 + 300 = 900.
    EXPECT_EQ(al_timer_next(), 900);
    EXPECT_EQ(al_timer_kill(alarm), -1);  // gone after firing
    EXPECT_EQ(al_timer_kill(repeating), 0);
    EXPECT_EQ(al_timer_pending(), 0);
    EXPECT_EQ(al_timer_wait_time(), 0);
}

TEST_F(Timers, KillsByProcessAndSignalsOnly) {
    int timer = al_timer_create(100, 1, AL_TIMER_REPEATING, fire);
    al_timer_create(100, 1, AL_SIGNAL_ALARM, fire);
    al_timer_create(100, 1, AL_SIGNAL_REPEATING, fire);
    int other = al_timer_create(100, 2, AL_SIGNAL_ALARM, fire);
    // Removes the two signal kinds of process 1; its ordinary timer and the signal of process 2
    // stay.
    al_timer_kill_signals(1);
    advance(100);
    al_timer_expire();
    EXPECT_EQ(gFired, (std::vector<int>{timer, other}));
    // The alarm of process 2 went when it fired, so with process 1 removed nothing is left to run
    // at 200.
    al_timer_kill_process(1);
    advance(100);
    gFired.clear();
    al_timer_expire();
    EXPECT_TRUE(gFired.empty());
}

TEST_F(Timers, TheClockFollowsTimeShiftsAndIsRebased) {
    al_timer_now();
    advance(5000);
    EXPECT_EQ(al_timer_now(), 5000);
    // This level makes the timer code log its messages, which the capture collects.
    DEBUG_LEVEL = 0x80;
    testing::internal::CaptureStderr();
    gSeconds -= 3;  // the system clock went back: the timer clock does not
    EXPECT_EQ(al_timer_now(), 5000);
    al_timer_create(1000, 4, AL_TIMER_ALARM, fire);
    // The alarm was due at 5000 + 1000 = 6000, but the clock now stands 4000006000 ms after the
    // start. The timer clock begins again at 0, and expiries are lowered by the same amount, so
    // this one would fall below 0 and is held there.
    gSeconds += 4000001;
    long long now = al_timer_now();
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(now, 0);
    EXPECT_EQ(al_timer_next(), 0);  // its expiry lowered, not below 0
    EXPECT_NE(text.find("Timer, detected system time shift, adjusting startup time.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Timer 1: created (type: Alarm Timer, interval: 1000, process 4)\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Timer 1: reset (type: Alarm Timer, interval: 1000, process 4)\n"), std::string::npos) << text;
}

TEST_F(Timers, ExpiryIsNotReentrant) {
    // Static so that the lambda can reach it without a capture, which a plain function pointer
    // does not allow.
    static int depth = 0;
    // An interval of 0 is due at once, so the clock need not move.
    al_timer_create(0, 1, AL_TIMER_ALARM, [](int timer, int) {
        ++depth;
        EXPECT_EQ(al_timer_pending(), 0);  // being run
        al_timer_expire();                 // returns at once
        gFired.push_back(timer);
    });
    al_timer_expire();
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(gFired.size(), 1u);
}

TEST(SelectEmulation, ReadySocketsOfTheMasterSets) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    int length = sizeof address;
    // The address was bound with port 0, so the system chose one; the client needs the real port.
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    listen(listener, 1);
    SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
    // The connection completes in the listen queue, so one thread can connect first and accept
    // afterwards.
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    SOCKET server = accept(listener, nullptr, nullptr);
    al_select_add_read(server);
    // The listener is watched too, but no second connection arrives, so only the server socket may
    // be reported.
    al_select_add_read(listener);
    EXPECT_EQ(al_select_call(0), 0);
    send(client, "x", 1, 0);
    EXPECT_EQ(al_select_call(5000000), 1);
    EXPECT_EQ(al_select_ready_read(server), 1);
    EXPECT_EQ(al_select_ready_read(listener), 0);
    al_select_remove_read(server);
    EXPECT_EQ(al_select_call(0), 0);  // the byte waits, but the socket left the set
    // Both sockets leave the set before they are closed, since select fails on a closed socket.
    al_select_remove_read(listener);
    closesocket(client);
    closesocket(server);
    closesocket(listener);
    testing::internal::CaptureStderr();
    EXPECT_EQ(al_select_call(0), -1);  // empty sets: Winsock refuses
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("The select() call returned with error. The error number is: "), std::string::npos) << text;
    WSACleanup();
}

}  // namespace
