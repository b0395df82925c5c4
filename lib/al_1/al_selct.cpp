// The timer list on its own clock, and select over master socket sets.
#include "al_1/al_selct.h"

#include <windows.h>

#include <cstdio>
#include <ctime>
#include <list>

#include "al_1/debug_level.h"
#include "al_1/log.h"

namespace {

// Keeps a list of timers sorted by expiry on a millisecond clock of its own, and separately wraps
// select over two socket sets. al_timer_create puts a timer in its place, and al_timer_expire
// takes due ones off the front, calls them back and puts repeating ones in again. al_select_call
// copies the master sets into working sets, which the ready functions then read. Both halves keep
// their state in globals without a lock, so calls from several threads must not overlap.
constexpr int kTimerTraceBit = 0x80;
constexpr long kRebaseSeconds = 4000000;
// removeFrom looks for the new highest socket among 0 to 127 only.
constexpr int kHighestProbe = 128;

struct Timer {
    int process;
    int id;
    long interval;
    // An absolute time in milliseconds on al_timer_now's clock, so it has to move whenever that
    // clock is rebased.
    long long expiry;
    int kind;
    AlTimerFn callback;
};

struct TimerState {
    // Null until al_timer_init or the first al_timer_create, and again after al_timer_exit.
    std::list<Timer> *timers = nullptr;
    // Starts at 1 because al_timer_create returns 0 for failure. al_timer_exit does not reset it,
    // so later timers do not take over old ids.
    int nextId = 1;
    bool running = false;
    bool clockStarted = false;
    // The clock's zero point, in seconds of the clock function.
    long start = 0;
    // The previous reading, kept to notice a clock that was set back.
    long last = 0;
    AlClockFn clock = nullptr;
};

TimerState gTimers;

const char *kindName(int kind) {
    switch (kind) {
        case AL_TIMER_REPEATING:
            return "Repeating Timer";
        case AL_TIMER_ALARM:
            return "Alarm Timer";
        case AL_SIGNAL_REPEATING:
            return "Repeating Signal";
        default:
            return "Alarm Signal";
    }
}

void trace(const char *what, const Timer &timer) {
    if ((DEBUG_LEVEL & kTimerTraceBit) == 0) return;
    std::fprintf(stderr, "Timer %d: %s (type: %s, interval: %ld, process %d)\n", timer.id, what, kindName(timer.kind),
                 timer.interval, timer.process);
}

void systemClock(long *seconds, int *milliseconds) {
    SYSTEMTIME now;
    GetSystemTime(&now);
    *seconds = static_cast<long>(std::time(nullptr));
    *milliseconds = now.wMilliseconds;
}

// Keeps the list ascending, so the front is the next timer due. Equal expiries are passed over: a
// new 200 goes behind an existing 200, and timers due together run in the order they were
// inserted.
void insertInOrder(const Timer &timer) {
    auto at = gTimers.timers->begin();
    while (at != gTimers.timers->end() && at->expiry <= timer.expiry) ++at;
    gTimers.timers->insert(at, timer);
}

template <typename Pred>
void killWhere(Pred pred) {
    if (gTimers.timers == nullptr) return;
    for (auto at = gTimers.timers->begin(); at != gTimers.timers->end();) {
        if (pred(*at)) {
            trace("killed", *at);
            // erase returns the element after the removed one, so only the other branch steps
            // forward.
            at = gTimers.timers->erase(at);
        } else {
            ++at;
        }
    }
}

struct SocketSets {
    fd_set readMaster{}, readWorking{}, exceptMaster{}, exceptWorking{};
    SOCKET readHighest = 0, exceptHighest = 0;  // highest socket plus one
};

SocketSets gSets;

void addTo(fd_set &set, SOCKET &highest, SOCKET socket) {
    // A full set ignores the new socket without telling the caller.
    if (set.fd_count >= FD_SETSIZE) return;
    FD_SET(socket, &set);
    if (socket + 1 > highest) highest = socket + 1;
}

void removeFrom(fd_set &set, SOCKET &highest, SOCKET socket) {
    FD_CLR(socket, &set);  // closes the gap
    // Only removing the highest socket calls for a search. With 5 and 9 in the set the mark is 10;
    // removing 9 brings it to 6, removing 5 leaves it.
    if (socket + 1 != highest) return;
    highest = 0;
    for (SOCKET probe = 0; probe < kHighestProbe; ++probe)
        if (FD_ISSET(probe, &set)) highest = probe + 1;
}

}  // namespace

