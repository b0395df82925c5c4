// Reporting character-set errors by code: to the installed handler with a locale prefix,
// or to standard error; abort counting by UXSABORT.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "al_1/process_identity.h"
#include "mb/uxs.h"
#include "mb/uxs_install.h"
#include "mb/uxs_locale.h"

extern "C" {
// Code of the latest report; nothing in this file sets it back to 0.
int uxs_errno = 0;
}

namespace {

// Upper limit of a message for a handler, terminator included, so at most 511 characters of text.
constexpr size_t kMessageSize = 512;
constexpr int kErrorInFunction = 21;

// One instance serves the whole process, and no lock guards it. The saved handler is a single slot
// with its own flag, because a null handler is a valid value to save; the silent handlers form a
// stack and so may nest.
struct ErrorState {
    UxsErrorHandler handler = nullptr;  // uxs_error_handler
    bool saved = false;
    UxsErrorHandler savedHandler = nullptr;  // saved_error_handler
    const char *defaultLocaleName = nullptr;
    int warningsEnabled = 0;
    std::vector<UxsErrorHandler> silentStack;  // handlers current before each UXSsilent(1)
    bool abortChecked = false;
    bool abortCounting = false;
    int abortCountdown = 0;
};

// Built at the first use, so a report made while other static objects are being constructed finds
// it ready.
ErrorState &state() {
    static ErrorState s;
    return s;
}

// Stands in as the handler while reports are silenced. It has to end the process itself on
// UXS_ERROR_FATAL, because uxs_verror exits only when no handler is installed.
void myhandler(int flags, const char *message) {
    if (flags != UXS_ERROR_FATAL) return;
    std::fputs(message, stderr);
    std::exit(1);
}

// Runs at the first report; the flag is set before anything else, so an unset variable is not
// looked up again and later changes have no effect. The number is narrowed to a signed char: 3
// aborts at the third report, while 200 becomes -56 and leaves counting off.
void readAbortCountdown(ErrorState &s) {
    s.abortChecked = true;
    const char *value = uxs::variable("UXSABORT");
    if (value == nullptr || *value == '\0') return;
    s.abortCountdown = static_cast<signed char>(std::atoi(value));
    s.abortCounting = s.abortCountdown > 0;
}

// The current locale's name; while none is current (the locale file being read), the name
// of the record being checked.
const char *localeName(const ErrorState &s) {
    if (locale.name != nullptr && *locale.name != '\0') return locale.name;
    return s.defaultLocaleName != nullptr ? s.defaultLocaleName : "Unknown locale";
}

// Appends a formatted text, keeping the message inside its buffer.
void appendFormatted(std::string &message, const char *format, va_list arguments) {
    // The limit shrinks by what the message already holds: after 500 characters, 12 bytes remain,
    // which vsnprintf fills with 11 characters and a terminator, making 511. From then on this
    // test drops further parts.
    if (message.size() + 1 >= kMessageSize) return;
    char buffer[kMessageSize];
    std::vsnprintf(buffer, kMessageSize - message.size(), format, arguments);
    message += buffer;
}

void append(std::string &message, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    appendFormatted(message, format, arguments);
    va_end(arguments);
}

}  // namespace

// Sets uxs_errno first, so that a handler can already read it, then delivers the text and last
// decides whether the process goes on. The argument list is consumed once, by whichever of the two
// branches runs.
extern "C" void uxs_verror(const char *function, int flags, int code, va_list arguments) {
    ErrorState &s = state();
    if (!s.abortChecked) readAbortCountdown(s);
    uxs_errno = code;
    bool named = function != nullptr && *function != '\0';
    if (s.handler != nullptr) {
        std::string message;
        append(message, "(%s) ", localeName(s));
        if (named) append(message, UXSerrorstr(kErrorInFunction), function);
        appendFormatted(message, UXSerrorstr(code), arguments);
        // The text lives only for the duration of this call; a handler that wants to keep it must
        // copy it.
        s.handler(flags, message.c_str());
    } else {
        // Without a handler the text goes out piece by piece, with no locale prefix and no length
        // limit.
        if (named) std::fprintf(stderr, UXSerrorstr(kErrorInFunction), function);
        std::vfprintf(stderr, UXSerrorstr(code), arguments);
    }
    // Counts each report whatever its flags, including those a silencing handler swallowed. It
    // comes after the delivery, so the last message is out before the abort, and before the exit
    // below, so a fatal report can end in an abort instead.
    if (s.abortCounting && --s.abortCountdown <= 0) {
        std::fprintf(stderr, "%s: uxs_error: aborting process...\n", log_get_progname());
        std::abort();
    }
    // With a handler installed, ending the process on a fatal error is left to that handler.
    if (s.handler == nullptr && (flags & UXS_ERROR_FATAL)) std::exit(1);
}

extern "C" void uxs_error(const char *function, int flags, int code, ...) {
    va_list arguments;
    va_start(arguments, code);
    uxs_verror(function, flags, code, arguments);
    va_end(arguments);
}

// Returns the handler just installed, not the one before it; use uxs_save_error_handler to get
// back to an earlier one. Null switches reports to standard error.
extern "C" UxsErrorHandler uxs_set_error_handler(UxsErrorHandler handler) {
    state().handler = handler;
    return handler;
}

// A second save before the restore changes nothing, so the first saved handler is the one that
// comes back.
extern "C" void uxs_save_error_handler(void) {
    ErrorState &s = state();
    if (s.saved) return;
    s.saved = true;
    s.savedHandler = s.handler;
}

// Empties the slot as well, so a second restore without a new save leaves the handler alone.
extern "C" void uxs_restore_error_handler(void) {
    ErrorState &s = state();
    if (!s.saved) return;
    s.handler = s.savedHandler;
    s.saved = false;
    s.savedHandler = nullptr;
}

// Keeps the pointer, not a copy: the name must stay valid for as long as reports may fall back on
// it.
extern "C" void uxs_set_default_error_locale_name(const char *name) { state().defaultLocaleName = name; }

extern "C" void UXSenablewarnings(int on) { state().warningsEnabled = on; }

// Calls pair up and nest: after two with 1, the first 0 brings back the silencing handler and the
// second the original one. A surplus 0 does nothing. While warnings are enabled, calls of both
// kinds are ignored, so that setting should not change between the two halves of a pair.
extern "C" void UXSsilent(int on) {
    ErrorState &s = state();
    if (s.warningsEnabled) return;
    if (on) {
        s.silentStack.push_back(s.handler);
        s.handler = myhandler;
    } else if (!s.silentStack.empty()) {
        // Overrides whatever handler was installed since the matching call with 1.
        s.handler = s.silentStack.back();
        s.silentStack.pop_back();
    }
}
