// The client message, the error number and the callbacks the lock log asks.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/process_identity.h"
#include "dbc/kfx_client.h"

namespace {

// Longer messages are cut to this many bytes; the buffer has one more for the terminating null.
constexpr int kMessageMax = 3072;

// The flag any tells "no message yet" from "message cleared": get_kfx_msg answers null until the
// first message arrives and an empty string after a reset.
struct MessageState {
    bool any = false;
    std::string text;
    KfxProfileCallback profile = nullptr;
    KfxLocationCallback location = kfx_default_location;
    KfxPidCallback pid = kfx_default_pid;
};

MessageState &state() {
    static MessageState s;
    return s;
}

}  // namespace

// Messages are appended, not replaced: "a" and then "b" reads back as "ab" until reset_kfx_msg. If
// memory runs out the text is not added, but a requested log line is still written from the local
// buffer.
extern "C" void set_kfx_msg(int log, const char *format, ...) {
    char buffer[kMessageMax + 1];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    try {
        state().text += buffer;
        state().any = true;
    } catch (const std::bad_alloc &) {
    }
    // The text is already formatted, so it goes through %s; a percent sign in it must not be read
    // as a format again.
    if (log) log_mesg(__FILE__, __LINE__, "domain_check", 0, "%s", buffer);
}

extern "C" void reset_kfx_msg(void) { state().text.clear(); }
extern "C" const char *get_kfx_msg(void) { return state().any ? state().text.c_str() : nullptr; }

extern "C" void kfx_error(int number) { kfx_errno = number; }
extern "C" int kfx_get_kfx_errno(void) { return kfx_errno; }

extern "C" void kfx_set_profile_callback(KfxProfileCallback callback) { state().profile = callback; }
extern "C" KfxProfileCallback kfx_profile_callback(void) { return state().profile; }
extern "C" void kfx_set_loc_callback(KfxLocationCallback callback) { state().location = callback; }
extern "C" void kfx_set_pid_callback(KfxPidCallback callback) { state().pid = callback; }
// Never null: without a callback, or when the callback answers null, the location is empty.
extern "C" const char *kfx_location(void) {
    const char *location = state().location ? state().location() : nullptr;
    return location ? location : "";
}
// Clearing the callback with null brings back the process id.
extern "C" int kfx_pid(void) { return state().pid ? state().pid() : kfx_default_pid(); }

// The result lies in a static buffer that a later call overwrites. Program "prog" gives
// "prog!prog!prog:000000", cut at 255 bytes.
extern "C" const char *kfx_default_location(void) {
    static char location[256];
    const char *program = log_get_progname();
    if (program == nullptr || *program == '\0') return "Unknown!Unknown!Unknown:Unknown";
    std::snprintf(location, sizeof location, "%s!%s!%s:000000", program, program, program);
    return location;
}

extern "C" int kfx_default_pid(void) { return static_cast<int>(getpid()); }
