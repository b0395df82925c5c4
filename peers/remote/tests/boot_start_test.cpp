// The remote start of a program through the login daemon or rexec and the boot hand-shake.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "nw_1/kelologin.h"
#include "nw_1/remote_start.h"
#include "remote_fixture.h"

namespace {

using BootStart = RemoteFixture;

// Starts the site's file server and ends it again through its protocol: 0, or the -1 of the
// start (the transport error set).
int start_file_server() {
    IpcStreams streams{};
    nw_seterror(NW_OK);
    if (attach_process("127.0.0.1!fs6.2", &streams, 1, 0, nullptr, nullptr) != 0) return -1;
    // The file server now answers its protocol: an end request closes it.
    w_short(streams.output, 127);
    sflush(streams.output);
    sclose(streams.input);
    sclose(streams.output);
    return 0;
}

TEST_F(BootStart, AStartedProgramAnswersOnTheConnection) { EXPECT_EQ(start_file_server(), 0); }

TEST_F(BootStart, AServerTheBootProgramDoesNotKnowFailsTheStart) {
    IpcStreams streams{};
    nw_seterror(NW_OK);
    EXPECT_EQ(attach_process("127.0.0.1!nosuchserver", &streams, 1, 0, nullptr, nullptr), -1);
    EXPECT_EQ(nw_geterror(), NW_BOOT_FAILED);
}

TEST_F(BootStart, AWrongPasswordIsALogOnRefusal) {
    use_settings("wrong", IPC_AUTH_KELO);
    IpcStreams streams{};
    nw_seterror(NW_OK);
    EXPECT_EQ(attach_process("127.0.0.1!fs6.2", &streams, 1, 0, nullptr, nullptr), -1);
    EXPECT_EQ(nw_geterror(), NW_LOGON_REFUSED);
    EXPECT_STREQ(get_kelologin_errmsg(), "Login incorrect");
}

// The Windows log-ons start through rexec in this build.
TEST_F(BootStart, WindowsLogOnsStartThroughRexec) {
    if (geteuid() != 0) GTEST_SKIP() << "the rexec stand-in needs the privileged port 512: run as root";
    if (!cached_getservbyname("exec", "tcp") && !cached_getservbyname("KeloRexec", "tcp"))
        GTEST_SKIP() << "no services entry for exec or KeloRexec";
    ASSERT_GT(site.start_rexecd(), 0);
    for (int kind : {IPC_AUTH_SSPI, IPC_AUTH_UNILOG}) {
        SCOPED_TRACE(kind);
        use_settings("s3cret", kind);
        EXPECT_EQ(start_file_server(), 0);
    }
}

// A process down a remote path refuses to start a hop that is on it already.
TEST_F(BootStart, AHopOnTheAttachPathIsALoop) {
    ipc_set_attach_path("a!b,127.0.0.1!fs6.2");
    testing::internal::CaptureStderr();
    EXPECT_EQ(start_file_server(), -1);
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nw_geterror(), NW_LOCAL_FAILURE);
    EXPECT_NE(text.find("Loop detected at path 'a!b,127.0.0.1!fs6.2' server '127.0.0.1!fs6.2'"), std::string::npos)
        << text;
    // Only a whole element is the hop.
    ipc_set_attach_path("127.0.0.1!fs6.20,x127.0.0.1!fs6.2");
    EXPECT_EQ(start_file_server(), 0);
    ipc_set_attach_path("");
}

TEST_F(BootStart, RexecStartsTheBootProgramWithTheRelease) {
    if (geteuid() != 0) GTEST_SKIP() << "the rexec stand-in needs the privileged port 512: run as root";
    if (!cached_getservbyname("exec", "tcp") && !cached_getservbyname("KeloRexec", "tcp"))
        GTEST_SKIP() << "no services entry for exec or KeloRexec";
    ASSERT_GT(site.start_rexecd(), 0);
    use_settings("s3cret", IPC_AUTH_REXEC);
    site.dir().write("qve/lib/over_rexec", "through rexec");
    Stream *s = sopen(remote("lib/over_rexec").c_str(), "r");
    ASSERT_NE(s, nullptr) << strerror(errno);
    EXPECT_EQ(slurp(s), "through rexec");
    sclose(s);
}

// A proxy ticket serves one start: the transport wipes the provider's buffer once the
// daemon has had it, whatever the daemon answered.
char gTicket[64];

TEST_F(BootStart, TheProxyTicketIsWipedOnceTheDaemonHadIt) {
    snprintf(gTicket, sizeof gTicket, "%s", "PT-one-time-ticket-0123");
    const char *error = nullptr;
    std::string port_text = std::to_string(port);
    ASSERT_EQ(ipc_override_remote_info(
                  "127.0.0.1", port_text.c_str(), site.root().c_str(), "", nullptr,
                  [](const char **) -> const char * { return gTicket; }, IPC_AUTH_KELO, &error),
              0);
    IpcStreams streams{};
    if (attach_process("127.0.0.1!fs6.2", &streams, 1, 0, nullptr, nullptr) == 0) {
        sclose(streams.input);
        sclose(streams.output);
    }
    EXPECT_EQ(std::string(gTicket, sizeof gTicket), std::string(sizeof gTicket, '\0'));
}

}  // namespace
