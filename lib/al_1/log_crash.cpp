// What the log does around a crash: the stack trace into the log, the crash mail, and
// standard error redirected into a trace file.
#include <execinfo.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "al_1/log.h"
#include "al_1/log_state.h"
#include "al_1/process_identity.h"
#include "al_1/qve_roots.h"
#include "al_1/qve_vars.h"
#include "al_1/runtime_settings.h"

namespace {

// Records a crash in the log and by mail. writeTrace dumps the process's own backtrace into one
// temporary file, log_stack_trace copies that file into the log as a single message block, and
// log_send_mail pipes a mail to the configured command, quoting the trace file if it still has
// lines. crash_notification runs the two in that order, and both find the file through
// traceFileName. Separately, redirect_stderr_for_trace points descriptor 2 at a file and back
// again, keeping what it needs for the return in one static Redirection.
constexpr int kMaxFrames = 128;

// The trace file's name, made once per process; empty when it could not be made.
std::string &traceFileName() {
    static std::string name;
    static bool made = false;
    if (!made) {
        // Set before the attempt, so a failed mkstemp is not retried and later calls get the empty
        // name.
        made = true;
        const char *tmp = get_qve_tmp();
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/traceXXXXXX";
        // mkstemp replaces the six X characters in place, so it needs a writable, NUL-terminated
        // copy.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        int fd = mkstemp(buffer.data());
        if (fd < 0) {
            std::perror("mktemp $QVE_TMP/traceXXXXXX");
        } else {
            close(fd);
            name = buffer.data();
        }
    }
    return name;
}

// This platform has no stack-dump tool: the process writes its own backtrace.
bool writeTrace(const std::string &file) {
    // Without O_CREAT this works only while the file made by mkstemp still exists.
    int fd = open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    void *frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    // Writes straight to the descriptor without calling malloc, which matters when the heap may be
    // damaged after a crash.
    backtrace_symbols_fd(frames, count, fd);
    fsync(fd);
    close(fd);
    return true;
}

std::vector<std::string> readLines(const std::string &file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> splitWords(const std::string &command) {
    std::vector<std::string> words;
    std::istringstream in(command);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A wait that fails for a reason other than EINTR leaves status 0, which the caller reads as a
// normal exit.
int waitFor(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// A null file means that no redirection is active; savedStderr holds a descriptor only while file
// is set.
struct Redirection {
    int savedStderr = -1;
    FILE *file = nullptr;
};

Redirection &redirection() {
    static Redirection r;
    return r;
}

}  // namespace

extern "C" void log_no_default_mail(void) { logw::state().noDefaultMail = true; }

extern "C" void DbgMsg(int) {}

extern "C" int log_stack_trace(void) {
    const std::string &file = traceFileName();
    if (file.empty() || !writeTrace(file)) return -1;
    std::ifstream probe(file);
    if (!probe) {
        std::fprintf(stderr, "cannot open stack trace file %s\n", file.c_str());
        return -1;
    }
    log_start_mesg(__FILE__, __LINE__, "stack trace", LOG_DEST_FILE);
    // The line goes in as an argument, so a '%' in a symbol name is not taken as a conversion.
    for (const std::string &line : readLines(file)) log_printf("%s\n", line.c_str());
    log_stop_mesg();
    if (getvar("KEEPSTACKTRACE") == nullptr) std::remove(file.c_str());
    return 0;
}

extern "C" int log_send_mail(const char *text) {
    const char *command = al_log_mailcmd;
    if (command == nullptr || *command == '\0') return -1;
    // The command is split at white space and run without a shell, so quotes in it do not group
    // words.
    std::vector<std::string> words = splitWords(command);
    if (words.empty()) return -1;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return -1;
    }
    if (child == 0) {
        dup2(pipeEnds[0], 0);
        close(pipeEnds[0]);
        // If the child kept the write end, the mail command would never see the end of its input.
        close(pipeEnds[1]);
        std::vector<char *> argv;
        for (std::string &word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent.
        _exit(127);
    }
    close(pipeEnds[0]);
    FILE *mail = fdopen(pipeEnds[1], "w");
    if (mail == nullptr) {
        close(pipeEnds[1]);
        waitFor(child);
        return -1;
    }
    // A mail command that stops reading early must not end this process with SIGPIPE.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous);
    char directory[4096] = "";
    if (getcwd(directory, sizeof directory) == nullptr) directory[0] = '\0';
    std::fprintf(mail, "Subject: %s crashed.\n", log_get_progname());
    std::fprintf(mail, "Current directory is %s\n\n", directory);
    const std::string &trace = traceFileName();
    std::vector<std::string> lines = trace.empty() ? std::vector<std::string>{} : readLines(trace);
    if (!lines.empty()) {
        std::fputs("Stack trace:\n", mail);
        for (const std::string &line : lines) std::fprintf(mail, "%s\n", line.c_str());
        std::fputc('\n', mail);
        std::remove(trace.c_str());
    }
    if (text != nullptr && *text != '\0') std::fprintf(mail, "%s\n", text);
    // Closing the pipe gives the command its end of input, so it must come before waitFor or both
    // sides could wait forever. It also flushes, so SIGPIPE stays ignored until it is done.
    std::fclose(mail);
    sigaction(SIGPIPE, &previous, nullptr);
    int status = waitFor(child);
    // Only exit status 127, used when execvp fails, counts as failure; other exit codes and death
    // by a signal still give 0.
    return WIFEXITED(status) && WEXITSTATUS(status) == 127 ? -1 : 0;
}

extern "C" int crash_notification(int) {
    log_stack_trace();
    if (!logw::state().noDefaultMail) log_send_mail("(default mail message)");
    return 0;
}

extern "C" int redirect_stderr_for_trace(const char *path, const char *mode) {
    Redirection &r = redirection();
    std::fflush(stderr);
    if (path == nullptr) {
        if (r.file == nullptr) return 0;
        dup2(r.savedStderr, 2);
        close(r.savedStderr);
        std::fclose(r.file);
        r = Redirection{};
        return 0;
    }
    FILE *file = std::fopen(path, mode != nullptr ? mode : "w");
    // An earlier redirection stays in force when the new file cannot be opened.
    if (file == nullptr) return errno;
    // Only the first redirection saves the original stream. After a switch from file A to file B,
    // a null path therefore restores the original and not A.
    if (r.file == nullptr) {
        r.savedStderr = dup(2);
    } else {
        std::fclose(r.file);
    }
    r.file = file;
    dup2(fileno(file), 2);
    // Unbuffered, so text reaches the trace file even if the process dies right after writing it.
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    return 0;
}
