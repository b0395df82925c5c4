// The SSPI log-on and its security layer over the provider stand-in (packages, legs and
// statuses by script; targets, flags and tokens recorded): the daemon played by scripted
// peers for every text and status, then by sspi_daemon through attach_process; secur32's
// own failure offline.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "al_1/mal.h"
#include "al_1/qve_roots.h"
#include "al_1/stream.h"
#include "nw_1/answer_wait.h"
#include "nw_1/ipc.h"
#include "nw_1/sock.h"
#include "nw_1/sspisecurity.h"
#include "log_file.h"
#include "scripted_peer.h"
#include "temp_dir.h"

namespace {

using nw_test::ScriptedPeer;

// Negotiate settles on Kerberos in two legs, the second without a token.
constexpr const char *kTwoLegs = "negotiate init=90312,0- negotiated=kerberos;kerberos init=90312,0-;ntlm init=90312,0";

// Three cases of the failure table share this text. The "client: " prefix marks a status met on
// the client's own side; a refusal that the daemon sends arrives without it.
constexpr const char *kNoMutualAuthentication =
    "client: The security context could not be established due to a failure in the requested quality of service "
    "(e.g. mutual authentication or delegation).";

class SspiStandin : public ::testing::Test {
protected:
    void SetUp() override {
        library_ = LoadLibraryA(SSPI_STANDIN);
        ASSERT_NE(library_, nullptr);
        // The detour through void * keeps compilers from warning about a cast from FARPROC to an
        // unrelated function type. The signatures written here must match the DLL's exports, since
        // nothing checks them.
        script_ = reinterpret_cast<void (*)(const char *)>(
            reinterpret_cast<void *>(GetProcAddress(library_, "SspiStandinScript")));
        record_ = reinterpret_cast<const char *(*)()>(
            reinterpret_cast<void *>(GetProcAddress(library_, "SspiStandinRecord")));
        outstanding_ =
            reinterpret_cast<long (*)()>(reinterpret_cast<void *>(GetProcAddress(library_, "SspiStandinOutstanding")));
        auto init = reinterpret_cast<INIT_SECURITY_INTERFACE_A>(
            reinterpret_cast<void *>(GetProcAddress(library_, "InitSecurityInterfaceA")));
        // All four pointers are checked before init() is called, because a missing export comes
        // back from GetProcAddress as null. A failed ASSERT here also makes gtest skip the test
        // body.
        ASSERT_TRUE(script_ && record_ && outstanding_ && init);
        sspi_set_functions(init());
        // Tests that set no script of their own run with this one.
        script(kTwoLegs);
    }
    void TearDown() override { sspi_set_functions(nullptr); }
    void script(const char *text) { script_(text); }
    std::string record() const { return record_(); }
    long outstanding() const { return outstanding_(); }

private:
    HMODULE library_ = nullptr;
    void (*script_)(const char *) = nullptr;
    const char *(*record_)() = nullptr;
    long (*outstanding_)() = nullptr;
};

// The daemon's side of the wire, for the scripted peers.
std::string message(int type, const std::string &body) {
    // A message is a four-byte header, type and then body length, both with the high byte first,
    // followed by the body. message(2, "reply") gives 0 2 0 5 and then the five letters. The
    // length has two bytes only, so a body must stay below 65536 bytes.
    size_t n = body.size();
    return std::string{static_cast<char>(type >> 8), static_cast<char>(type), static_cast<char>(n >> 8),
                       static_cast<char>(n)} +
           body;
}
// Type 0 carries a text whose NUL counts in the length, so text_message("") is 0 0 0 1 and one
// zero byte. The NUL is built as std::string(1, '\0') because appending the literal "\0" would add
// nothing.
std::string text_message(const std::string &text) { return message(0, text + std::string(1, '\0')); }

// Sends the bytes as they are, with no header, so a script can also send malformed headers or
// plain program output such as "ran".
void put(int s, const std::string &bytes) { send(s, bytes.data(), static_cast<int>(bytes.size()), 0); }

// A package name and a token as the client sends them, as "package:token".
std::string take_token(int s) {
    // read_texts keeps the terminating NUL in its result, which is why the return below drops the
    // last character.
    std::string package = nw_test::read_texts(s, 1);
    unsigned char length[2];
    if (package.empty() || SockRecv(s, length, 2, 10, nullptr, 1) != 2) return "";
    // The length is big-endian: bytes 1 and 4 mean 260. A length of zero skips the read below and
    // yields "package:", so an empty result stands for a failed read and not for an empty token.
    std::string token(static_cast<size_t>((length[0] << 8) | length[1]), '\0');
    if (!token.empty() &&
        SockRecv(s, token.data(), static_cast<int>(token.size()), 10, nullptr, 1) != static_cast<int>(token.size()))
        return "";
    return package.substr(0, package.size() - 1) + ":" + token;
}

// What one log-on left behind: the socket, which is negative on failure, and the status and text
// that explain it.
struct Login {
    int socket;
    int status;
    std::string text;
};

Login log_on(int port, const char *host = "127.0.0.1", const char *command = "/qve/bin/ipc_boot6.2") {
    Login l{};
    char text[SSPI_TEXT_SIZE];
    // The buffer starts without any NUL, so sspi_client_login has to terminate the text itself on
    // every path, success included. A path that left the buffer alone would show up as a run of x
    // instead of passing as an empty text.
    memset(text, 'x', sizeof text);
    l.socket = sspi_client_login(command, &l.status, host, port, text);
    l.text = text;
    return l;
}

// Plays a whole successful log-on: greeting, first token, reply, command, confirmation. Each piece
// the client sends is joined to seen with "|", so one comparison at the end checks both content
// and order.
TEST_F(SspiStandin, TwoLegsEndInTheCommandAndItsConfirmation) {
    std::string seen;
    ScriptedPeer peer([&](int s) {
        seen = nw_test::read_texts(s, 1);
        seen += "|" + take_token(s);
        put(s, message(2, "kerberos-reply"));
        seen += "|" + nw_test::read_texts(s, 1);  // the second leg gives no token: the command follows
        // An empty text is the confirmation; the same message with words in it would be a refusal.
        // The last piece of seen is stored before this is sent, so the string is complete once
        // log_on has succeeded.
        put(s, text_message(""));
        // These bytes follow directly on the confirmation and may arrive together with it. The
        // log-on must not read beyond its own message, or the caller would miss the start of the
        // program's output.
        put(s, "ran");
    });
    Login l = log_on(peer.port());
    ASSERT_GE(l.socket, 0) << l.text << record();
    char out[4] = {};
    EXPECT_EQ(SockRecv(l.socket, out, 3, 5, nullptr, 1), 3);
    EXPECT_STREQ(out, "ran");
    SockClose(l.socket);
    // The explicit length is needed because the string holds NULs: 9 for the greeting, 1 for the
    // bar, 22 for package and token, 1 for the bar and 21 for the command make 54.
    EXPECT_EQ(seen, std::string("KelOSSPI\0|negotiate:negotiate/c1|/qve/bin/ipc_boot6.2\0", 54));
    EXPECT_EQ(l.status, 0);
    EXPECT_EQ(l.text, "");
    EXPECT_NE(record().find("input=kerberos-reply"), std::string::npos) << record();
    // The count must be back at zero after a success too: the caller keeps the socket, but nothing
    // from the provider.
    EXPECT_EQ(outstanding(), 0);
}

TEST_F(SspiStandin, RequestFlagsAndTargets) {
    char host[128] = "localhost";
    hostent *h = gethostbyname(host);
    ASSERT_NE(h, nullptr);
    // Copied at once, because gethostbyname returns storage that a later call on the same thread
    // may overwrite.
    std::string canonical = h->h_name;
    struct Case {
        const char *script, *target;
    } cases[] = {
        {kTwoLegs, nullptr},                  // negotiate: the host's principal
        {"kerberos init=90312,0-", nullptr},  // kerberos too
        {"ntlm init=90312,0", "(none)"},      // ntlm names no target
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        script(c.script);
        ScriptedPeer peer([](int s) {
            nw_test::read_texts(s, 1);
            take_token(s);
            // A refusal ends the conversation early. Only the provider's first call matters here,
            // so the result of log_on is not looked at.
            put(s, text_message("stop here"));
        });
        log_on(peer.port(), "localhost");
        // Builds the whole record line, for instance "target=(none) flags=4802 input=-" for ntlm.
        // The temporary behind c_str() lives until the end of this full expression, so the pointer
        // is still valid when it is appended.
        std::string expected =
            std::string("target=") + (c.target ? c.target : ("host/" + canonical).c_str()) + " flags=4802 input=-\n";
        EXPECT_NE(record().find(expected), std::string::npos) << record();
    }
}

// Every way the conversation can fail leaves one text and its status, and gives everything back.
TEST_F(SspiStandin, ConversationFailuresTextsAndStatuses) {
    // One failure: script steers the provider, daemon plays the wire from just after the greeting,
    // and status and text are what the client must report.
    struct Case {
        const char *what;
        const char *script;
        std::function<void(int)> daemon;
        int status;
        std::string text;
    } cases[] = {
        {"a refusal during the exchange", kTwoLegs,
         [](int s) {
             take_token(s);
             put(s, text_message("user unknown"));
         },
         2, "user unknown"},
        {"a refusal without its NUL", kTwoLegs,
         [](int s) {
             take_token(s);
             // The body comes without a terminator, so the client has to add one after the eight
             // characters it received.
             put(s, message(0, "cut here"));
         },
         2, "cut here"},
        {"a refusal longer than the buffer", kTwoLegs,
         [](int s) {
             take_token(s);
             // The body is 401 bytes with its NUL; the client keeps the first 255 characters and
             // terminates them.
             put(s, text_message(std::string(400, 'r')));
         },
         2, std::string(255, 'r')},
        {"a length above 32767", kTwoLegs,
         [](int s) {
             take_token(s);
             // A bare header with type 0 and length 0x8000, which is 32768 and so one above the
             // limit. No body follows, yet the expected text is not "Server does not respond": the
             // length is judged before any body is awaited.
             put(s, std::string("\0\0\x80\0", 4));
         },
         7, "Unknown reply from server"},
        {"a token above the package's largest", "negotiate max=20 init=90312,0- negotiated=kerberos",
         [](int s) {
             take_token(s);
             // One byte more than the max=20 that the script gives the package.
             put(s, message(2, std::string(21, 't')));
         },
         7, "Unknown reply from server"},
        {"an unknown type", kTwoLegs,
         [](int s) {
             take_token(s);
             put(s, message(5, ""));
         },
         7, "Unknown reply from server"},
        {"the connection ends", kTwoLegs, [](int s) { take_token(s); }, 7, "Server does not respond"},
        {"a package the client lacks", "negotiate init=90312,0- negotiated=kerberos",
         [](int s) {
             take_token(s);
             // Overwrites the low byte of the type, turning 0 0 0 5 into 0 1 0 5: a type 1 message
             // that names ntlm. The script for this case holds negotiate alone, so the client
             // cannot switch.
             put(s, text_message("ntlm").replace(1, 1, 1, '\1'));
         },
         7, "Could not process other security package"},
        {"a failed step", "negotiate init=90312,8009030C negotiated=kerberos",
         [](int s) {
             take_token(s);
             // The token makes the client take its second step, which the script lets fail with
             // 8009030C.
             put(s, message(2, "reply"));
         },
         2, "client: The logon failed."},
        {"no mutual authentication from Kerberos", "kerberos init=90312,0- attrs=0",
         [](int s) {
             take_token(s);
             // The step itself succeeds here, but attrs=0 means that the provider granted none of
             // the requested attributes. The client must then refuse to go on, although the
             // context is complete.
             put(s, message(2, "reply"));
         },
         2, kNoMutualAuthentication},
        {"nor from negotiate settled on Kerberos", "negotiate init=90312,0- attrs=0 negotiated=Kerberos",
         [](int s) {
             take_token(s);
             // The negotiated name is spelt with a capital K, so the check for Kerberos must not
             // depend on case.
             put(s, message(2, "reply"));
         },
         2, kNoMutualAuthentication},
        {"nor from a restart with \"Kerberos\"",
         "negotiate init=90312 negotiated=kerberos;Kerberos init=90312,0- attrs=0",
         [](int s) {
             take_token(s);
             // Type 1 tells the client to start over with the named package; the length 9 includes
             // the NUL. The client answers with a new package name and token, hence the second
             // take_token.
             put(s, message(1, std::string("Kerberos\0", 9)));
             take_token(s);
             put(s, message(2, "reply"));
         },
         2, kNoMutualAuthentication},
        {"a confirmation with a reason", kTwoLegs,
         [](int s) {
             take_token(s);
             put(s, message(2, "reply"));
             nw_test::read_texts(s, 1);
             // The same type of message as a refusal during the exchange, but it comes after the
             // command was sent, so the status is 7 and not 2.
             put(s, text_message("no ipc_boot here"));
         },
         7, "no ipc_boot here"},
        {"no confirmation", kTwoLegs,
         [](int s) {
             take_token(s);
             put(s, message(2, "reply"));
             // After reading the command the script returns and ScriptedPeer closes the
             // connection. The end of the connection at this point has its own text and status 2,
             // unlike the same event during the exchange, which gives 7.
             nw_test::read_texts(s, 1);
         },
         2, "Server did not confirm proper initialization"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        script(c.script);
        // The lambda refers to c, which stays valid because the peer's destructor waits for its
        // thread at the end of each round. The greeting is read here so that the table's scripts
        // can start at the first token.
        ScriptedPeer peer([&](int s) {
            nw_test::read_texts(s, 1);
            c.daemon(s);
        });
        Login l = log_on(peer.port());
        EXPECT_EQ(l.socket, -1);
        EXPECT_EQ(l.status, c.status);
        EXPECT_EQ(l.text, c.text);
        EXPECT_EQ(outstanding(), 0);
    }
}

// The counterpart of the mutual authentication failures: the same attrs=0 must be accepted once
// the package is NTLM, whether named directly or settled on by negotiate, and again whatever the
// case of the name.
TEST_F(SspiStandin, NtlmCannotAuthenticateTheServerAndIsAccepted) {
    const char *scripts[] = {"ntlm init=90312,0 attrs=0", "negotiate init=90312,0 attrs=0 negotiated=NTLM"};
    for (const char *s : scripts) {
        SCOPED_TRACE(s);
        script(s);
        std::string answered;
        ScriptedPeer peer([&](int p) {
            nw_test::read_texts(p, 1);
            take_token(p);
            put(p, message(2, "challenge"));
            answered = take_token(p);  // the last leg's token goes to the server
            nw_test::read_texts(p, 1);
            put(p, text_message(""));
        });
        Login l = log_on(peer.port());
        EXPECT_GE(l.socket, 0) << l.text;
        SockClose(l.socket);
        EXPECT_EQ(answered.substr(answered.find(':') + 1), std::string(s, 4) == "ntlm" ? "ntlm/c2" : "negotiate/c2");
    }
}

TEST_F(SspiStandin, AnotherPackageStartsOverWithItsFirstToken) {
    std::string again;
    ScriptedPeer peer([&](int s) {
        nw_test::read_texts(s, 1);
        take_token(s);
        put(s, message(1, std::string("ntlm\0", 5)));
        again = take_token(s);
        put(s, text_message("enough"));
    });
    Login l = log_on(peer.port());
    EXPECT_EQ(l.status, 2);
    // The token is numbered c1 again, which shows that a fresh context was started and the
    // negotiate one not continued.
    EXPECT_EQ(again, "ntlm:ntlm/c1");
    EXPECT_NE(record().find("target=(none) flags=4802 input=-"), std::string::npos) << record();
    EXPECT_EQ(outstanding(), 0);
}

// A daemon that names package after package is answered three times, then given up.
TEST_F(SspiStandin, PackageRepliesAreBounded) {
    // The inner block matters: its end destroys the peer, which waits for the script's thread, so
    // tokens has its final value when it is compared below.
    int tokens = 0;
    {
        ScriptedPeer peer([&](int s) {
            nw_test::read_texts(s, 1);
            // Each token is answered by naming ntlm again, and the loop ends when take_token finds
            // the connection closed. The negotiate token and three ntlm ones are counted; the
            // fourth reply makes the client give up. The limit of 50 ends the script should the
            // client never stop.
            for (; tokens < 50 && !take_token(s).empty(); ++tokens) put(s, message(1, std::string("ntlm\0", 5)));
        });
        Login l = log_on(peer.port());
        EXPECT_EQ(l.status, 7);
        EXPECT_EQ(l.text, "Could not process other security package");
    }
    EXPECT_EQ(tokens, 4);  // the first and three more
}

TEST_F(SspiStandin, StartFailures) {
    char spare[128];
    int closed_port = 0;
    // Opens a listener just to learn a free port number and closes it at once, so that connecting
    // to that port fails.
    SockClose(SockListenUnique(0, spare, sizeof spare, &closed_port));
    Login l = log_on(closed_port);
    EXPECT_EQ(l.status, 7);
    EXPECT_EQ(l.text, "Initial communication failed");
    EXPECT_EQ(outstanding(), 0);
    // No package of the three works: missing, no credentials, a first call that completes.
    script("kerberos acquire=8009030E;ntlm init=0");
    // The port is still closed, yet the status is now 2 and not 7: a package must give a first
    // token before a failed connection can be reported.
    l = log_on(closed_port);
    EXPECT_EQ(l.status, 2);
    EXPECT_EQ(l.text, "Could not initialize SSPI");
    EXPECT_EQ(outstanding(), 0);
}

TEST_F(SspiStandin, TheDaemonIsAwaitedOnlyWithinTheBound) {
    int saved = ipc_answer_wait_seconds;
    ipc_answer_wait_seconds = 1;
    // A manual-reset event that holds the silent peer in place until the client has given up.
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    {
        ScriptedPeer peer([&](int s) {
            nw_test::read_texts(s, 1);
            take_token(s);
            // The script must stay here while the client waits. Returning would close the
            // connection, and that yields the same status and text without testing the time limit.
            WaitForSingleObject(release, 10000);  // says nothing
        });
        Login l = log_on(peer.port());
        EXPECT_EQ(l.status, 7);
        EXPECT_EQ(l.text, "Server does not respond");
        // Set before the block ends, because the peer's destructor waits for the script; otherwise
        // it would sit there until the ten-second wait ran out.
        SetEvent(release);
    }
    CloseHandle(release);
    ipc_answer_wait_seconds = saved;
}

// The steps themselves: statuses, texts, the completion call, both roles.
TEST_F(SspiStandin, StepsOfBothRoles) {
    script("kerberos init=90313,0- accept=90312,0 complete=0;ntlm init=90314 complete=80090308");
    SspiSecurity *client = nullptr;
    void *token = nullptr;
    unsigned long length = 0;
    int complete = -1;
    char text[SSPI_TEXT_SIZE];
    ASSERT_TRUE(sspi_client_init("kerberos", "host/h", &client, &token, &length, &complete, text, sizeof text));
    EXPECT_EQ(complete, 1);  // complete-needed: done after CompleteAuthToken
    // The step succeeded, yet the text is filled: a status that asks for completion leaves its
    // description behind, so a non-empty text alone does not mean failure.
    EXPECT_STREQ(text,
                 "client: The client must finish building the message, then call the CompleteAuthToken function.");
    // The token is counted bytes, so the string is built from the length and not from a
    // terminator.
    EXPECT_EQ(std::string(static_cast<char *>(token), length), "kerberos/c1");
    EXPECT_NE(record().find("complete\n"), std::string::npos);

    // The daemon's side: its first step may not finish the context, its second does.
    SspiSecurity *server = nullptr;
    char other[16];
    void *output = nullptr;
    unsigned long out_length = 0;
    int server_complete = -1;
    // The client's first token goes in as the server's input, and the package is found under
    // "KERBEROS" although the script spells it in small letters.
    ASSERT_TRUE(sspi_server_init(&server, "KERBEROS", other, sizeof other, token, length, &output, &out_length,
                                 &server_complete, text, sizeof text));
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server_complete, 0);
    EXPECT_STREQ(other, "");
    EXPECT_FALSE(sspi_impersonate(client));  // a client record cannot
    // The step is handed the buffer that sspi_server_init gave out, so output must not be freed
    // before this call.
    ASSERT_TRUE(sspi_security_step(text, server, "x", 1, output, &out_length, &server_complete, sizeof text));
    EXPECT_EQ(server_complete, 1);
    EXPECT_TRUE(sspi_impersonate(server));
    EXPECT_TRUE(sspi_revert(server));
    // The token buffers belong to the caller and are freed with mal_free, apart from the two
    // security records.
    mal_free(output);
    mal_free(token);
    sspi_free_security(&server);
    sspi_free_security(&client);
    EXPECT_EQ(client, nullptr);

    // A failed completion fails the step and gives the context back.
    ASSERT_FALSE(sspi_client_init("ntlm", nullptr, &client, &token, &length, &complete, text, sizeof text));
    EXPECT_EQ(client, nullptr);
    EXPECT_EQ(outstanding(), 0);
}

TEST_F(SspiStandin, TheDaemonNamesTheFirstLaterPackageItHas) {
    script("ntlm init=90312,0");
    SspiSecurity *server = nullptr;
    char other[16], small[4], text[SSPI_TEXT_SIZE];
    void *output = nullptr;
    unsigned long length = 0;
    int complete = 0;
    // Success with a null server and a name in other is the answer "not this package, try that
    // one". The script has no negotiate, so the server offers ntlm.
    ASSERT_TRUE(sspi_server_init(&server, "negotiate", other, sizeof other, "t", 1, &output, &length, &complete, text,
                                 sizeof text));
    EXPECT_EQ(server, nullptr);
    EXPECT_STREQ(other, "ntlm");
    // Four bytes cannot hold "ntlm" and its NUL. The name is left empty and not cut short, since a
    // shortened name would point the client to a package that does not exist.
    ASSERT_TRUE(sspi_server_init(&server, "negotiate", small, sizeof small, "t", 1, &output, &length, &complete, text,
                                 sizeof text));
    EXPECT_STREQ(small, "");  // does not fit
    EXPECT_FALSE(sspi_server_init(&server, "digest", other, sizeof other, "t", 1, &output, &length, &complete, text,
                                  sizeof text));
    EXPECT_EQ(outstanding(), 0);
}

TEST_F(SspiStandin, StatusTexts) {
    // Statuses are signed 32-bit values on Windows, where long has 32 bits, so the failure codes
    // with the top bit set need the cast to become the negative numbers the function receives.
    EXPECT_STREQ(sspi_status_text(static_cast<long>(0x80090316)), "The requested security package does not exist");
    EXPECT_STREQ(sspi_status_text(static_cast<long>(0x80090321)), "Buffer too small");
    EXPECT_STREQ(sspi_status_text(0x90315),
                 "The logon was completed, but no network authority was available. The "
                 "logon was made using locally known information");
    // An unknown status gives an empty string and not a null pointer, so callers can print the
    // result directly.
    EXPECT_STREQ(sspi_status_text(0x12345), "");
}

// Wine's own provider has negotiate and kerberos, but no credentials offline, and no ntlm.
TEST(Sspi, TheSystemsProviderWithoutCredentialsCannotStart) {
    // A null table selects the system's own provider. With the port closed, a log-on that got past
    // the start would report 7, "Initial communication failed", so status 2 pins the failure to
    // the provider.
    sspi_set_functions(nullptr);
    char spare[128];
    int closed_port = 0;
    SockClose(SockListenUnique(0, spare, sizeof spare, &closed_port));
    Login l = log_on(closed_port);
    EXPECT_EQ(l.socket, -1);
    EXPECT_EQ(l.status, 2);
    EXPECT_EQ(l.text, "Could not initialize SSPI");
}

// The daemon's SSPI side in a process of its own (sspi_daemon over the stand-in's server
// legs), reached through attach_process for a remote host of the SSPI kind.
class SspiDaemon : public SspiStandin {
protected:
    void SetUp() override {
        SspiStandin::SetUp();
        set_qve(dir_.path().c_str());
        ipc_forget_files();
        dir_.write("lib/ipc_info", "");
    }
    void TearDown() override {
        // The handle is null when no daemon was started, as on the first TearDown that the looping
        // tests call themselves. A daemon that does not exit within 20 seconds is reported and
        // then ended, so that it cannot outlive the test.
        if (process_.hProcess) {
            if (WaitForSingleObject(process_.hProcess, 20000) != WAIT_OBJECT_0) {
                ADD_FAILURE() << "the daemon hangs";
                TerminateProcess(process_.hProcess, 9);
            }
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
        ipc_forget_files();
        SspiStandin::TearDown();
    }
    // Starts the daemon and points the host's remote settings at its port.
    void start(const char *scenario) {
        std::string line = std::string("\"") + SSPI_DAEMON + "\" \"" + SSPI_STANDIN +
                           "\" \"negotiate accept=0;ntlm accept=90312,0-\" " + scenario + " \"" + dir_.file("port") +
                           "\" \"" + dir_.file("record") + "\"";
        // Scenarios within one test share the directory. A port file left by the previous daemon
        // would end the wait below at once and send the client to a dead port.
        DeleteFileA(dir_.file("port").c_str());
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(
            CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_));
        // The daemon's port file doubles as its ready signal; it is looked for every 20 ms, for up
        // to 20 seconds.
        DWORD deadline = GetTickCount() + 20000;
        while (GetFileAttributesA(dir_.file("port").c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount() < deadline)
            Sleep(20);
        std::string port = dir_.read("port");
        const char *error = nullptr;
        // The host name here must be the one that attach() puts before the "!", or the SSPI
        // settings would not apply to it.
        ASSERT_EQ(ipc_override_remote_info("127.0.0.1", port.c_str(), "/qve", "user1", nullptr, nullptr, IPC_AUTH_SSPI,
                                           &error),
                  0);
    }
    int attach() {
        IpcStreams streams{};
        int result = attach_process("127.0.0.1!drv", &streams, 1, 0, nullptr, nullptr);
        if (result == 0) {
            // Closing both streams ends the client's side of the connection. The wait below then
            // lets the daemon exit, so daemon_record() reads a finished file.
            sclose(streams.input);
            sclose(streams.output);
        }
        if (process_.hProcess) WaitForSingleObject(process_.hProcess, 20000);
        return result;
    }
    std::string daemon_record() const { return dir_.read("record"); }
    nw_test::LogFile log{"sspitest"};

private:
    zamo_test::TempDir dir_;
    PROCESS_INFORMATION process_{};
};

TEST_F(SspiDaemon, TheBootProgramStartsAfterTheLogOn) {
    for (const char *scenario : {"boot", "redirect"}) {
        SCOPED_TRACE(scenario);
        // Each scenario needs a fresh daemon, so the fixture is taken down and set up again by
        // hand. The first round undoes gtest's own SetUp, and the last setup is left for gtest's
        // TearDown.
        TearDown();
        SetUp();
        start(scenario);
        ASSERT_EQ(attach(), 0) << log.text();
        std::string seen = daemon_record();
        EXPECT_NE(seen.find(std::string("command /qve/bin/ipc_boot") + get_release() + "\n"), std::string::npos)
            << seen;
        EXPECT_NE(seen.find("impersonated yes\n"), std::string::npos) << seen;
        EXPECT_NE(seen.find("path 127.0.0.1!drv\n"), std::string::npos) << seen;
        // Compares two truth values: the record must name ntlm in the redirect scenario and must
        // not in the plain one.
        EXPECT_EQ(seen.find("package ntlm") != std::string::npos, std::string(scenario) == "redirect") << seen;
    }
}

TEST_F(SspiDaemon, FailedLogOnsAreLogged) {
    struct Case {
        const char *scenario, *logged;
    } cases[] = {
        {"refuse",
         "Error 7 (ipc_boot not found): sspilogin failed on host '127.0.0.1'. Failure executing ipc_boot "
         "binary in '/qve'."},
        {"unknown", "Error 7 (Unknown reply from server): sspilogin failed on host '127.0.0.1'."},
        {"close", "Error 7 (Server does not respond): sspilogin failed on host '127.0.0.1'."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scenario);
        TearDown();
        SetUp();
        start(c.scenario);
        // Clears any error left by the previous scenario, so that the check below proves that this
        // attach set one.
        nw_seterror(NW_OK);
        EXPECT_EQ(attach(), -1);
        // The log line carries the same status and text that a direct log-on returns, as "Error 7
        // (text)". The three expected lines differ, so a line from an earlier scenario cannot
        // satisfy a later one.
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
        EXPECT_NE(nw_geterror(), NW_OK);
        EXPECT_EQ(outstanding(), 0);
    }
}

}  // namespace
