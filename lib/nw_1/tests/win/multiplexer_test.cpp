// The multiplexer: refusals by mode, replacement of a registered input, the 257th input,
// a pipe and an object waking the wait, a time-out, a timer shortening it, and select
// mode over loopback sockets.
#include <gtest/gtest.h>

#include <string>

#include "al_1/al_selct.h"
#include "al_1/emergency.h"
#include "al_1/stream.h"
#include "nw_1/ipc.h"
#include "nw_1/ipc_multi.h"
#include "nw_1/ipc_pipe.h"
#include "nw_1/sock.h"
#include "temp_dir.h"

namespace {

// Counts callback runs and keeps the last data pointer, by which the tests tell which registration
// woke ipc_wait_input. The tests register an input, wait, compare the returned count with these
// two globals and remove the input again, because the registrations belong to the process and
// would reach into the next test. Cases that end the process or change its mode for good run in
// death-test children.
int gRuns = 0;
void *gLastData = nullptr;
void count_run(void *data) {
    ++gRuns;
    gLastData = data;
}

// A pipe inside the test process with its server end in a connection record.
struct LocalPipe {
    // The client can open the pipe as soon as it exists, so no separate wait for a connection is
    // needed. The server end is overlapped because a read on it must be able to stay pending while
    // the multiplexer waits; the client end is plain, so the tests write to it with simple calls.
    LocalPipe() {
        std::string name = ipc_pipe_name(GetCurrentProcessId(), 700 + ipc_pipe_next_sequence());
        server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 4096,
                                  4096, 0, nullptr);
        client = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        IpcReadFn read;
        IpcWriteFn write;
        IpcCloseFn close;
        ipc_get_fd_functions(&read, &write, &close);
        connection = creat_ipc_connect(IPC_PIPE, nullptr, read, write, close);
        connection->pipe.read_handle = connection->pipe.write_handle = server;
    }
    // The input leaves the multiplexer before its stream is closed, also when a failed assertion
    // ended the test early. After a normal run it has been removed already and the result of this
    // second call is ignored. The server handle is not closed here, as it was handed to the
    // connection.
    ~LocalPipe() {
        IpcRemoveInputStream(connection->input);
        CloseHandle(client);
        sclose(connection->input);
        sclose(connection->output);
    }
    HANDLE server, client;
    ipc_connect *connection;
};

TEST(Multiplexer, RefusalsInWaitObjectsMode) {
    EXPECT_EQ(IpcAddInputFd(1, count_run, nullptr), -1);
    zamo_test::TempDir dir;
    dir.write("plain", "text");
    Stream *plain = sopen(dir.file("plain").c_str(), "r");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(IpcAddInputStream(plain, count_run, nullptr, nullptr), -1);
    sclose(plain);
    // The number was never registered, so there is nothing to remove.
    EXPECT_EQ(IpcRemoveObject(reinterpret_cast<HANDLE>(12345)), -1);
}

TEST(Multiplexer, APipeAndAnObjectWakeTheWaitAndATimeOutGivesZero) {
    LocalPipe pipe;
    int tag = 0;
    ASSERT_EQ(IpcAddInputStream(pipe.connection->input, count_run, nullptr, nullptr), 0);
    // Were the first registration kept beside this one, the wait below would run two callbacks; a
    // single run with &tag shows the replacement.
    ASSERT_EQ(IpcAddInputStream(pipe.connection->input, count_run, nullptr, &tag), 0);  // replaces
    gRuns = 0;
    EXPECT_EQ(ipc_wait_input(100000), 0);  // nothing arrives: the read stays pending
    EXPECT_EQ(gRuns, 0);
    DWORD written;
    ASSERT_TRUE(WriteFile(pipe.client, "ping", 4, &written, nullptr));
    EXPECT_EQ(ipc_wait_input(-1), 1);
    EXPECT_EQ(gRuns, 1);
    EXPECT_EQ(gLastData, &tag);
    // The wait itself fetched the 4 bytes into the connection's buffer, although nobody has read
    // from the stream yet.
    EXPECT_EQ(pipe.connection->pipe.unread, 4);
    // Unread data makes the input ready at once.
    EXPECT_EQ(ipc_wait_input(0), 1);
    char got[4];
    EXPECT_EQ(ipc_pipe_read(pipe.connection, 4, got), 4);
    ASSERT_EQ(IpcRemoveInputStream(pipe.connection->input), 0);
    // Manual-reset and already set, so the wait returns at once. The pipe was removed before,
    // which leaves the event as the only possible source of &other.
    HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    int other = 0;
    ASSERT_EQ(IpcAddObject(event, count_run, &other), 0);
    EXPECT_EQ(ipc_wait_input(-1), 1);
    EXPECT_EQ(gLastData, &other);
    // Removed before the handle is closed, so that no later wait is given a dead handle.
    ASSERT_EQ(IpcRemoveObject(event), 0);
    CloseHandle(event);
}

