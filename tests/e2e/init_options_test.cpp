// Init: the protocol version, every check of the connection options, and the answer of a
// log-on that cannot happen.
#include "kcrypt/kcrypt.h"
#include "zamo_e2e.h"

using namespace zamo_client;

namespace {

// Sends Init with many option strings and compares the errors that come back. Most tests go
// through initError, which starts a new zamo, expects a refusal, and then requires a normal Exit,
// so a failed Init must leave the command loop running. Code 514 marks settings that are refused,
// and 522 a connection that was tried and failed. The last two tests bypass the helper and feed
// hand-built requests to runZamo, because they need malformed strings and the complete output.
ErrorAnswer initError(const std::string &options, std::int32_t version = 3, const e2e::Environment &env = {}) {
    auto zamo = e2e::startZamo({}, env);
    ReplyDecoder decoder(*zamo);
    zamo->send(initRequest(options, version));
    e2e::Reply reply = e2e::readReplyHead(decoder);
    EXPECT_EQ(reply.command, 'I');
    EXPECT_FALSE(reply.success);
    decoder.expect(';', "end of reply");
    zamo->send(exitRequest());
    EXPECT_EQ(zamo->readToEnd(), "X!;");
    EXPECT_TRUE(zamo->wait().exitedWith(0));
    return reply.error;
}

// Expected when QVE is absent and also when it is empty: "QVE=;QVE_PORT=1" counts as not set.
constexpr const char *kNoneWithoutQve =
    "None of the parameters QVE_HOSTNAME, QVE_OSUSER, QVE_OSPASSWORD, QVE_SSOCREDENTIALS, QVE_PROTOCOL and "
    "QVE_PORT may be set if the parameter QVE is not set.";
// Likewise an empty QVE_HOSTNAME counts as missing.
constexpr const char *kHostMissing =
    "If the parameter QVE is specified then also the parameter QVE_HOSTNAME must be specified.";

}  // namespace

TEST(Init, RefusesOtherProtocolVersions) {
    // The two neighbours of 3, the version initError sends by default.
    for (std::int32_t version : {2, 4}) {
        // These options lack a host name and would be refused themselves, with the same state and
        // code. The version message therefore shows that the version is checked before the
        // options.
        ErrorAnswer error = initError("QVE=/r", version);
        EXPECT_EQ(error.message, "Invalid protocol version " + std::to_string(version));
        EXPECT_EQ(error.sqlState, "08004");
        EXPECT_EQ(error.code, 514);
    }
}

