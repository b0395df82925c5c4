// The file-server stand-in driven by the test over two pipes, every answer awaited with a
// deadline: names that would make a plain open wait are refused at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "al_1/stream.h"
#include "deadline_io.h"
#include "nw_1/fs_protocol.h"
#include "remote_fixture.h"
#include "temp_dir.h"

namespace {

using zamo_test::receive_text_within;
using zamo_test::receive_within;

class FileServerProcess {
public:
    FileServerProcess() {
        int answers[2], requests[2];
        if (pipe(answers) != 0 || pipe(requests) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(answers[0]);
            close(requests[1]);
            std::string pid = std::to_string(getppid()), out = std::to_string(answers[1]),
                        in = std::to_string(requests[0]);
            execl(FS_SERVER_BIN, "fs (test)", pid.c_str(), "0", out.c_str(), in.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(answers[1]);
        close(requests[0]);
        answers_ = answers[0];
        requests_ = requests[1];
    }
    ~FileServerProcess() {
        close(requests_);
        close(answers_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    FileServerProcess(const FileServerProcess &) = delete;
    FileServerProcess &operator=(const FileServerProcess &) = delete;

    void send(const std::string &request) const {
        ASSERT_EQ(write(requests_, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    }
    // The status of the next answer, or -1 when it did not come in time.
    int status() const {
        std::string bytes;
        if (!receive_within(answers_, 2, bytes)) return -1;
        return (static_cast<unsigned char>(bytes[0]) << 8) | static_cast<unsigned char>(bytes[1]);
    }
    // The open answer: the server's name of the file, then the status (and a descriptor).
    int open_status() const {
        std::string name;
        if (!receive_text_within(answers_, name)) return -1;
        int rc = status();
        std::string fd;
        if (rc == 0 && !receive_within(answers_, 2, fd)) return -1;
        return rc;
    }

private:
    pid_t pid_ = -1;
    int answers_ = -1, requests_ = -1;
};

std::string path(const std::string &name) { return name + '\0'; }

TEST(FileServer, WhatWouldMakeAnOpenWaitIsRefusedAtOnce) {
    zamo_test::TempDir dir;
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    dir.write("regular", "x");
    std::string to_read = u16(SO_RDONLY | SO_BINARY);
    std::string to_write = u16(SO_WRONLY | SO_CREAT | SO_TRUNC | SO_BINARY) + u16(FS_CREATE_PERMISSIONS);
    struct Case {
        const char *what;
        std::string request;
        bool open;
        int status;
    } cases[] = {
        // With no writer a plain open would wait for one; with one, every read waits on it.
        {"a FIFO opened to read", u16(FS_OPEN) + path(fifo) + to_read, true, EINVAL},
        {"a FIFO opened to write without a reader", u16(FS_OPEN) + path(fifo) + to_write, true, ENXIO},
        {"a copy from a FIFO", u16(FS_COPY) + path(fifo) + path(dir.file("copy")), false, EINVAL},
        {"a copy into a FIFO without a reader", u16(FS_COPY) + path(dir.file("regular")) + path(fifo), false, ENXIO},
    };
    FileServerProcess server;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server.send(c.request);
        EXPECT_EQ(c.open ? server.open_status() : server.status(), c.status);
    }
    // With a reader the FIFO opens, yet a later write would wait on it: refused as well.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    server.send(u16(FS_OPEN) + path(fifo) + to_write);
    EXPECT_EQ(server.open_status(), EINVAL);
    close(reader);
    // The server goes on serving.
    server.send(u16(FS_OPEN) + path(dir.file("regular")) + to_read);
    EXPECT_EQ(server.open_status(), 0);
}

}  // namespace
