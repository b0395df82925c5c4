// One message block in the log file: the whole-file write lock, rotation by size, the line
// header in front of every line, and the opening and closing lines of the block.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/al_time.h"
#include "al_1/kfx_errno.h"
#include "al_1/kfx_error_texts.h"
#include "al_1/log_state.h"
#include "al_1/process_identity.h"
#include "al_1/runtime_settings.h"
#include "al_1/user_info.h"
#include "mb/uxs_locale.h"
#include "tz/dates.h"

namespace {

constexpr int kLockAttempts = 5;
constexpr int kDefaultLogSizeKb = 512;
constexpr int kMaxRotationRounds = 4;

void writeAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void reportLockProblem(int type) {
    int saved = errno;
    std::fprintf(stderr, "\a\rlock problem; lock type %d errno %d: ", type, saved);
    errno = saved;
    std::perror("lock_handling");
    std::fputs("WARNING: log file may be in disarray\n", stderr);
}

// Whole-file write lock: five attempts one second apart, then on without it.
void lockFile(logw::LogState &s) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    for (int attempt = 1; attempt <= kLockAttempts; ++attempt) {
        if (fcntl(s.fd, F_SETLK, &lock) == 0) {
            s.locked = true;
            return;
        }
        if (errno != EACCES && errno != EAGAIN) {
            reportLockProblem(F_WRLCK);
            return;
        }
        if (attempt < kLockAttempts) al_msleep(1000);
    }
}

void unlockFile(logw::LogState &s) {
    if (!s.locked) return;
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    fcntl(s.fd, F_SETLK, &lock);
    s.locked = false;
}

long rotationSize() { return 1024L * (al_log_size > 0 ? al_log_size : kDefaultLogSizeKb); }

// Reopens the log path; on failure the open file stays in use.
void reopen(logw::LogState &s) {
    int fresh = logw::openLogFile(s.path);
    if (fresh < 0) return;
#ifdef _WIN32
    al_fcntl_close(s.fd);  // with its record locks
#else
    close(s.fd);
#endif
    s.fd = fresh;
}

// Takes the lock on a file below the rotation size, rotating it when this process's file
// is still the one at the log path, or moving to the path's file when another process did.
void lockForWriting(logw::LogState &s) {
    for (int round = 0; round < kMaxRotationRounds; ++round) {
        lockFile(s);
        off_t size = lseek(s.fd, 0, SEEK_END);
        if (size < rotationSize()) return;
        struct stat open {
        }, named{};
        // lstat: a link at the log path is never this process's file, so it is not moved.
        bool same = fstat(s.fd, &open) == 0 && lstat(s.path.c_str(), &named) == 0 && open.st_ino == named.st_ino &&
                    open.st_dev == named.st_dev;
        if (same && std::rename(s.path.c_str(), s.rotationPath.c_str()) != 0) return;
        unlockFile(s);
        reopen(s);
    }
    lockFile(s);
}

std::string lineHeader(int flags) {
    const struct tm *now = al_getdate();
#ifdef _WIN32
    // The C library's broken-down time has no offset: the local clock less UTC, in minutes.
    // al_getdate counts months from 1, _mkgmtime from 0.
    struct tm local = *now;
    --local.tm_mon;
    long offset = static_cast<long>(_mkgmtime(&local) - time(nullptr));
    offset = (offset + (offset < 0 ? -30 : 30)) / 60 * 60;
#else
    long offset = now->tm_gmtoff;
#endif
    char sign = offset < 0 ? '-' : '+';
    long magnitude = offset < 0 ? -offset : offset;
    char header[256];
    std::snprintf(header, sizeof header,
                  "%04d-%02d-%02d[%02d:%02d:%02d(UTC%c%02ld:%02ld)]:%c:%s: ", now->tm_year + 1900, now->tm_mon,
                  now->tm_mday, now->tm_hour, now->tm_min, now->tm_sec, sign, magnitude / 3600, magnitude / 60 % 60,
                  logw::levelLetter(flags), user_info.user_name);
    return header;
}

