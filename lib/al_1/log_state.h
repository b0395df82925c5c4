// Process-wide state of the log writer, shared by the files of the log. Internal to al_1.
#pragma once

#include <cstddef>
#include <string>

#include "al_1/log.h"

namespace logw {

constexpr int kDestinationBits = LOG_DEST_FILE | LOG_DEST_STDERR | LOG_DEST_STDOUT | LOG_DEST_CONSOLE | 0x10;
constexpr int kModifierBits = LOG_WITH_ERRNO | LOG_CALL_HOOK | LOG_WARNING | LOG_INFORMATION;
constexpr size_t kTextSize = 16384;
constexpr size_t kMaxPath = 1023;

struct LogState {
    int defaults = 0;
    bool defaultsSet = false;  // until start-up sets them, messages go to standard error
    int current = 0;           // destinations and level of the message in progress
    std::string path;
    std::string rotationPath;
    int fd = -1;
    int console = -1;
    bool inProgress = false;
    bool blockOpen = false;
    bool locked = false;
    bool lineStart = true;
    LogHook logHook = nullptr;
    LogLockHook lockHook = nullptr;
    LogLockHook unlockHook = nullptr;
    LogExtraInfoCallBack extraInfo = nullptr;
    bool smokeChecked = false;
    bool smokeTest = false;
    bool noDefaultMail = false;
    // Windows event mode: messages for the log file become events of the event log.
    bool eventMode = false;
    struct EvItem *event = nullptr;
};

LogState &state();

// The destinations of one message with these flags.
int destinationsOf(int flags);
// "Error", "Warning" or "Information", and 'E', 'W' or 'I', by the level bits.
const char *levelWord(int flags);
char levelLetter(int flags);
// Writes text to the open log file and console, a line header before every line.
void writeLines(const char *text);
// Opens the log file at path for appending (created when missing); -1 when it cannot be
// opened or the path names anything but a regular file of one name.
int openLogFile(const std::string &path);
// True while log output is suppressed.
bool suppressed();
// True when messages for the log file have somewhere to go: the open file or the events.
inline bool fileOutputReady(const LogState &s) { return s.fd >= 0 || s.eventMode; }

#ifdef _WIN32
// Event mode unless USE_LOGFILE begins with "1"; runs BaseInit (through ev_init).
void chooseEventMode(const char *program);
// The thread's last Windows error code, read before anything else can change it.
unsigned long lastErrorCode();
// Event mode: the block's event with its header, its texts, and its report.
void eventStart(const char *file, int line, const char *keyword, int savedErrno, unsigned long lastError);
void eventAddCopy(const char *text);
void eventAddString(const char *text);  // keeps the pointer until the report
void eventReport(int flags);
#endif

}  // namespace logw