// The cases also fix how options are read. Names match in any case and may have blanks around
// them, while the protocol value and the 'PGT:' prefix must match exactly: 'KeloLogin' and 'pgt:t'
// are refused. Without QVE_PROTOCOL, a user or password setting is judged by the rexec rules.
TEST(Init, RefusesEveryInvalidCombination) {
    // The state follows QVE: 08001 when it is not set, 08004 for a bad combination once it is.
    // Order matters where a case breaks two rules: "QVE=/r;QVE_PROTOCOL='re xec'" also lacks a
    // host, yet the protocol is what gets reported.
    struct Case {
        const char *options, *state, *message;
    } cases[] = {
        {"QVE_HOSTNAME=h", "08001", kNoneWithoutQve},
        {"qve_hostname=h", "08001", kNoneWithoutQve},
        {"QVE_OSUSER=u", "08001", kNoneWithoutQve},
        {"QVE_OSPASSWORD=p", "08001", kNoneWithoutQve},
        {"QVE_SSOCREDENTIALS=PGT:t", "08001", kNoneWithoutQve},
        {"QVE_PROTOCOL=rexec", "08001", kNoneWithoutQve},
        {"QVE_PORT=1", "08001", kNoneWithoutQve},
        {"QVE=;QVE_PORT=1", "08001", kNoneWithoutQve},
        {"FOO=1; QVE_HOSTNAME = h", "08001", kNoneWithoutQve},
        {"QVE=/r", "08004", kHostMissing},
        {"QVE=/r;QVE_HOSTNAME=", "08004", kHostMissing},
        {"QVE=/r;QVE_HOSTNAME=h;QVE_PROTOCOL=KeloLogin", "08004",
         "Invalid protocol 'KeloLogin' specified for parameter QVE_PROTOCOL; valid values are 'rexec', 'kelologin' and "
         "'sspi'."},
        {"QVE=/r;QVE_PROTOCOL='re xec'", "08004",
         "Invalid protocol 're xec' specified for parameter QVE_PROTOCOL; valid values are 'rexec', 'kelologin' and "
         "'sspi'."},
        {"QVE=/r;QVE_HOSTNAME=h;QVE_SSOCREDENTIALS=pgt:t;QVE_CAS=c", "08004",
         "The QVE_SSOCREDENTIALS parameter is malformed; it must start with 'PGT:'."},
        {"QVE=/r;QVE_HOSTNAME=h;QVE_PROTOCOL=rexec;QVE_SSOCREDENTIALS=PGT:t", "08004",
         "With the rexec protocol the parameter QVE_SSOCREDENTIALS may not be set."},
        {"QVE=/r;QVE_HOSTNAME=h;QVE_PORT=7150;QVE_OSUSER=u;QVE_OSPASSWORD=p", "08004",
         "The rexec protocol uses port number 512, which can not be overridden with the QVE_PORT parameter."},
        {"QVE=/r;QVE_HOSTNAME=h;QVE_OSPASSWORD=p", "08004",
         "With the rexec protocol the QVE_OSUSER and QVE_OSPASSWORD parameters must be specified."},
        {"QVE=/r;QVE_HOSTNAME=h;QVE_PROTOCOL=rexec;QVE_OSUSER=u", "08004",
         "With the rexec protocol the QVE_OSUSER and QVE_OSPASSWORD parameters must be specified."},
        {"QVE=/r;QVE_HOSTNAME=h;QVE_SSOCREDENTIALS=PGT:t;QVE_OSUSER=u;QVE_CAS=c", "08004",
         "With the QVE_SSOCREDENTIALS parameter specified, neither the QVE_OSUSER parameter nor the QVE_OSPASSWORD "
         "parameter may be set."},
        {"QVE=/r;QVE_HOSTNAME=h;QVE_PROTOCOL=kelologin;QVE_SSOCREDENTIALS=PGT:t;QVE_OSPASSWORD=p", "08004",
         "With the QVE_SSOCREDENTIALS parameter specified, neither the QVE_OSUSER parameter nor the QVE_OSPASSWORD "
         "parameter may be set."},
        {"QVE=/r;QVE_HOSTNAME=h;QVE_SSOCREDENTIALS=PGT:t", "08004",
         "With the QVE_SSOCREDENTIALS parameter specified, the QVE_CAS parameter must be specified."},
        {"QVE=/r;QVE_HOSTNAME=h;QVE_PROTOCOL=kelologin;QVE_OSUSER=u", "08004",
         "With the kelologin protocol either both the QVE_OSUSER and QVE_OSPASSWORD parameters or the "
         "QVE_SSOCREDENTIALS parameter must be specified."},
        {"QVE=/r;QVE_HOSTNAME=h;QVE_PROTOCOL=kelologin", "08004",
         "With the kelologin protocol either both the QVE_OSUSER and QVE_OSPASSWORD parameters or the "
         "QVE_SSOCREDENTIALS parameter must be specified."},
        {"QVE=/r;QVE_HOSTNAME=h;QVE_PROTOCOL=sspi;QVE_SSOCREDENTIALS=PGT:t", "08004",
         "With the sspi protocol the parameter QVE_SSOCREDENTIALS may not be set."},
        {"QVE=/r;QVE_HOSTNAME=h;QVE_PROTOCOL=sspi;QVE_OSUSER=u", "08004",
         "With the sspi protocol the QVE_OSUSER and QVE_OSPASSWORD parameters must not be specified."},
        {"QVE=/r;QVE_HOSTNAME=h;QVE_PROTOCOL=sspi;QVE_OSPASSWORD=p", "08004",
         "With the sspi protocol the QVE_OSUSER and QVE_OSPASSWORD parameters must not be specified."},
    };
    // The options are printed with a failure, since many cases share the same message.
    for (const Case &c : cases) {
        ErrorAnswer error = initError(c.options);
        EXPECT_EQ(error.message, c.message) << c.options;
        EXPECT_EQ(error.sqlState, c.state) << c.options;
        EXPECT_EQ(error.code, 514) << c.options;
    }
}

