// The named-pipe channel: names and the child command line, a real child started through
// attach_process, the read states on an in-process pipe (ReadFile counted), a peer that
// closes, a child that ends first and a process that connects in the child's place, a driver
// silent past a statement's deadline; local socket drivers beside it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "al_1/log.h"
#include "al_1/process_identity.h"
#include "al_1/qve_roots.h"
#include "al_1/stream.h"
#include "al_1/user_info.h"
#include "hal/hal.h"
#include "nw_1/answer_wait.h"
#include "nw_1/ipc.h"
#include "nw_1/ipc_pipe.h"
#include "nw_1/local_socket_win.h"
#include "../stalled_driver.h"
#include "log_file.h"
#include "temp_dir.h"

namespace {

using nw_test::LogFile;

// Tests the channel at two levels. This fixture starts a real child through attach_process, with
// the same program entered in ipc_info once as a pipe driver (p) and once as a local socket driver
// (s), and reads the outcome from the streams or the log. PipeReads further down builds both pipe
// ends inside the process, so that a test decides when bytes arrive and can count the ReadFile
// calls. Both give each test a log file of its own.
class PipeChannel : public ::testing::Test {
protected:
    void SetUp() override {
        set_qve(dir.path().c_str());
        ipc_forget_files();
        dir.write("lib/ipc_info",
                  std::string("pdrv p ") + PIPE_CHILD + "\nsdrv s " + PIPE_CHILD + "\nnone s ${QVE}/bin/none.exe\n");
    }
    void TearDown() override { ipc_forget_files(); }
    bool logged(const std::string &part) const { return log.text().find(part) != std::string::npos; }
    zamo_test::TempDir dir;
    LogFile log{"pipetest"};
};

// Ends at a newline, which is not returned, or at the end of the data; a child that sent nothing
// therefore gives an empty string.
std::string read_line(Stream *in) {
    std::string line;
    int c;
    while ((c = sgetc(in)) != -1 && c != '\n') line += static_cast<char>(c);
    return line;
}

// The parent's id is written in hexadecimal and the sequence in decimal with at least three
// digits: 3000 and 10 give "bb8.010", while 1234 keeps its four digits. Unlike the local socket
// line, the pipe line keeps its angle brackets when the set is empty.
TEST(PipeNames, SequenceHexParentAndCommandLine) {
    EXPECT_EQ(ipc_pipe_name(3000, 1), "\\\\.\\pipe\\KeloXbb8.001");
    EXPECT_EQ(ipc_pipe_name(3000, 10), "\\\\.\\pipe\\KeloXbb8.010");
    EXPECT_EQ(ipc_pipe_name(0x1a2b, 1234), "\\\\.\\pipe\\KeloX1a2b.1234");
    int first = ipc_pipe_next_sequence();
    EXPECT_GE(first, 1);
    EXPECT_EQ(ipc_pipe_next_sequence(), first + 1);
    EXPECT_EQ(ipc_pipe_command_line("S", "user1", 3000, "", 65, 1, 0, nullptr), "S+(user1:3000/PIPE<>) 3000 65 1 0");
    const char *extra[] = {"-x", "y"};
    EXPECT_EQ(ipc_pipe_command_line("S", "u", 7, "set", 321, 12, 2, extra), "S+(u:7/PIPE<set>) 7 321 12 0 -x y");
}

TEST(LocalSocketNames, CommandLine) {
    EXPECT_EQ(ipc_local_socket_command_line("S", "user1", 3000, "", 289, 50123, 0, nullptr),
              "S+(user1:3000/LSOCKET) 3000 289 50123 50123");
    const char *extra[] = {"-x", "y"};
    EXPECT_EQ(ipc_local_socket_command_line("S", "u", 7, "set", 289, 8, 2, extra),
              "S+(u:7/LSOCKET<set>) 7 289 8 8 -x y");
}

TEST_F(PipeChannel, AChildThroughAttachProcessAnswersRequests) {
    const struct {
        const char *name;
        int kind;
    } drivers[] = {{"pdrv", IPC_PIPE}, {"sdrv", IPC_SOCKET}};
    for (const auto &d : drivers) {
        SCOPED_TRACE(d.name);
        const char *echo[] = {"echo"};
        IpcStreams streams{};
        int flags = 0;
        ASSERT_EQ(attach_process(d.name, &streams, 1, 1, echo, &flags), 0) << log.text();
        // The flags tell the caller which kind of channel ipc_info chose; the local and client
        // bits are the same for both.
        EXPECT_EQ(flags, d.kind | IPC_LOCAL | IPC_CLIENT);
        for (const char *request : {"hello\n", "second request\n"}) {
            sputs(request, streams.output);
            // Both sides would wait for each other if the request stayed in the output buffer.
            sflush(streams.output);
            EXPECT_EQ(read_line(streams.input) + "\n", request);
        }
        sclose(streams.output);
        sclose(streams.input);
    }
}

TEST_F(PipeChannel, ALocalSocketDriverGetsItsCommandLine) {
    const char *args[] = {"args"};
    IpcStreams streams{};
    ASSERT_EQ(attach_process("sdrv", &streams, 1, 1, args, nullptr), 0) << log.text();
    std::string line = read_line(streams.input);
    // The child's line supplies the one value the test cannot know. In "3000 289 50123 50123 args"
    // the match starts at the space before 289, five characters further the port begins, and atoi
    // stops at the next space. The line rebuilt from it must then be equal as a whole, including
    // the port's second place.
    size_t port = line.find(" 289 ");
    ASSERT_NE(port, std::string::npos) << line;
    EXPECT_EQ(line, ipc_local_socket_command_line("sdrv", user_info.user_name, GetCurrentProcessId(),
                                                  log_get_process_set(), 289, atoi(line.c_str() + port + 5), 1, args));
    sclose(streams.output);
    sclose(streams.input);
}

// A program that cannot start, one that ends before it connects and one whose connection
// lacks the key all fail the start.
TEST_F(PipeChannel, FailedLocalSocketStarts) {
    IpcStreams streams{};
    EXPECT_EQ(attach_process("none", &streams, 1, 0, nullptr, nullptr), -1);
    EXPECT_TRUE(logged("not executable")) << log.text();
    // The three failures share one log, which works because each is recognised by a message of its
    // own.
    const char *early[] = {"early"}, *nokey[] = {"nokey"};
    EXPECT_EQ(attach_process("sdrv", &streams, 1, 1, early, nullptr), -1);
    EXPECT_TRUE(logged("without connecting to its socket")) << log.text();
    EXPECT_EQ(attach_process("sdrv", &streams, 1, 1, nokey, nullptr), -1);
    EXPECT_TRUE(logged("a connection without its key was refused")) << log.text();
}

TEST_F(PipeChannel, TheChildGetsItsCommandLine) {
    const char *args[] = {"args"};
    IpcStreams streams{};
    ASSERT_EQ(attach_process("pdrv", &streams, 1, 1, args, nullptr), 0);
    std::string line = read_line(streams.input);
    std::string pid = std::to_string(GetCurrentProcessId());
    std::string head = std::string("pdrv+(") + user_info.user_name + ":" + pid + "/PIPE<";
    EXPECT_EQ(line.rfind(head, 0), 0u) << line;
    // The set's name and the pipe's sequence number are not fixed here, so the line is checked in
    // pieces: its head, the part after the set, and its last 7 characters.
    EXPECT_NE(line.find(">) " + pid + " 321 "), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 7), " 0 args") << line;
    sclose(streams.output);
    sclose(streams.input);
}

