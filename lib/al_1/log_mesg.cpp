// log_mesg: formats one message and hands it to the error hook, the log hook, standard
// error and output, and the framed block of the log file and console.
#ifdef _WIN32
#include "hal/hal_win_process.h"
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/kfx_error_texts.h"
#include "al_1/log_output_text.h"
#include "al_1/log_state.h"
#include "al_1/process_identity.h"
#include "al_1/runtime_settings.h"
#include "al_1/user_info.h"
#include "mb/uxs_format.h"

namespace {

// Formats under the C locale with '%' bytes inside four-byte UXS characters protected.
std::string formatMessage(const char *format, va_list arguments) {
    std::vector<char> hidden(std::strlen(format) + 1);
    UXSprep_fmt(hidden.data(), format, static_cast<int>(hidden.size()), 1);
    // setlocale returns storage that a later call may overwrite, so the name is copied before the
    // locale is switched.
    std::string callerLocale =
        std::setlocale(LC_NUMERIC, nullptr) != nullptr ? std::setlocale(LC_NUMERIC, nullptr) : "C";
    // Keeps the decimal point in numbers: 1.5 is logged as "1.5" even where the caller's locale
    // would print "1,5".
    std::setlocale(LC_NUMERIC, "C");
    char formatted[logw::kTextSize];
    std::vsnprintf(formatted, sizeof formatted, hidden.data(), arguments);
    std::setlocale(LC_NUMERIC, callerLocale.c_str());
    char restored[logw::kTextSize];
    UXSprep_fmt(restored, formatted, sizeof restored, 0);
    std::string text = restored;
    // Drops one newline because the writers add their own: "done\n" becomes "done", and "done\n\n"
    // keeps one.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Runs the error-hook program with the message's eleven arguments, without a shell.
void runErrorHook(const char *file, int line, const char *keyword, int savedErrno, const std::string &text) {
    const char *hook = al_log_errorhook;
    if (hook == nullptr || *hook == '\0') return;
    std::vector<std::string> words = {hook,
                                      log_get_progname(),
                                      file,
                                      std::to_string(line),
                                      keyword,
                                      user_info.user_name,
#ifdef _WIN32
                                      "0",  // Windows processes have no user number
#else
                                      std::to_string(getuid()),
#endif
                                      std::to_string(getpid()),
                                      log_get_process_set(),
                                      std::to_string(savedErrno),
                                      std::to_string(kfx_errno),
                                      text};
#ifdef _WIN32
    hal_win_run_and_wait(words);
#else
    // The argument array is built before fork, so the child allocates nothing and goes straight to
    // execv. The pointers refer into words, which must stay unchanged until then.
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        execv(hook, argv.data());
        _exit(127);
    }
    if (child > 0) {
        int status = 0;
        // Logging blocks here until the hook program ends; its exit status is not used.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
#endif
}

// With program "demo", text "open failed", LOG_WITH_ERRNO and errno 2, the line reads "demo: open
// failed - error 2 (...)", the brackets holding errorstr's text. Without the flag, or with errno
// 0, it ends after the message.
void writeStream(FILE *stream, const std::string &text, int destinations, int savedErrno) {
    const char *program = log_get_progname();
    if (*program != '\0')
        std::fprintf(stream, "%s: %s", program, text.c_str());
    else
        std::fputs(text.c_str(), stream);
    if ((destinations & LOG_WITH_ERRNO) && savedErrno != 0) {
        // errorstr takes no argument, and the output before it may have changed errno.
        errno = savedErrno;
        std::fprintf(stream, " - error %d (%s)\n", savedErrno, errorstr());
    } else {
        std::fputc('\n', stream);
    }
    std::fflush(stream);
}

// Reads the environment once per process. It has to run before destinationsOf, which sends
// everything to standard error in a smoke test.
void checkSmokeTest(logw::LogState &s) {
    if (!s.smokeChecked) {
        s.smokeChecked = true;
        const char *smoke = std::getenv("KELO_SMOKETEST");
        s.smokeTest = smoke != nullptr && *smoke != '\0';
    }
}

}  // namespace

extern "C" void log_mesg(const char *file, int line, const char *keyword, int flags, const char *format, ...) {
    int savedErrno = errno;
    logw::LogState &s = logw::state();
    checkSmokeTest(s);
    // A message logged while another is being handled, for instance from inside the log hook, is
    // dropped; otherwise such a hook would recurse without end.
    if (s.inProgress || logw::suppressed()) {
        errno = savedErrno;
        return;
    }
    if (s.lockHook != nullptr) s.lockHook();
    s.inProgress = true;
    int destinations = logw::destinationsOf(flags);

    va_list arguments;
    va_start(arguments, format);
    std::string text = formatMessage(format != nullptr ? format : "", arguments);
    va_end(arguments);
    // Both are later used to build std::string objects, which must not be given a null pointer.
    if (file == nullptr) file = "";
    if (keyword == nullptr) keyword = "";

    std::string output;
    bool converted = false;
    // Converts on first use and keeps the result, so several destinations cost one conversion and
    // a message that needs none costs nothing.
    auto forOutput = [&]() -> const std::string & {
        if (!converted) {
            output = logw::outputText(text);
            converted = true;
        }
        return output;
    };
    if (al_log_errorhook != nullptr && *al_log_errorhook != '\0')
        runErrorHook(file, line, keyword, savedErrno, forOutput());
    // The log hook gets the UXS text as formatted, while the other destinations get the converted
    // one.
    if ((destinations & LOG_CALL_HOOK) && s.logHook != nullptr) s.logHook(text.c_str());
    if (destinations & LOG_DEST_STDERR) writeStream(stderr, forOutput(), destinations, savedErrno);
    if (destinations & LOG_DEST_STDOUT) writeStream(stdout, forOutput(), destinations, savedErrno);

    bool wantsFile = destinations & LOG_DEST_FILE;
    bool wantsConsole = destinations & LOG_DEST_CONSOLE;
    // The block needs every wanted one of the two to be ready: if both are wanted and the console
    // is not open, the file gets no block either.
    if ((wantsFile || wantsConsole) && (!wantsFile || logw::fileOutputReady(s)) && (!wantsConsole || s.console >= 0)) {
        // log_start_mesg reads errno for the block's Errno line, and the hooks and streams above
        // may have changed it.
        errno = savedErrno;
        log_start_mesg(file, line, keyword, flags);
#ifdef _WIN32
        if (s.event != nullptr) logw::eventAddString(forOutput().c_str());
#endif
        std::string body = "Log_mesg: " + forOutput() + "\n";
        // Both streams were already served by writeStream. The bits can be cleared only here,
        // because log_start_mesg has just set current.
        s.current &= ~(LOG_DEST_STDERR | LOG_DEST_STDOUT);
        logw::writeLines(body.c_str());
        log_stop_mesg();
    }
    // Cleared before the unlock hook runs; otherwise a thread that takes the lock next could find
    // it still set and lose its message.
    s.inProgress = false;
    if (s.unlockHook != nullptr) s.unlockHook();
    errno = savedErrno;
}
