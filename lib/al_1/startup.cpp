// log_set_progname and its variants: identity, crash handlers, built-in texts, the log
// file and console, and the binding of the converter library, in that order.
#include "al_1/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "al_1/al_texts.h"
#ifdef _WIN32
#include "al_1/al_exception_win.h"
#endif
#include "al_1/emergency.h"
#include "al_1/log.h"
#include "al_1/log_state.h"
#include "al_1/mal.h"
#include "al_1/process_identity.h"
#include "al_1/qve_vars.h"
#include "al_1/user_env.h"
#include "mb/uxs.h"
#include "mb/uxs_convert_binding.h"

namespace {

bool gCrashTestEnabled = true;
bool gTextsLoaded = false;
UxsUtftModeHandler gHandlerBeforeCrashTest = nullptr;

// Called back when the conversion in runCrashTest asks for the mode. The earlier handler goes back
// first, so a conversion made while the crash is being handled does not raise the signal again.
int crashingModeHandler(void) {
    UxsSetUtftModeHandler(gHandlerBeforeCrashTest);
    std::raise(SIGSEGV);
    return 0;
}

void openConsole(logw::LogState &s) {
    // A descriptor from an earlier start-up call is kept, so repeated calls do not open the
    // console twice.
    if (s.console >= 0) return;
#ifdef _WIN32
    s.console = open("CON", O_WRONLY | O_CLOEXEC);
#else
    s.console = open("/dev/console", O_WRONLY | O_CLOEXEC);
#endif
    if (s.console < 0) {
        std::fprintf(stderr, "Error %d while opening console.\n", errno);
        // Start-up goes on without a console; clearing the bit keeps it out of the default
        // destinations.
        s.defaults &= ~LOG_DEST_CONSOLE;
    }
}

void runCrashTest() {
    if (!gCrashTestEnabled || getvar("QVE_Trigger_Crash") == nullptr) return;
    gHandlerBeforeCrashTest = UxsSetUtftModeHandler(crashingModeHandler);
    const uint16_t empty[1] = {0};
    unsigned char out[4];
    UxsConversionSettings settings{0, -1, sizeof out, UXS_CONVERT_NUL_ENDS_INPUT, 0, 0, 0};
    UxsConvertUtf16ToUxs(empty, out, &settings);
}

void displayAllocSymbols() {
    const char *display = std::getenv("KELO_DISPLAY_ALLOC_SYMBOLS");
    if (display == nullptr || std::strcmp(display, "1") != 0) return;
    for (int i = 0;; ++i) {
        std::fprintf(stderr, "list_of_alloc_symbols[%d] = %p\n", i, list_of_alloc_symbols[i]);
        // The check follows the print, so the closing null entry is shown too: two symbols give
        // three lines, 0 to 2.
        if (list_of_alloc_symbols[i] == nullptr) break;
    }
}

void startUp(const char *name, int destinations, int reset, bool withInstallationUser) {
#ifdef _WIN32
    // The run-time library's invalid parameters are reported while the log is set up.
    int invalidParameters = al_invalid_parameter_mode(1);
#endif
    log_set_dest(destinations);
    // The mere presence of CORE, even with an empty value, skips init_emergency.
    if (std::getenv("CORE") == nullptr) init_emergency();
    logw::LogState &s = logw::state();
#ifdef _WIN32
    logw::chooseEventMode(name);
#else
    BaseInit(name);
#endif
    if (!gTextsLoaded) {
        init_default_al_text();
        gTextsLoaded = true;
    }
    add_emergency(crash_notification, 0);
    // The paths are built from the registered program name, so this follows the naming step above
    // and precedes log_open_file.
    log_set_paths(log_get_progname(), reset);
    if ((destinations & LOG_DEST_FILE) && !s.eventMode) log_open_file();
    if (destinations & LOG_DEST_CONSOLE) openConsole(s);
    // A missing name is only remembered here; the exit waits until the log destinations and the
    // converter are ready, so that its message can be written.
    const bool haveUserName = initUsernames(withInstallationUser ? 1 : 0) != 0;
    if (!withInstallationUser) UxsSetMode(UXS_MODE_CLASSIC);
    UxsConvertInitialize(1);
    if (withInstallationUser && !haveUserName) {
        log_mesg(__FILE__, __LINE__, "log_set_progname", 0, "Could not find Kelo user name; exiting.");
        std::exit(1);
    }
    // Comes last so that the provoked crash meets the crash handlers, log and converter already
    // set up.
    runCrashTest();
#ifdef _WIN32
    al_invalid_parameter_mode(invalidParameters);
#endif
}

}  // namespace

extern "C" void log_set_progname(const char *name, int destinations) {
    startUp(name, destinations, 0, true);
    displayAllocSymbols();
}

extern "C" void log_set_progname_ex(const char *name, int destinations, int reset) {
    startUp(name, destinations, reset, true);
}

extern "C" void log_set_progname_no_qve(const char *name, int destinations) { startUp(name, destinations, 0, false); }

// Takes effect only when called before the log_set_progname variants, because the flag is read
// during start-up.
extern "C" int log_set_enable_crashtest(int enable) {
    int previous = gCrashTestEnabled ? 1 : 0;
    gCrashTestEnabled = enable != 0;
    return previous;
}

extern "C" int log_get_enable_crashtest(void) { return gCrashTestEnabled ? 1 : 0; }

extern "C" void enable_FPE_traps(void) {
#ifdef _WIN32
    // A set bit of the control word masks the exception; the others trap.
    unsigned int current = 0;
    _controlfp_s(&current, _MCW_EM & ~(_EM_OVERFLOW | _EM_UNDERFLOW | _EM_ZERODIVIDE), _MCW_EM);
#else
    // Clearing every trap first leaves exactly the three below, whatever was enabled before: 1.0 /
    // 0.0 then raises SIGFPE, while 0.0 / 0.0, an invalid operation, still quietly gives a NaN.
    fedisableexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_OVERFLOW | FE_UNDERFLOW | FE_DIVBYZERO);
#endif
}

extern "C" void flt_clear_exception_flag(void) { enable_FPE_traps(); }