TEST_F(PipeChannel, AChildThatEndsBeforeItConnectsFailsTheStart) {
    const char *early[] = {"early"};
    IpcStreams streams{};
    EXPECT_EQ(attach_process("pdrv", &streams, 1, 1, early, nullptr), -1);
    // Only the message tells this failure from the others, which also return -1.
    EXPECT_TRUE(logged("stopped without connecting to Named Pipe"));
}

TEST_F(PipeChannel, AnotherProcessConnectingFirstFailsTheStartAndEndsTheChild) {
    const char *late[] = {"late"};
    // This call uses up one number and the start takes the following one: if it returns 5, the
    // pipe to aim at ends in .006. Nothing between here and attach_process may take another
    // number, or the thread would try a name that is never made.
    int next = ipc_pipe_next_sequence() + 1;  // the pipe the start below makes
    std::string name = ipc_pipe_name(GetCurrentProcessId(), next);
    HANDLE impostor = INVALID_HANDLE_VALUE;
    std::thread squatter([&] {
        // The pipe does not exist until attach_process makes it, so opening it is tried up to 500
        // times with 5 ms between. The "late" child leaves the thread time to get in first.
        for (int i = 0; i < 500 && impostor == INVALID_HANDLE_VALUE; ++i) {
            impostor = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (impostor == INVALID_HANDLE_VALUE) Sleep(5);
        }
    });
    IpcStreams streams{};
    EXPECT_EQ(attach_process("pdrv", &streams, 1, 1, late, nullptr), -1);
    // Joined before the assertion, which may leave the function: destroying a thread that is still
    // joinable ends the whole process. The join also makes impostor readable here without a lock.
    squatter.join();
    ASSERT_NE(impostor, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(logged("not the started process"));
    char byte;
    DWORD got = 0;
    // The failed read shows that the server's side has let go of this connection and has not
    // merely ignored it.
    EXPECT_FALSE(ReadFile(impostor, &byte, 1, &got, nullptr));  // dropped
    CloseHandle(impostor);
}

// A pipe inside the test process: the server end in a connection record, the client end
// written by the test.
class PipeReads : public ::testing::Test {
protected:
    // The server end is overlapped so that its reads can stay pending; the client end is an
    // ordinary blocking handle. The client connects simply by opening the name, since the pipe
    // already exists. Counting starts last, so each test begins at zero ReadFile calls.
    void SetUp() override {
        std::string name = ipc_pipe_name(GetCurrentProcessId(), 900 + ipc_pipe_next_sequence());
        server_ = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 8192,
                                   8192, 0, nullptr);
        ASSERT_NE(server_, INVALID_HANDLE_VALUE);
        client_ = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(client_, INVALID_HANDLE_VALUE);
        IpcReadFn read;
        IpcWriteFn write;
        IpcCloseFn close;
        ipc_get_fd_functions(&read, &write, &close);
        connection_ = creat_ipc_connect(IPC_PIPE, nullptr, read, write, close);
        ASSERT_NE(connection_, nullptr);
        connection_->pipe.read_handle = connection_->pipe.write_handle = server_;
        gReadFiles = 0;
        ipc_pipe_read_file = counted_read_file;
    }
    // The real ReadFile comes back first, because the pointer is shared by the whole process. The
    // client is closed before the streams, unless the test has closed it already. The server
    // handle is left to the connection it was handed to.
    void TearDown() override {
        ipc_pipe_read_file = ReadFile;
        if (client_ != INVALID_HANDLE_VALUE) CloseHandle(client_);
        sclose(connection_->input);
        sclose(connection_->output);
    }
    // Passes everything on unchanged, so the channel behaves as usual and only the number of calls
    // is recorded.
    static BOOL WINAPI counted_read_file(HANDLE h, LPVOID b, DWORD n, LPDWORD got, LPOVERLAPPED o) {
        ++gReadFiles;
        return ReadFile(h, b, n, got, o);
    }
    // Static because the hook is a plain function pointer and has no object to count in.
    static int gReadFiles;
    HANDLE server_ = INVALID_HANDLE_VALUE, client_ = INVALID_HANDLE_VALUE;
    ipc_connect *connection_ = nullptr;
    LogFile log_{"pipetest"};
};
int PipeReads::gReadFiles = 0;