void formatLine(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
void formatLine(std::string &out, const char *format, ...) {
    char buffer[logw::kTextSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    out += buffer;
}

char printable(char c) { return c == '\0' ? ' ' : c; }

}  // namespace

namespace logw {

void writeLines(const char *text) {
    LogState &s = state();
    bool toFile = (s.current & LOG_DEST_FILE) && s.fd >= 0;
    bool toConsole = (s.current & LOG_DEST_CONSOLE) && s.console >= 0;
    if (!toFile && !toConsole) return;
    std::string out;
    for (const char *p = text; *p != '\0'; ++p) {
        if (s.lineStart) out += lineHeader(s.current);
        s.lineStart = *p == '\n';
        out += *p;
    }
    if (toFile) writeAll(s.fd, out.data(), out.size());
    if (toConsole) writeAll(s.console, out.data(), out.size());
}

}  // namespace logw

extern "C" void log_start_mesg(const char *file, int line, const char *keyword, int flags) {
#ifdef _WIN32
    unsigned long lastError = logw::lastErrorCode();
#endif
    logw::LogState &s = logw::state();
    if (logw::suppressed()) return;
    int saved = errno;
    s.current = logw::destinationsOf(flags);
#ifdef _WIN32
    if (s.eventMode && (s.current & LOG_DEST_FILE)) {
        logw::eventStart(file, line, keyword, saved, lastError);
        s.blockOpen = true;
    }
#endif
    bool toFile = (s.current & LOG_DEST_FILE) && s.fd >= 0;
    bool toConsole = (s.current & LOG_DEST_CONSOLE) && s.console >= 0;
    if (!toFile && !toConsole) return;
    if (toFile) lockForWriting(s);
    s.blockOpen = true;
    s.lineStart = true;
    std::string block;
    formatLine(block, "\n******* S T A R T of %s message *******\n", logw::levelWord(s.current));
    formatLine(block, "Log message called from %s: #%d keyword: %s\n", file, line, keyword);
#ifdef _WIN32
    // Windows processes have no user and group numbers.
    formatLine(block, "Pid %d Pset %s\n", static_cast<int>(getpid()), log_get_process_set());
#else
    formatLine(block, "Pid %d Uid %d Euid %d Gid %d Egid %d Pset %s\n", static_cast<int>(getpid()),
               static_cast<int>(getuid()), static_cast<int>(geteuid()), static_cast<int>(getgid()),
               static_cast<int>(getegid()), log_get_process_set());
#endif
    // The second locale is the current UXS locale's name, empty before one is selected.
    formatLine(block, "user_type %c language %c user_name %s tty %s locale %s/%s\n", printable(user_info.usertype),
               printable(user_info.language), user_info.user_name, get_tty_name(), user_info.locale,
               locale.name != nullptr ? locale.name : "");
    if (s.extraInfo != nullptr && al_use_extra_logging != 0) {
        char extra[logw::kTextSize] = "";
        s.extraInfo(extra, sizeof extra);
        extra[sizeof extra - 1] = '\0';
        if (extra[0] != '\0') {
            block += extra;
            if (block.back() != '\n') block += '\n';
        }
    }
    std::string kfxText = kfxerrorstr(kfx_errno);
    errno = saved;
    std::string errnoText = saved != 0 ? errorstr() : "";
    formatLine(block, "Errno %d%s%s%s kfx_errno %d", saved, saved != 0 ? " (" : "", errnoText.c_str(),
               saved != 0 ? ")" : "", kfx_errno);
    if (!kfxText.empty()) formatLine(block, " (%s)", kfxText.c_str());
    block += '\n';
    logw::writeLines(block.c_str());
    errno = saved;
}

extern "C" void log_printf(const char *format, ...) {
    logw::LogState &s = logw::state();
    if (logw::suppressed()) return;
    char text[logw::kTextSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (s.current & LOG_DEST_STDERR) std::fputs(text, stderr);
    if (s.current & LOG_DEST_STDOUT) std::fputs(text, stdout);
#ifdef _WIN32
    if (s.event != nullptr) logw::eventAddCopy(text);
#endif
    logw::writeLines(text);
}

extern "C" void log_stop_mesg(void) {
    logw::LogState &s = logw::state();
    if (!s.blockOpen) return;
#ifdef _WIN32
    if (s.event != nullptr) logw::eventReport(s.current);
#endif
    std::string end;
    formatLine(end, "%s\n******* E N D of %s message *******\n", s.lineStart ? "" : "\n", logw::levelWord(s.current));
    logw::writeLines(end.c_str());
    unlockFile(s);
    s.blockOpen = false;
    s.current = s.defaults;
}