int gTimerRuns = 0;

// The registered event is never set and the wait has no limit of its own, so only the timer can
// end it. The result is 0 because a timer is not an input.
TEST(Multiplexer, TheNextTimerShortensTheWaitAndRunsAfterIt) {
    al_timer_init();
    gTimerRuns = 0;
    ASSERT_GT(al_timer_create(50, 1, AL_TIMER_ALARM, [](int, int) { ++gTimerRuns; }), 0);
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(IpcAddObject(never, count_run, nullptr), 0);
    DWORD start = GetTickCount();
    EXPECT_EQ(ipc_wait_input(-1), 0);
    EXPECT_LT(GetTickCount() - start, 5000u);
    EXPECT_EQ(gTimerRuns, 1);
    IpcRemoveObject(never);
    CloseHandle(never);
    al_timer_exit();
}

TEST(MultiplexerDeathTest, The257thInputEndsTheProcessWithStatus1AfterTheEmergencyCallbacks) {
    auto overflow = [] {
        // The handles are mere numbers, which works because the loop only registers them and never
        // waits. They start at 1 to avoid a null handle. Reaching exit(0) would mean the table
        // took one input too many, and the expected status 1 then fails the test.
        add_emergency([](int) { return fputs("emergency ran\n", stderr); }, 0);
        for (int i = 1; i <= IPC_MAX_INPUTS + 1; ++i)
            IpcAddObject(reinterpret_cast<HANDLE>(static_cast<intptr_t>(i)), count_run, nullptr);
        exit(0);
    };
    EXPECT_EXIT(overflow(), ::testing::ExitedWithCode(1), "IpcAddObject\\(\\) - IO table overflow, abort");
    // A second child is started because each EXPECT_EXIT matches one pattern against the error
    // output.
    EXPECT_EXIT(overflow(), ::testing::ExitedWithCode(1), "emergency ran");
}

// Select mode is for the rest of a process: it runs in a child of its own.
TEST(MultiplexerDeathTest, SelectModeWaitsOnLoopbackSockets) {
    // The steps are chained through ok, so the wait without a limit is not entered when the
    // registration failed and the child cannot hang there. The final gRuns == 1 also shows that
    // the timed-out wait ran no callback.
    EXPECT_EXIT(
        {
            EnableSelect();
            bool ok =
                IpcAddObject(reinterpret_cast<HANDLE>(1), count_run, nullptr) == -1 && IpcSetMsgWindow(nullptr) == -1;
            char host[128];
            int port = 0;
            int listener = SockListenUnique(0, host, sizeof host, &port);
            char address[128] = "127.0.0.1";
            int client = SockTcpConnect(address, nullptr, port, 0, 5);
            int server = SockAccept(listener, 0);
            ok = ok && IpcAddInputFd(static_cast<SOCKET>(server), count_run, nullptr) == 0;
            ok = ok && ipc_wait_input(100000) == 0;
            SockSend(client, "x", 1, 5, nullptr);
            ok = ok && ipc_wait_input(-1) == 1 && gRuns == 1;
            exit(ok ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
