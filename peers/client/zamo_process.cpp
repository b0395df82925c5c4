// Child-process handling of the stand-in client.
#include "zamo_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

// Starts a child process on three pipes and exchanges bytes with it under a time-out. The
// constructor forks and keeps the parent's pipe ends; send() collects output whenever it has to
// wait for room, and the reading methods wait in fillStdout(), which polls both outputs together.
// Output gathers in pending_, where consumed_ marks the part already handed out, and a descriptor
// of -1 stands for a closed stream. wait() closes the input, drains the outputs, reaps the child
// and stores its status, which later calls and the destructor go by.
extern char **environ;

namespace zamo_client {
namespace {

// The -1 makes a second call harmless. poll() also skips entries with a negative descriptor, so a
// closed stream can keep its place in the poll arrays.
void closeFd(int &fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Merges through a map so that a change replaces the inherited value instead of standing beside it
// as a second entry. Changes apply in order: the last one for a name wins.
std::vector<std::string> childEnvironment(const LaunchOptions &options) {
    std::map<std::string, std::string> variables;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        auto equals = text.find('=');
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto &[name, value] : options.environment) {
        if (value)
            variables[name] = *value;
        else
            variables.erase(name);
    }
    std::vector<std::string> result;
    for (const auto &[name, value] : variables) result.push_back(name + "=" + value);
    return result;
}

// Two cases are enough, because waitpid() is called without the flags that would also report
// stopped or continued children.
ExitStatus decode(int raw) {
    if (WIFSIGNALED(raw)) return {true, WTERMSIG(raw)};
    return {false, WEXITSTATUS(raw)};
}

}  // namespace

ZamoProcess::ZamoProcess(const LaunchOptions &options) : timeout_(options.timeout) {
    // A server that has gone away must show up as a failed write, not kill the client.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw ProcessError(std::string("pipe: ") + std::strerror(errno));

    // Both vectors are built before the fork, so the child has nothing left to allocate. The
    // pointer arrays refer into env and args, which must not change until execve() has run.
    std::vector<std::string> env = childEnvironment(options);
    std::vector<char *> envp;
    for (auto &entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{options.program};
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char *> argv;
    for (auto &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) throw ProcessError(std::string("fork: ") + std::strerror(errno));
    // The pipe ends are close-on-exec, but the copies dup2() makes are not, so zamo keeps just 0,
    // 1 and 2 of them. An ignored SIGPIPE would be inherited through execve() and is therefore
    // reset. Status 126 tells a failed chdir from 127, a failed execve.
    if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::signal(SIGPIPE, SIG_DFL);
        if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The child's ends are closed in the parent by now; holding on to out[1] or err[1] would keep
    // the end of zamo's output from ever showing.
    stdin_ = in[1];
    // Written only when poll says there is room; a full pipe must not block the client.
    ::fcntl(stdin_, F_SETFL, ::fcntl(stdin_, F_GETFL) | O_NONBLOCK);
    stdout_ = out[0];
    stderr_fd_ = err[0];
}

ZamoProcess::~ZamoProcess() {
    closeFd(stdin_);
    closeFd(stdout_);
    closeFd(stderr_fd_);
    // Without a stored status the child has not been reaped, so it is ended and collected here
    // rather than left as a zombie.
    if (!status_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int raw;
        ::waitpid(pid_, &raw, 0);
    }
}

bool ZamoProcess::send(const std::string &bytes) {
    // zamo answers while it reads: its output is taken in while the input is written,
    // so that neither side can block the other on a full pipe.
    // A request the pipe takes whole at once needs neither a wait nor a clock reading.
    std::size_t done = 0;
    if (stdin_ >= 0 && !bytes.empty()) {
        ssize_t n = ::write(stdin_, bytes.data(), bytes.size());
        if (n < 0 && errno != EINTR && errno != EAGAIN) return false;
        if (n > 0) done = static_cast<std::size_t>(n);
    }
    if (done == bytes.size()) return true;
    // One deadline covers the whole rest of the request; a partial write does not start the
    // time-out again.
    auto deadline = std::chrono::steady_clock::now() + timeout_;
    while (done < bytes.size()) {
        if (stdin_ < 0) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw ReadTimeout("zamo did not take its input within the time-out");
        pollfd fds[3] = {{stdin_, POLLOUT, 0}, {stdout_, POLLIN, 0}, {stderr_fd_, POLLIN, 0}};
        int ready = ::poll(fds, 3, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) throw ProcessError(std::string("poll: ") + std::strerror(errno));
        // Any event counts, not just POLLIN: a hang-up must reach takeOutput() too, which then
        // reads the end and closes the descriptor.
        if (fds[1].revents != 0) takeOutput(stdout_, pending_);
        if (fds[2].revents != 0) takeOutput(stderr_fd_, stderr_);
        if (fds[0].revents == 0) continue;
        ssize_t n = ::write(stdin_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Takes fd by reference so that closing it also marks the caller's member as closed. An
// interrupted read returns true with nothing added, so true alone does not prove that bytes came;
// a read error counts as the end.
bool ZamoProcess::takeOutput(int &fd, std::string &into) {
    // A whole pipe's worth at once: a batch of rows comes in one call.
    char buffer[65536];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
        closeFd(fd);
        return false;
    }
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

void ZamoProcess::closeInput() { closeFd(stdin_); }

void ZamoProcess::closeOutput() {
    closeFd(stdout_);
    pending_.clear();
    // Has to go back to 0 with the clear, since view() subtracts it from the size of pending_ in
    // unsigned arithmetic.
    consumed_ = 0;
}

// Returns true only once stdout has grown by at least a byte. Traffic on stderr is stored but
// keeps the loop waiting against the same deadline.
bool ZamoProcess::fillStdout(std::chrono::steady_clock::time_point deadline) {
    while (stdout_ >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw ReadTimeout("no reply from zamo within the time-out");
        pollfd fds[2] = {{stdout_, POLLIN, 0}, {stderr_fd_, POLLIN, 0}};
        int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) throw ProcessError(std::string("poll: ") + std::strerror(errno));
        if (fds[1].revents != 0) takeOutput(stderr_fd_, stderr_);
        if (fds[0].revents != 0) {
            std::size_t before = pending_.size();
            if (!takeOutput(stdout_, pending_)) return false;
            if (pending_.size() > before) return true;
        }
    }
    return false;
}

std::string ZamoProcess::read(std::size_t n) { return std::string(view(n)); }

// With the consumed front gone, the size of pending_ is the number of unread bytes: of 10 held and
// 8 consumed, 2 remain, so a request for 5 waits for 3 more. Dropping moves the text, so a view
// handed out earlier must not be used after this.
void ZamoProcess::awaitBytes(std::size_t n) {
    dropConsumed();
    auto deadline = std::chrono::steady_clock::now() + timeout_;
    while (pending_.size() < n) {
        if (!fillStdout(deadline)) {
            std::string received = std::move(pending_);
            pending_.clear();
            // The bytes that did arrive travel with the exception, and pending_ is left empty.
            throw EndOfReplies("zamo closed its output", received);
        }
    }
}

void ZamoProcess::dropConsumed() {
    pending_.erase(0, consumed_);
    consumed_ = 0;
}

std::string ZamoProcess::readToEnd() {
    dropConsumed();
    auto deadline = std::chrono::steady_clock::now() + timeout_;
    while (fillStdout(deadline)) {
    }
    std::string all = std::move(pending_);
    pending_.clear();
    return all;
}

void ZamoProcess::drainStderr(std::chrono::steady_clock::time_point deadline) {
    while (stderr_fd_ >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw ReadTimeout("zamo kept its standard error open past the time-out");
        pollfd fd{stderr_fd_, POLLIN, 0};
        // A poll that timed out or was interrupted goes round to the clock check above.
        if (::poll(&fd, 1, static_cast<int>(left.count())) > 0) takeOutput(stderr_fd_, stderr_);
    }
}

ExitStatus ZamoProcess::wait() {
    if (status_) return *status_;
    closeInput();
    auto deadline = std::chrono::steady_clock::now() + timeout_;
    try {
        if (stdout_ >= 0) {
            std::string rest = readToEnd();
            // readToEnd() has emptied pending_ and reset consumed_, so the rest can be put back
            // whole.
            pending_ = std::move(rest);  // keep unread output readable after the exit
        }
        drainStderr(deadline);
        // waitpid() has no time-out of its own, so the exit is checked for every 5 ms until the
        // deadline.
        while (true) {
            int raw;
            pid_t done = ::waitpid(pid_, &raw, WNOHANG);
            if (done == pid_) {
                status_ = decode(raw);
                return *status_;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                throw ReadTimeout("zamo did not exit within the time-out");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } catch (const ReadTimeout &) {
        ::kill(pid_, SIGKILL);
        int raw;
        ::waitpid(pid_, &raw, 0);
        // Stored before the rethrow, so that a later wait() returns it and the destructor does not
        // signal or reap the same pid again.
        status_ = decode(raw);
        throw;
    }
}

}  // namespace zamo_client
