// Emergency callbacks and the crash handler. The handler runs on a crash that may have hit
// the allocator or stdio, so it only uses system calls and stack buffers.
#include "al_1/emergency.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#ifdef _WIN32
#include <windows.h>

#include "al_1/al_perfapi.h"
#endif
#include "al_1/log.h"
#include "al_1/log_suppression.h"
#include "al_1/qve_roots.h"

namespace {

// Keeps a fixed table of callbacks and runs them when the process crashes or a caller asks for it.
// init_emergency and add_init_emergency put core_dumped on signals that nobody else handles.
// core_dumped gives the signal back to the system, runs the callbacks through do_emergency,
// reports the signal and working directory, and ends the process. Outside Windows it first moves
// an existing core file aside. The slots are shared without a lock, and a null callback marks a
// free one.
struct EmergencySlot {
    EmergencyFn callback;
    int argument;
};

// Static storage starts zeroed, so all slots are free before any code has run.
EmergencySlot g_slots[EMERGENCY_SLOTS];

#ifdef SIGBUS
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL};
#else
constexpr int kCrashSignals[] = {SIGSEGV, SIGILL};
#endif
// The longest directory gives the saved name 1013 + 5 ("/core") + 5 (".s009") = 1023 characters,
// well within a SafeText.
constexpr size_t kDirectoryMax = 1013;
constexpr int kSavedCores = 9;

#ifndef _WIN32
// A fixed buffer that texts and numbers are appended to without allocating.
class SafeText {
public:
    // Null adds nothing, and text beyond 2047 characters is cut, since one byte stays reserved for
    // the terminator.
    SafeText &add(const char *text) {
        while (text != nullptr && *text != '\0' && length_ + 1 < sizeof buffer_) buffer_[length_++] = *text++;
        buffer_[length_] = '\0';
        return *this;
    }
    SafeText &add(long number) {
        char digits[24];
        int count = 0;
        // The magnitude is taken in unsigned arithmetic, because negating the smallest long would
        // overflow.
        unsigned long value =
            number < 0 ? 0ul - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
        // Digits come out last first: -120 stores 0, 2, 1, and the loop below adds them backwards
        // after the sign. Testing after the first digit makes 0 print as "0".
        do digits[count++] = static_cast<char>('0' + value % 10);
        while ((value /= 10) != 0 && count < 23);
        if (number < 0) add("-");
        while (count > 0) {
            char one[2] = {digits[--count], '\0'};
            add(one);
        }
        return *this;
    }
    // "%s.s%03d"
    SafeText &add_core_number(int number) {
        // Only the last three digits count: 7 gives ".s007".
        char three[4] = {static_cast<char>('0' + number / 100 % 10), static_cast<char>('0' + number / 10 % 10),
                         static_cast<char>('0' + number % 10), '\0'};
        return add(".s").add(three);
    }
    const char *c_str() const { return buffer_; }
    size_t size() const { return length_; }

private:
    char buffer_[2048] = {};
    size_t length_ = 0;
};

// One framed message on standard error, written with write(2) only.
void crash_message(const SafeText &text) {
    // The frame and the text are joined first so that they go out in one write call; a failed or
    // partial write is not retried.
    SafeText block;
    block.add("\n******* S T A R T of Error message *******\nkeyword: CORE DUMPED\n")
        .add(text.c_str())
        .add("\n******* E N D of Error message *******\n");
    ssize_t ignored = write(STDERR_FILENO, block.c_str(), block.size());
    (void)ignored;
}

// False can also mean that the path could not be checked, as in a directory without search
// permission.
bool exists(const char *path) { return access(path, F_OK) == 0; }

// A temporary directory to dump into, without reading files or allocating.
const char *crash_directory(SafeText &out) {
    // The result points into out, so out must outlive it. A non-empty QVE_TMP is used as it
    // stands; any root found below gets "/tmp" appended.
    if (const char *tmp = getenv("QVE_TMP"); tmp != nullptr && *tmp != '\0') return out.add(tmp).c_str();
    const char *root = get_qve_if_known();
    if (root == nullptr) root = getenv("QVE");
    return out.add(root != nullptr ? root : "/usr/qve").add("/tmp").c_str();
}

// Moves "core" to the first free name from core.s001 to core.s009, so that a new dump does not
// replace it. With .s001 and .s002 taken it becomes core.s003. A gap is filled first, so the
// numbers need not follow age. A failed rename is reported and no further number is tried.
void keep_old_core(const char *directory) {
    size_t length = strlen(directory);
    if (length < 1 || length > kDirectoryMax) return;
    SafeText core;
    core.add(directory);
    if (directory[length - 1] != '/') core.add("/");
    core.add("core");
    if (!exists(core.c_str())) return;
    for (int number = 1; number <= kSavedCores; ++number) {
        SafeText saved;
        saved.add(core.c_str()).add_core_number(number);
        if (exists(saved.c_str())) continue;
        SafeText message;
        if (rename(core.c_str(), saved.c_str()) == 0)
            message.add("Renamed existing core file '").add(core.c_str()).add("' to '").add(saved.c_str()).add("'.");
        else
            message.add("Rename of existing core file '").add(core.c_str()).add("' failed, file will be overwritten.");
        crash_message(message);
        return;
    }
    SafeText message;
    message.add("Too many core dump files found. Could not rename '")
        .add(core.c_str())
        .add("', file will be overwritten.");
    crash_message(message);
}
#endif

#ifdef _WIN32
// The C library has signal only: the current handler is read by setting one and back.
bool at_default_or_ignored(int signal_number, bool &known) {
    // For a moment the signal is at its default, until the previous handler is put back below.
    void (*current)(int) = signal(signal_number, SIG_DFL);
    known = current != SIG_ERR;
    if (known) signal(signal_number, current);
    return known && (current == SIG_DFL || current == SIG_IGN);
}

