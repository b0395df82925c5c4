// The log's destinations, hooks, directory and paths, and opening the log file and console.
#include "al_1/log_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "al_1/log_suppression.h"
#include "al_1/process_identity.h"
#include "al_1/qve_roots.h"
#include "al_1/qve_vars.h"
#include "al_1/runtime_settings.h"

namespace logw {

LogState &state() {
    static LogState s;
    return s;
}

int destinationsOf(int flags) {
    LogState &s = state();
    // Until start-up has set destinations, and in a smoke test, everything goes to
    // standard error, so that no early failure goes unseen.
    if (!s.defaultsSet || s.smokeTest) return (flags & kModifierBits) | LOG_DEST_STDERR;
    int wanted = flags & kDestinationBits;
    return (flags & kModifierBits) | (wanted != 0 ? wanted & s.defaults : s.defaults);
}

const char *levelWord(int flags) {
    return (flags & LOG_WARNING) ? "Warning" : (flags & LOG_INFORMATION) ? "Information" : "Error";
}

char levelLetter(int flags) { return (flags & LOG_WARNING) ? 'W' : (flags & LOG_INFORMATION) ? 'I' : 'E'; }

bool suppressed() { return al_log_mesg_suppressed() && al_enable_all_logs <= 0; }

}  // namespace logw

extern "C" int log_set_dest(int dest) {
    logw::LogState &s = logw::state();
    int previous = s.defaults;
    s.defaults = dest;
    s.defaultsSet = true;
    return previous;
}

extern "C" void log_set_log_hook(LogHook hook) {
    logw::LogState &s = logw::state();
    s.logHook = hook;
    if (hook != nullptr)
        s.defaults |= LOG_CALL_HOOK;
    else
        s.defaults &= ~LOG_CALL_HOOK;
}

extern "C" void log_set_hook(LogHook hook) { logw::state().logHook = hook; }

extern "C" void log_mesg_set_lock_unlock(LogLockHook lock, LogLockHook unlock) {
    logw::state().lockHook = lock;
    logw::state().unlockHook = unlock;
}

extern "C" void SetExtraLogInfoCallBack(LogExtraInfoCallBack callback) { logw::state().extraInfo = callback; }

extern "C" const char *get_qve_log(void) {
    static std::string directory;
    const char *variable = getvar("QVE_LOG");
    directory = variable != nullptr && *variable != '\0' ? variable : std::string(get_qve()) + "/log";
    return directory.c_str();
}

extern "C" const char *log_get_path(void) { return logw::state().path.c_str(); }
extern "C" const char *log_get_rotation_path(void) { return logw::state().rotationPath.c_str(); }

extern "C" void log_set_paths(const char *program, int reset) {
    logw::LogState &s = logw::state();
    std::string directory = get_qve_log();
#ifdef _WIN32
    std::string path = directory + "/" + program + ".log", rotation = directory + "/" + program + ".olg";
#else
    std::string path = directory + "/log." + program, rotation = directory + "/olg." + program;
#endif
    if (reset || s.path.empty()) s.path = path.substr(0, logw::kMaxPath);
    if (reset || s.rotationPath.empty()) s.rotationPath = rotation.substr(0, logw::kMaxPath);
}

// The log is shared by the installation's processes, so it is created for everyone to
// write; what lies at its path in the shared directory is opened only when it is a regular
// file with this one name: no link, FIFO or device another user put there.
int logw::openLogFile(const std::string &path) {
    if (path.empty()) return -1;
    mode_t mask = umask(0);
    int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    umask(mask);
    if (fd < 0) return -1;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1) {
        close(fd);
        return -1;
    }
#ifndef _WIN32
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif
    return fd;
}

extern "C" void log_open_file(void) {
    logw::LogState &s = logw::state();
#ifdef _WIN32
    if (s.fd >= 0) al_fcntl_close(s.fd);  // with its record locks
#else
    if (s.fd >= 0) close(s.fd);
#endif
    s.fd = logw::openLogFile(s.path);
    if (s.fd < 0) s.defaults &= ~LOG_DEST_FILE;
}