extern "C" void al_timer_init(void) {
    if (gTimers.timers == nullptr) gTimers.timers = new std::list<Timer>();
}

extern "C" void al_timer_exit(void) {
    delete gTimers.timers;
    gTimers.timers = nullptr;
}

extern "C" void al_timer_set_clock(AlClockFn clock) {
    gTimers.clock = clock;
    // The next reading becomes the new zero point. Timers already listed keep their old expiries,
    // so set the clock before creating any.
    gTimers.clockStarted = false;
}

extern "C" long long al_timer_now(void) {
    long seconds = 0;
    int milliseconds = 0;
    (gTimers.clock != nullptr ? gTimers.clock : systemClock)(&seconds, &milliseconds);
    if (!gTimers.clockStarted) {
        gTimers.clockStarted = true;
        gTimers.start = gTimers.last = seconds;
    }
    if (seconds < gTimers.last) {
        if (DEBUG_LEVEL & kTimerTraceBit)
            std::fprintf(stderr, "Timer, detected system time shift, adjusting startup time.\n");
        // Moving the zero point back by the same amount keeps the elapsed time steady: with start
        // 4000 and last 5000, a reading of 4900 makes start 3900, still 1000 seconds. A jump
        // forward counts as time passed.
        gTimers.start -= gTimers.last - seconds;
    }
    gTimers.last = seconds;
    if (seconds - gTimers.start > kRebaseSeconds) {
        // The milliseconds are left out because the returned value still adds them after the
        // rebase.
        long long elapsed = (seconds - gTimers.start) * 1000LL;
        if (gTimers.timers != nullptr)
            for (Timer &timer : *gTimers.timers) {
                // Each expiry drops by the same amount with 0 as the floor, which keeps the list's
                // order; a timer already overdue stays due.
                timer.expiry = timer.expiry > elapsed ? timer.expiry - elapsed : 0;
                trace("reset", timer);
            }
        gTimers.start = seconds;
    }
    return (seconds - gTimers.start) * 1000LL + milliseconds;
}

extern "C" int al_timer_create(long interval, int process, int kind, AlTimerFn callback) {
    if (kind < AL_TIMER_REPEATING || kind > AL_SIGNAL_ALARM) return 0;
    al_timer_init();
    // al_timer_now may rebase the list here. The new timer is not in it yet, so its expiry is not
    // shifted a second time.
    Timer timer{process, gTimers.nextId++, interval, al_timer_now() + interval, kind, callback};
    insertInOrder(timer);
    trace("created", timer);
    return timer.id;
}

extern "C" int al_timer_kill(int timer) {
    bool found = false;
    // The single = is meant: it notes the match and makes the predicate true.
    killWhere([&](const Timer &t) { return t.id == timer && (found = true); });
    return found ? 0 : -1;
}

extern "C" void al_timer_kill_process(int process) {
    killWhere([&](const Timer &t) { return t.process == process; });
}

extern "C" void al_timer_kill_signals(int process) {
    killWhere([&](const Timer &t) {
        return t.process == process && (t.kind == AL_SIGNAL_REPEATING || t.kind == AL_SIGNAL_ALARM);
    });
}

