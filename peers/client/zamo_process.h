// Starts zamo as a child with pipes on its standard input, output and error, and
// talks to it with a read time-out so that a hanging server fails instead of blocking.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "byte_source.h"

namespace zamo_client {

struct LaunchOptions {
    std::string program;
    std::vector<std::string> arguments;  // after the program name
    // Changes to the inherited environment: a value sets the variable, nullopt removes it.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::string workingDirectory;  // empty: the caller's
    std::chrono::milliseconds timeout{10000};
};

struct ProcessError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How the child ended: an exit status, or the signal that killed it.
struct ExitStatus {
    bool signalled = false;
    int value = 0;  // exit status, or signal number
    bool exitedWith(int status) const { return !signalled && value == status; }
};

class ZamoProcess final : public ByteSource {
public:
    explicit ZamoProcess(const LaunchOptions &options);
    ~ZamoProcess() override;
    ZamoProcess(const ZamoProcess &) = delete;
    ZamoProcess &operator=(const ZamoProcess &) = delete;

    // Writes all bytes to zamo's input, taking in its output meanwhile; false when zamo no
    // longer reads (closed pipe), ReadTimeout when it does not read within the time-out.
    bool send(const std::string &bytes);
    // Closes zamo's input: it sees end of input.
    void closeInput();
    // Stops reading zamo's output: its next write fails as for a client that went away.
    void closeOutput();
    // Exactly n bytes of zamo's output (EndOfReplies / ReadTimeout otherwise).
    std::string read(std::size_t n) override;
    // A reply's elements are taken a few bytes at a time: those already there are handed out
    // inline, without a clock reading.
    std::string_view view(std::size_t n) override {
        if (pending_.size() - consumed_ < n) awaitBytes(n);
        std::string_view part(pending_.data() + consumed_, n);
        consumed_ += n;
        return part;
    }
    char readByte() override { return consumed_ < pending_.size() ? pending_[consumed_++] : view(1)[0]; }
    // Everything zamo still writes until it closes its output.
    std::string readToEnd();
    // Closes the input, drains both outputs and waits for the exit; kills zamo and
    // throws ReadTimeout when it does not end within the time-out.
    ExitStatus wait();
    // What zamo wrote on standard error so far (complete after wait()).
    const std::string &standardError() const { return stderr_; }
    pid_t pid() const { return pid_; }

private:
    // Waits for output on stdout (and collects stderr); false at end of stdout.
    bool fillStdout(std::chrono::steady_clock::time_point deadline);
    void drainStderr(std::chrono::steady_clock::time_point deadline);
    // Reads what is there from fd into `into`; false (and fd closed) at its end.
    bool takeOutput(int &fd, std::string &into);
    // Drops the bytes of pending_ that read() has handed out.
    void dropConsumed();
    // Waits until n bytes not yet handed out are there, dropping the consumed front first.
    void awaitBytes(std::size_t n);

    std::chrono::milliseconds timeout_;
    pid_t pid_ = -1;
    int stdin_ = -1, stdout_ = -1, stderr_fd_ = -1;
    std::string pending_;  // stdout bytes taken in; the first consumed_ are handed out
    std::size_t consumed_ = 0;
    std::string stderr_;
    std::optional<ExitStatus> status_;
};

}  // namespace zamo_client