void install(int signal_number) { signal(signal_number, core_dumped); }
#else
bool at_default_or_ignored(int signal_number, bool &known) {
    // A null new action makes sigaction report the current one without changing it. A foreign
    // handler gives known true and result false, so the callers leave it in place.
    struct sigaction current;
    known = sigaction(signal_number, nullptr, &current) == 0;
    return known && (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN);
}

void install(int signal_number) {
    struct sigaction action;
    // Without flags the handler stays installed after delivery, which is why core_dumped resets
    // the signal itself.
    memset(&action, 0, sizeof action);
    action.sa_handler = core_dumped;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}
#endif

// Only meant for members of kCrashSignals: any other number would also be called SIGILL.
const char *signal_word(int signal_number) {
    switch (signal_number) {
        case SIGSEGV:
            return "SIGSEGV";
#ifdef SIGBUS
        case SIGBUS:
            return "SIGBUS";
#endif
        default:
            return "SIGILL";
    }
}

}  // namespace

// The same callback may take several slots and then runs once for each.
extern "C" int add_emergency(EmergencyFn callback, int argument) {
    for (EmergencySlot &slot : g_slots) {
        if (slot.callback != nullptr) continue;
        slot.callback = callback;
        // del_emergency clears the argument with the callback, so a slot it freed starts again at
        // 0.
        if (argument != 0) slot.argument = argument;
        return 0;
    }
    return 1;
}

extern "C" int del_emergency(EmergencyFn callback) {
    for (EmergencySlot &slot : g_slots) {
        if (slot.callback != callback) continue;
        slot = EmergencySlot{};
        return 0;
    }
    return 1;
}

extern "C" void do_emergency(void) {
#ifdef _WIN32
    // The performance tools see that this process met an emergency.
    for (int counter : {8, 9}) {
        PerfCounterRef *reference = perf_counter_init(counter, 0);
        perf_counter_set(reference, 1);
        perf_counter_finish(reference);
    }
#endif
    // Callbacks run in slot order, their results are ignored and the slots stay filled, so a
    // second call runs them again.
    for (const EmergencySlot &slot : g_slots)
        if (slot.callback != nullptr) slot.callback(slot.argument);
}

extern "C" void reinit_emergency(void) {}

extern "C" void init_emergency(void) {
    // The variable's presence is enough; its value is not looked at.
    if (getenv("CORE") != nullptr) return;  // the system's own dump is wanted
    for (int signal_number : kCrashSignals) {
        bool known = false;
        // Once installed, core_dumped is itself neither default nor ignored, so calling this again
        // changes nothing.
        if (at_default_or_ignored(signal_number, known)) install(signal_number);
        if (!known)
            log_mesg(__FILE__, __LINE__, "init_emergency", LOG_WARNING, "Could not get %s status.",
                     signal_word(signal_number));
    }
}

// Works for signals outside kCrashSignals too and does not look at CORE. reset_emergency does not
// undo such an extra signal.
extern "C" void add_init_emergency(int signal_number) {
    bool known = false;
    if (at_default_or_ignored(signal_number, known)) install(signal_number);
    if (!known)
        log_mesg(__FILE__, __LINE__, "add_init_emergency", LOG_WARNING, "Could not get signal %d status",
                 signal_number);
}

extern "C" void reset_emergency(void) {
    // The default is set whoever installed the current handler; a signal that was ignored before
    // does not become ignored again.
    for (int signal_number : kCrashSignals) signal(signal_number, SIG_DFL);
}

#ifdef _WIN32
// The exception filter writes the report: the process ends through an access violation.
extern "C" void core_dumped(int signal_number) {
    while (al_log_mesg_suppressed()) al_enable_log_mesg();
    signal(signal_number, SIG_DFL);
    do_emergency();
    char cwd[kDirectoryMax + 2];
    bool known = getcwd(cwd, sizeof cwd) != nullptr;
    log_mesg(__FILE__, __LINE__, "CORE DUMPED", 0, "core_dumped() signal %d cwd: '%s'", signal_number,
             known ? cwd : "unknown");
    RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}
#else
extern "C" void core_dumped(int signal_number) {
    while (al_log_mesg_suppressed()) al_enable_log_mesg();  // the callbacks' messages must come out
    // Needed besides reset_emergency for signals that were added through add_init_emergency.
    signal(signal_number, SIG_DFL);
    // Done before the callbacks, so that a crash inside one of them ends the process instead of
    // entering this handler again.
    reset_emergency();
    do_emergency();
    char cwd[kDirectoryMax + 2];
    bool known = getcwd(cwd, sizeof cwd) != nullptr;
    SafeText where;
    where.add("core_dumped() signal ")
        .add(static_cast<long>(signal_number))
        .add(" cwd: '")
        .add(known ? cwd : "unknown")
        .add("'");
    crash_message(where);
    if (known) {
        if (access(cwd, W_OK) != 0) {
            SafeText tmp;
            const char *directory = crash_directory(tmp);
            // Reading the directory back into cwd makes keep_old_core look where the new dump
            // would go.
            if (chdir(directory) == 0 && getcwd(cwd, sizeof cwd) != nullptr) {
                SafeText message;
                message.add("Current working directory not writable, changed directory to '").add(directory).add("'.");
                crash_message(message);
            }
        }
        keep_old_core(cwd);
    }
    // SIGABRT may have been given this handler too; at its default, abort ends the process
    // directly. The parent sees SIGABRT, not the first signal.
    signal(SIGABRT, SIG_DFL);
    abort();
}
#endif