extern "C" void al_timer_expire(void) {
    // A callback that calls back into this function returns here at once, so callbacks do not
    // nest.
    if (gTimers.running || gTimers.timers == nullptr) return;
    gTimers.running = true;
    // The clock is read again on each pass, so timers that come due during a callback also run.
    while (!gTimers.timers->empty() && gTimers.timers->front().expiry <= al_timer_now()) {
        // The timer is copied and taken off the list first, so its callback can create or kill
        // others without disturbing this loop.
        Timer timer = gTimers.timers->front();
        gTimers.timers->pop_front();
        trace("expired, handle it", timer);
        trace("executing callback", timer);
        if (timer.callback != nullptr) timer.callback(timer.id, timer.process);
        if (timer.kind == AL_TIMER_ALARM || timer.kind == AL_SIGNAL_ALARM) {
            trace("killed", timer);
        } else {
            // Counts from the old expiry and not from now, so delays do not add up. With expiry
            // 1000, interval 100 and the clock at 1250 it runs three times and is next due at
            // 1300. The interval must be positive, or the timer is due again at once.
            timer.expiry += timer.interval;
            insertInOrder(timer);
        }
    }
    gTimers.running = false;
}

extern "C" long long al_timer_next(void) {
    // An absolute clock time, not a wait; al_timer_wait_time gives the time left.
    return gTimers.timers == nullptr || gTimers.timers->empty() ? 0 : gTimers.timers->front().expiry;
}

extern "C" long long al_timer_wait_time(void) {
    // 0 means either no timer or one already due; al_timer_pending tells them apart. The result is
    // in milliseconds, while al_select_call takes microseconds.
    if (gTimers.timers == nullptr || gTimers.timers->empty()) return 0;
    long long left = gTimers.timers->front().expiry - al_timer_now();
    return left > 0 ? left : 0;
}

extern "C" int al_timer_pending(void) {
    return gTimers.timers != nullptr && !gTimers.running && !gTimers.timers->empty() ? 1 : 0;
}

extern "C" void al_select_add_read(SOCKET socket) { addTo(gSets.readMaster, gSets.readHighest, socket); }
extern "C" void al_select_remove_read(SOCKET socket) { removeFrom(gSets.readMaster, gSets.readHighest, socket); }
extern "C" void al_select_add_except(SOCKET socket) { addTo(gSets.exceptMaster, gSets.exceptHighest, socket); }
extern "C" void al_select_remove_except(SOCKET socket) { removeFrom(gSets.exceptMaster, gSets.exceptHighest, socket); }
extern "C" int al_select_ready_read(SOCKET socket) { return FD_ISSET(socket, &gSets.readWorking) ? 1 : 0; }
extern "C" int al_select_ready_except(SOCKET socket) { return FD_ISSET(socket, &gSets.exceptWorking) ? 1 : 0; }

extern "C" int al_select_call(long timeout) {
    // select overwrites the sets it is given with the ready sockets, so it works on copies.
    gSets.readWorking = gSets.readMaster;
    // Cleared so that al_select_ready_except answers 0 when no socket is watched for exceptions.
    FD_ZERO(&gSets.exceptWorking);
    bool withExceptions = gSets.exceptMaster.fd_count > 0;
    if (withExceptions) gSets.exceptWorking = gSets.exceptMaster;
    // 2500000 becomes 2 seconds and 500000 microseconds. A negative time-out is passed as a null
    // pointer below, which waits without limit.
    timeval limit{static_cast<long>(timeout / 1000000), static_cast<long>(timeout % 1000000)};
    SOCKET highest = gSets.readHighest > gSets.exceptHighest ? gSets.readHighest : gSets.exceptHighest;
    // Winsock ignores the first argument; the sets alone decide what is watched.
    int ready = select(static_cast<int>(highest), &gSets.readWorking, nullptr,
                       withExceptions ? &gSets.exceptWorking : nullptr, timeout < 0 ? nullptr : &limit);
    if (ready == SOCKET_ERROR) {
        int error = WSAGetLastError();
        // An interrupted call is not logged, but it returns -1 as well.
        if (error != WSAEINTR)
            log_mesg(__FILE__, __LINE__, "al_select", 0,
                     "The select() call returned with error. The error number is: %d", error);
        return -1;
    }
    return ready;
}
