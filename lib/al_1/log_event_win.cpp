// The log in event mode: each message for the log file becomes one event whose first
// parameter is the header text and whose others are the message's texts.
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/al_event.h"
#include "al_1/al_wutil.h"
#include "al_1/kfx_errno.h"
#include "al_1/kfx_error_texts.h"
#include "al_1/log_state.h"
#include "al_1/process_identity.h"
#include "al_1/qve_roots.h"
#include "al_1/user_info.h"

namespace {

// Builds one event per log block. eventStart creates the event with a header made of the caller's
// position, the user, the process and the error codes; eventAddString and eventAddCopy append
// message texts, and eventReport hands the event over with a severity. The pointer in LogState
// ties these calls together: it is set while a block is open, and the add and report calls rely on
// an eventStart before them. chooseEventMode decides whether events are used at all.
constexpr size_t kExtraInfoSize = 16384;

char printable(char c) { return c == '\0' ? ' ' : c; }

std::string inParentheses(const char *text) {
    return text != nullptr && *text != '\0' ? std::string(" (") + text + ")" : std::string();
}

std::string extraInfo(const logw::LogState &s) {
    // "N/A" means that no callback is set; a callback that writes nothing gives an empty text
    // instead.
    if (s.extraInfo == nullptr) return "N/A";
    char extra[kExtraInfoSize] = "";
    s.extraInfo(extra, sizeof extra);
    extra[sizeof extra - 1] = '\0';
    std::string text = extra;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

namespace logw {

unsigned long lastErrorCode() { return GetLastError(); }

void chooseEventMode(const char *program) {
    const char *useLogFile = std::getenv("USE_LOGFILE");
    LogState &s = state();
    // Event mode is the default. Only a value starting with '1' turns it off, so "1" and "10"
    // choose the log file while "0" and "yes" keep events.
    s.eventMode = useLogFile == nullptr || useLogFile[0] != '1';
    if (s.eventMode)
        ev_init(program);
    else
        BaseInit(program);
}

void eventStart(const char *file, int line, const char *keyword, int savedErrno, unsigned long lastError) {
    LogState &s = state();
    if (s.event != nullptr) return;  // a block is already open
    std::string lastErrorText = lastError != 0 ? inParentheses(al_win_error_text(lastError)) : std::string();
    // The text lookup above may have changed errno, and errorstr takes no error number, so the
    // caller's value is put back first.
    errno = savedErrno;
    std::string errnoText = savedErrno != 0 ? inParentheses(errorstr()) : std::string();
    std::string kfxText = inParentheses(kfxerrorstr(kfx_errno));
    std::string extra = extraInfo(s);
    s.event = ev_start(0);
    ev_add_param(
        s.event,
        ev_param_fmt("%s\t: %s (%s)\n%s\t: %s file %s # %d\n%s\t: %s\n%s\t: %s type:%c language:%c\n%s\t: "
                     "%d\n%s\t: %s\n%s\t: %d%s\n%s\t: %d%s\n%s\t: %d%s\n%s\t: %s\n%s\t:",
                     "Env", al_win_get_qve_name(), get_qve(), "Program", log_get_progname(), file, line, "Keyword",
                     keyword, "User", user_info.user_name, printable(user_info.usertype), printable(user_info.language),
                     "Process", static_cast<int>(GetCurrentProcessId()), "Proc.Set", log_get_process_set(), "Lasterror",
                     static_cast<int>(lastError), lastErrorText.c_str(), "Errno", savedErrno, errnoText.c_str(),
                     "KfxErrno", kfx_errno, kfxText.c_str(), "ExtraInfo", extra.c_str(), "Message"));
    errno = savedErrno;
}

void eventAddCopy(const char *text) { ev_add_param(state().event, ev_param_fmt("%s", text)); }

void eventAddString(const char *text) { ev_add_param(state().event, ev_param(EV_PT_STRING, text)); }

void eventReport(int flags) {
    LogState &s = state();
    EvItem *event = s.event;
    // Cleared so that the next eventStart opens a new event instead of returning early.
    s.event = nullptr;
    // The warning bit is tested first, so flags with both bits give 2; with neither bit the
    // message is an error, 3.
    int severity = (flags & LOG_WARNING) ? 2 : (flags & LOG_INFORMATION) ? 1 : 3;
    ev_report(event, severity);
}

}  // namespace logw