TEST_F(PipeReads, TenByteReadsComeFromTheBuffer) {
    std::string data(4096, '\0');
    // The letters repeat every 26 bytes, which is no multiple of the piece size of 10, so a lost
    // or doubled piece would show in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    DWORD written;
    ASSERT_TRUE(WriteFile(client_, data.data(), 4096, &written, nullptr));
    std::string seen;
    char piece[10];
    ASSERT_EQ(ipc_pipe_read(connection_, 10, piece), 10);
    seen.append(piece, 10);
    // One ReadFile fetched all 4096 bytes and 10 were handed out.
    EXPECT_EQ(connection_->pipe.unread, 4086);
    EXPECT_EQ(gReadFiles, 1);
    for (int i = 0; i < 408; ++i) {
        ASSERT_EQ(ipc_pipe_read(connection_, 10, piece), 10);
        seen.append(piece, 10);
    }
    // 1 + 408 reads have taken 4090 bytes. The last one returns the 6 that remain instead of
    // waiting for 10, and needs no second ReadFile.
    ASSERT_EQ(ipc_pipe_read(connection_, 10, piece), 6);
    seen.append(piece, 6);
    EXPECT_EQ(gReadFiles, 1);
    EXPECT_EQ(seen, data);
}

TEST_F(PipeReads, AClosedPeerReadsEndOfDataTwiceWithoutALogLine) {
    CloseHandle(client_);
    // Marks the handle as closed, so that TearDown does not close it again.
    client_ = INVALID_HANDLE_VALUE;
    char piece[10];
    EXPECT_EQ(ipc_pipe_read(connection_, 10, piece), -1);
    EXPECT_EQ(ipc_pipe_read(connection_, 10, piece), -1);
    // -1 in the unread count stands for the end of the data, as distinct from 0 for an empty
    // buffer, and it is still there after the second read.
    EXPECT_EQ(connection_->pipe.unread, -1);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(log_.text(), "");
}

