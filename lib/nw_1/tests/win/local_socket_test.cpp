// Local socket drivers: the program started by CreateProcess connects to the loopback port in
// its command line; only its own connection is taken.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "al_1/qve_roots.h"
#include "al_1/stream.h"
#include "al_1/user_info.h"
#include "log_file.h"
#include "nw_1/ipc.h"
#include "nw_1/local_socket_win.h"
#include "temp_dir.h"

namespace {

// Starts the PIPE_CHILD program through attach_process and judges the start by the streams it
// gives or by the log. Each test gets its own root folder, whose lib/ipc_info names the drivers,
// and its own log file. The child's first argument picks its behaviour: echo, args, early or
// nokey. The two good starts talk over the streams and close both; the failed ones expect -1 and a
// message in the log.
class LocalSocket : public ::testing::Test {
protected:
    void SetUp() override {
        set_qve(dir.path().c_str());
        // Called after the root has changed and before ipc_info is written, so the driver names
        // are looked up in this test's folder.
        ipc_forget_files();
        dir.write("lib/ipc_info", std::string("sdrv s ") + PIPE_CHILD + "\nnone s ${QVE}/bin/none.exe\n");
    }
    void TearDown() override { ipc_forget_files(); }
    bool logged(const std::string &part) const { return log.text().find(part) != std::string::npos; }
    zamo_test::TempDir dir;
    nw_test::LogFile log{"socktest"};
};

// The newline is dropped, so callers that compare whole requests add it back. At the end of the
// data the text so far is returned, which may be empty.
std::string read_line(Stream *in) {
    std::string line;
    int c;
    while ((c = sgetc(in)) != -1 && c != '\n') line += static_cast<char>(c);
    return line;
}

// The port stands twice in the line. An empty set leaves out the angle brackets altogether:
// "/LSOCKET)" against "/LSOCKET<set>)".
TEST(LocalSocketNames, CommandLine) {
    EXPECT_EQ(ipc_local_socket_command_line("S", "user1", 3000, "", 289, 50123, 0, nullptr),
              "S+(user1:3000/LSOCKET) 3000 289 50123 50123");
    const char *extra[] = {"-x", "y"};
    EXPECT_EQ(ipc_local_socket_command_line("S", "u", 7, "set", 289, 8, 2, extra),
              "S+(u:7/LSOCKET<set>) 7 289 8 8 -x y");
}

TEST_F(LocalSocket, TheChildAnswersRequests) {
    const char *echo[] = {"echo"};
    IpcStreams streams{};
    int flags = 0;
    ASSERT_EQ(attach_process("sdrv", &streams, 1, 1, echo, &flags), 0) << log.text();
    EXPECT_EQ(flags, IPC_SOCKET | IPC_LOCAL | IPC_CLIENT);
    for (const char *request : {"hello\n", "second request\n"}) {
        sputs(request, streams.output);
        // Without the flush the request could stay in the stream's buffer while the read below
        // waits for its echo.
        sflush(streams.output);
        EXPECT_EQ(read_line(streams.input) + "\n", request);
    }
    sclose(streams.output);
    sclose(streams.input);
}

TEST_F(LocalSocket, TheChildGetsItsCommandLine) {
    const char *args[] = {"args"};
    IpcStreams streams{};
    ASSERT_EQ(attach_process("sdrv", &streams, 1, 1, args, nullptr), 0) << log.text();
    std::string line = read_line(streams.input);
    std::string pid = std::to_string(GetCurrentProcessId());
    std::string head = std::string("sdrv+(") + user_info.user_name + ":" + pid + "/LSOCKET) " + pid + " 289 ";
    ASSERT_EQ(line.rfind(head, 0), 0u) << line;
    std::string ends = line.substr(head.size());
    // The port is not known beforehand, so it is cut from the line: "50123 50123 args" gives
    // "50123", and the check then demands the same number twice.
    std::string port = ends.substr(0, ends.find(' '));
    EXPECT_EQ(ends, port + " " + port + " args") << line;
    sclose(streams.output);
    sclose(streams.input);
}

TEST_F(LocalSocket, FailedStarts) {
    IpcStreams streams{};
    EXPECT_EQ(attach_process("none", &streams, 1, 0, nullptr, nullptr), -1);
    EXPECT_TRUE(logged("not executable")) << log.text();
    const char *early[] = {"early"};
    EXPECT_EQ(attach_process("sdrv", &streams, 1, 1, early, nullptr), -1);
    EXPECT_TRUE(logged("without connecting to its socket")) << log.text();
}

// A connection that does not bring the key is refused, and the start fails.
TEST_F(LocalSocket, AConnectionWithoutTheKeyIsRefused) {
    const char *nokey[] = {"nokey"};
    IpcStreams streams{};
    EXPECT_EQ(attach_process("sdrv", &streams, 1, 1, nokey, nullptr), -1);
    // The return value is -1 for other failures too; only this message shows that the connection
    // was made and then refused.
    EXPECT_TRUE(logged("a connection without its key was refused")) << log.text();
}

}  // namespace
