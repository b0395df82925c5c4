// Remote starts from the Windows build through Winsock: rexec and the login daemon, their
// ports named by the services file, start msqlite at the Linux stand-ins of a remote
// installation on 127.0.0.1 (scripts/remote-site.sh), and one request goes over the channel.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "al_1/stream.h"
#include "kcrypt/kcrypt.h"
#include "nw_1/ipc.h"
#include "nw_1/kelologin.h"

namespace {

// Ends the program when the exchange has not finished in time: a blocked channel read
// cannot be called off, and a peer that hangs must fail the test, not hang it.
class Deadline {
public:
    explicit Deadline(DWORD seconds) : done_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
        watch_ = std::thread([this, seconds] {
            if (WaitForSingleObject(done_, seconds * 1000) == WAIT_OBJECT_0) return;
            fprintf(stderr, "the remote exchange took longer than %lu s\n", static_cast<unsigned long>(seconds));
            fflush(stderr);
            _exit(3);
        });
    }
    ~Deadline() {
        SetEvent(done_);
        watch_.join();
        CloseHandle(done_);
    }

private:
    HANDLE done_;
    std::thread watch_;
};

void use_site(int kind, const char *password) {
    char enciphered[256];
    ASSERT_GE(KeloGenericEncrypt(password, enciphered, sizeof enciphered, KCRYPT_LOGIN, 0), 0);
    const char *error = nullptr;
    ASSERT_EQ(
        ipc_override_remote_info("127.0.0.1", nullptr, REMOTE_SITE_ROOT, "alice", enciphered, nullptr, kind, &error), 0)
        << (error ? error : "");
}

// EXE_SYSTEM with code 9 asks a property; 0x70 is the driver's name. The answer: its
// length, the text, the result.
std::string driver_name(const IpcStreams &streams) {
    sputc(7, streams.output);
    w_bu4(streams.output, 9);
    w_short(streams.output, 4);
    w_bu4(streams.output, 0x70);
    if (sflush(streams.output) != 0) return "(request not sent)";
    int length = r_short(streams.input);
    if (length < 0 || length > 64) return "(bad length)";
    std::string name(static_cast<size_t>(length), '\0');
    if (length > 0 && sread_blok(name.data(), length, streams.input) != length) return "(short answer)";
    if (r_long(streams.input) != 0) return "(refused)";
    return name;
}

TEST(RemoteSite, RexecAndTheLoginDaemonStartALiveDriver) {
    const struct {
        const char *what;
        int kind;
    } ways[] = {{"rexec", IPC_AUTH_REXEC}, {"login daemon", IPC_AUTH_KELO}};
    for (const auto &way : ways) {
        SCOPED_TRACE(way.what);
        use_site(way.kind, "s3cret");
        Deadline deadline(60);
        IpcStreams streams{};
        nw_seterror(NW_OK);
        ASSERT_EQ(attach_process("127.0.0.1!msqlite", &streams, 1, 0, nullptr, nullptr), 0) << nw_geterror();
        EXPECT_EQ(driver_name(streams), "msqlite 1");
        sclose(streams.input);
        sclose(streams.output);
    }
}

TEST(RemoteSite, TheDaemonsRefuseAWrongPassword) {
    for (int kind : {IPC_AUTH_REXEC, IPC_AUTH_KELO}) {
        SCOPED_TRACE(kind);
        use_site(kind, "wrong");
        Deadline deadline(60);
        IpcStreams streams{};
        nw_seterror(NW_OK);
        EXPECT_EQ(attach_process("127.0.0.1!msqlite", &streams, 1, 0, nullptr, nullptr), -1);
        EXPECT_EQ(nw_geterror(), NW_LOGON_REFUSED);
    }
}

}  // namespace