TEST_F(PipeReads, APendingReadCompletesWhenThePeerWrites) {
    std::thread writer([&] {
        Sleep(100);
        DWORD written;
        WriteFile(client_, "late", 4, &written, nullptr);
    });
    // The writer sleeps first so that this read starts on an empty pipe. The read after it takes
    // over the pending one and returns the 4 bytes that came, without waiting for all 8.
    EXPECT_EQ(ipc_pipe_start_read(connection_), 0);  // pending
    char piece[8];
    EXPECT_EQ(ipc_pipe_read(connection_, sizeof piece, piece), 4);
    writer.join();
    EXPECT_EQ(std::string(piece, 4), "late");
    EXPECT_EQ(ipc_pipe_write(connection_, "back", 4), 4);
    char back[4];
    DWORD got;
    ASSERT_TRUE(ReadFile(client_, back, 4, &got, nullptr));
    EXPECT_EQ(std::string(back, got), "back");
}

// A wait that runs out leaves the read pending: the next wait takes its bytes with that one
// ReadFile, and a connection closed with a read pending ends it first.
TEST_F(PipeReads, AWaitThatRunsOutLeavesTheReadPending) {
    EXPECT_EQ(ipc_pipe_wait_read(connection_, 100), 0);
    EXPECT_EQ(gReadFiles, 1);
    DWORD written;
    ASSERT_TRUE(WriteFile(client_, "late", 4, &written, nullptr));
    EXPECT_EQ(ipc_pipe_wait_read(connection_, 10000), 1);
    char piece[8];
    EXPECT_EQ(ipc_pipe_read(connection_, sizeof piece, piece), 4);
    EXPECT_EQ(std::string(piece, 4), "late");
    // Still one call: the second wait finished the read that the first had started. A fresh
    // ReadFile beside it would have made the count 2.
    EXPECT_EQ(gReadFiles, 1);
    EXPECT_EQ(ipc_pipe_wait_read(connection_, 50), 0);  // pending when the connection closes
}

// A driver silent past its statement's deadline is given up, then lost.
TEST_F(PipeReads, ADriverSilentPastTheDeadlineIsGivenUpThenLost) {
    // Status 1 comes from the lost-connection path; the helper leaves with 0 or 2 to 6 otherwise,
    // so a wrong step cannot pass. The pattern also fixes the order, as the callback may print
    // only after the read was given up.
    EXPECT_EXIT(
        {
            connection_->flags |= IPC_CLIENT;
            HANDLE client = client_;
            nw_test::give_up_then_lose(connection_, [client] {
                DWORD written;
                return WriteFile(client, "x", 1, &written, nullptr) != FALSE;
            });
        },
        ::testing::ExitedWithCode(1), "given up\ncallback ran");
}

TEST_F(PipeReads, WithoutADeadlineOrBeforeItTheAnswerIsRead) {
    // SetUp makes the record with IPC_PIPE alone; this adds the client bit that connections from
    // attach_process carry.
    connection_->flags |= IPC_CLIENT;
    // Offset 0 sets the deadline to 0, which means none; 100 puts it 100 seconds ahead. The byte
    // arrives after about 200 ms, so in both rounds the read has to wait and then succeed.
    for (const int offset : {0, 100}) {
        HAL_clock now{};
        HAL_getclock(&now);
        ipc_set_answer_deadline(offset ? now.seconds + offset : 0);
        std::thread late([this] {
            Sleep(200);
            DWORD written;
            WriteFile(client_, "y", 1, &written, nullptr);
        });
        char byte = 0;
        EXPECT_EQ(fd_read(connection_, &byte, 1), 1) << offset;
        late.join();
        EXPECT_EQ(byte, 'y');
        EXPECT_EQ(ipc_stalled_connection(), nullptr);
        // The deadline is not tied to one connection, so it is taken back before the next round
        // and the next test.
        ipc_set_answer_deadline(0);
    }
}

TEST(HostName, IsTheMachinesName) {
    char name[256];
    ASSERT_EQ(ipc_gethostname(name, sizeof name), 0);
    // The name differs from machine to machine, so the test asks only that there is one.
    EXPECT_GT(strlen(name), 0u);
}

}  // namespace