// These strings pass the combination checks, but each still ends in an error with state 08001,
// because a password is refused or nothing can be connected to.
TEST(Init, ValidOptionsReachTheLogOn) {
    // The text ends in a blank and the settings appended to it begin with one, so the expected
    // message has two blanks there.
    const std::string remote = "; could not connect to remote qve '/r' with connection parameters: ";
    char password[64];
    // The rexec case needs an enciphered password to get as far as the host lookup; a plain one is
    // refused earlier with code 514, as the last two cases show.
    ASSERT_GT(KeloGenericEncrypt("secret", password, sizeof password, KCRYPT_LOGIN, 0), 0);
    // The message repeats the settings that were given, with the password and the text after
    // 'PGT:' masked; rexec chosen by default is not listed. The quoted values of the last two
    // cases hold ';', '=' and a doubled quote and must get through option parsing, since the error
    // expected is about the password.
    struct Case {
        std::string options;
        int code;
        std::string message;
    } cases[] = {
        {"", 522,
         "Connection failure; could not connect to qve '/opt/qve' on local host (note: environment variable "
         "QVE_REM is not set)"},
        {"QVE_CAS=http://cas", 522,
         "Connection failure; could not connect to qve '/opt/qve' on local host (note: "
         "environment variable QVE_REM is not set)"},
        // The host cannot be resolved: rexec cannot reach it.
        {"QVE=/r;QVE_HOSTNAME=h.invalid;QVE_OSUSER=u;QVE_OSPASSWORD=" + std::string(password), 522,
         "Connection failure (unknown host 'h.invalid')" + remote +
             " QVE_HOSTNAME='h.invalid' QVE_OSUSER='u' QVE_OSPASSWORD='********'"},
        // Single sign-on asks the CAS server first; here nothing listens.
        {"QVE=/r;QVE_HOSTNAME=h;QVE_SSOCREDENTIALS=PGT:ticket;QVE_CAS=http://127.0.0.1:1", 522,
         "Connection failure (login failed; cURL error: 7 - Couldn't connect to server)" + remote +
             " QVE_HOSTNAME='h' QVE_SSOCREDENTIALS='PGT:********' QVE_CAS='http://127.0.0.1:1'"},
        // sspi starts through rexec in this build: the host cannot be reached either.
        {"QVE=/r;QVE_HOSTNAME=h.invalid;QVE_PROTOCOL=sspi", 522,
         "Connection failure (unknown host 'h.invalid')" + remote + " QVE_HOSTNAME='h.invalid' QVE_PROTOCOL='sspi'"},
        // Passwords that are not enciphered are refused with the remote settings.
        {"qve=/r;qve_hostname=h;qve_protocol=kelologin;qve_port=1;qve_osuser=u;qve_ospassword='a;b'", 514,
         "Invalid connection parameters specified; invalid encrypted password"},
        {"QVE='/r';QVE_HOSTNAME='h=1';QVE_OSUSER='o''k';QVE_OSPASSWORD=p;OTHER=x=y", 514,
         "Invalid connection parameters specified; invalid encrypted password"},
    };
    for (const Case &c : cases) {
        ErrorAnswer error = initError(c.options);
        EXPECT_EQ(error.message, c.message) << c.options;
        EXPECT_EQ(error.sqlState, "08001") << c.options;
        EXPECT_EQ(error.code, c.code) << c.options;
    }
}

// With no QVE option the host is taken from QVE_REM; in the cases above, where it is unset, the
// message speaks of the local host.
TEST(Init, NamesTheRemoteHostOfTheEnvironment) {
    // The file server of a host without remote settings cannot be started.
    ErrorAnswer error = initError("", 3, {{"QVE_REM", "far"}});
    // The empty part between the two semicolons belongs to the expected text.
    EXPECT_EQ(error.message,
              "Connection failure (system error); ; could not connect to remote qve on host 'far' "
              "(note: environment variable QVE_REM is set to 'far')");
}

TEST(Init, OptionStringThatDoesNotConvertIsAnsweredOnce) {
    // A lone low surrogate is not UTF-16: one error answer, and the next request still works.
    std::string request =
        RequestEncoder().command('I').integer(3).comma().rawString(std::string("\xDC\x00", 2), 1).end().data();
    // Both requests are handed over in one input, so the second is answered correctly only if the
    // first was consumed exactly to its end. There is no Exit request, and the status must still
    // be 0.
    e2e::Run run = e2e::runZamo(request + getVersionRequest());
    StringSource replies(run.output);
    ReplyDecoder decoder(replies);
    EXPECT_EQ(decoder.describeReply(), "I ? 22000 205 \"Conversion from utf16 to UXS failed\"");
    // Only the start is compared, as the version text itself does not matter here.
    EXPECT_EQ(decoder.describeReply().substr(0, 4), "V ! ");
    EXPECT_TRUE(run.status.exitedWith(0));
}

// Unlike the text above that fails to convert, which is answered and lets the loop go on, a bad
// count ends zamo with status 1.
TEST(Init, ImpossibleStringLengthIsAProtocolError) {
    for (std::int32_t count : {-1, INT32_MIN, INT32_MAX}) {
        // The request stops after the count: neither text nor end mark follows. INT32_MAX is a
        // positive count, but at two bytes a unit it would mean 4294967294 bytes, more than a
        // 32-bit signed size can hold.
        std::string request = RequestEncoder().command('I').integer(3).comma().rawString("", count).data();
        e2e::Run run = e2e::runZamo(request);
        EXPECT_TRUE(run.status.exitedWith(1)) << count;
        EXPECT_EQ(run.standardError,
                  "zamo: api exception while executing command 'I'\nError: Processing of commands failed\n");
        // The command letter is already written when the count is read, so it stands alone in the
        // output; the error goes to standard error instead of into an answer.
        EXPECT_EQ(run.output, "I");
    }
}
