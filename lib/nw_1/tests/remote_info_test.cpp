// The remote-host file, its refresh by modification time, the Init override, and remote
// names whose enciphered passwords go through the cipher library.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "al_1/qve_roots.h"
#include "al_1/stream.h"
#include "al_1/user_info.h"
#include "kcrypt/kcrypt.h"
#include "failing_allocator.h"
#include "nw_1/ipc.h"
#include "temp_dir.h"

namespace {

// The tests pass type 1 for the tagged form, whose first four characters are the tag.
std::string encipher(const char *text, int type) {
    char out[128];
    EXPECT_GT(KeloGenericEncrypt(text, out, sizeof out, type, 0), 0);
    return out;
}

// The legacy form of clear with a chosen seed, as the scrambler writes it.
std::string scramble(const std::string &clear, int seed) {
    // Backslashes fill the text up to 31 characters and the seed character makes it 32. clear must
    // not be longer than 31, or the subtraction would wrap round.
    std::string body = clear + std::string(31 - clear.size(), '\\');
    // The generator has to restart from the seed right before the loop, since the shifts depend on
    // how many were drawn since then.
    rnd_init(static_cast<unsigned>(seed));
    // Seeds 0 to 90 give '!' to '{', all of them printable.
    std::string out(1, static_cast<char>(seed + 33));
    for (char c : body) {
        int v = static_cast<unsigned char>(c) + rand_shift();
        // Sums of 127 and above wrap into the 94 characters from '!' to '~'. For example, 'p'
        // (112) with a shift of 20 gives 132 and is written as 38, '&'.
        out += static_cast<char>(v < 127 ? v : v - 94);
    }
    return out;
}

class RemoteInfo : public ::testing::Test {
protected:
    void SetUp() override {
        set_qve(dir.path().c_str());
        ipc_forget_files();
        // user_info belongs to the process. Entries without a user name of their own take this
        // one, so it is fixed for the test and put back afterwards.
        saved_user = user_info.user_name;
        strcpy(user_info.user_name, "me");
    }
    void TearDown() override {
        ipc_forget_files();
        strcpy(user_info.user_name, saved_user.c_str());
    }
    void hosts(const std::string &text, const std::string &file = "lib/user/rme") { dir.write(file, text); }
    zamo_test::TempDir dir;
    std::string saved_user;
};

TEST_F(RemoteInfo, LineFormsByFieldCount) {
    // Quotes group fields in this file, so the legacy text is one without quotes.
    std::string legacy;
    // Tries the seeds in turn until the text holds no quote.
    for (int seed = 0; seed <= 90 && (legacy.empty() || legacy.find_first_of("'\"") != std::string::npos); ++seed)
        legacy = scramble("legacypw", seed);
    std::string tagged = encipher("taggedpw", 1);
    hosts(
        "# remote hosts\n"
        "alpha /qve/a " +
        legacy +
        "\n"
        "BETA KELO:7150!/qve/b " +
        tagged +
        "\n"
        "gamma SSPI!/qve/g\n"
        "delta /qve/d DOM " +
        legacy +
        "\n"
        "eps /qve/e DOM\\\\other " +
        legacy +
        "\n"
        "zeta /qve/z other " +
        legacy +
        " yes NO\n"
        "self /qve/s me " +
        legacy +
        " yes yes\n"
        "quoted \"/qve/with blank\" " +
        legacy +
        "\n"
        "bad5 /qve a b c\n"
        "bad5 /qve/fallback " +
        legacy +
        "\n"
        "rexec2 /qve/r\n"
        "broken /qve/x notenciphered\n");
    ipc_remote_host r;
    // Host names match without regard to case: the file has alpha here and BETA below.
    ASSERT_EQ(ipc_remote_info(&r, "ALPHA"), 0);
    EXPECT_STREQ(r.root, "/qve/a");
    EXPECT_STREQ(r.password, "legacypw");
    EXPECT_STREQ(r.os_user, "me");
    EXPECT_EQ(r.auth_kind, IPC_AUTH_REXEC);
    // The field "KELO:7150!/qve/b" splits into the kind of log-on, the port and the root.
    ASSERT_EQ(ipc_remote_info(&r, "beta"), 0);
    EXPECT_EQ(r.auth_kind, IPC_AUTH_KELO);
    EXPECT_STREQ(r.port, "7150");
    EXPECT_STREQ(r.root, "/qve/b");
    EXPECT_STREQ(r.password, "taggedpw");
    ASSERT_EQ(ipc_remote_info(&r, "gamma"), 0);
    EXPECT_EQ(r.auth_kind, IPC_AUTH_SSPI);
    EXPECT_STREQ(r.password, "");
    ASSERT_EQ(ipc_remote_info(&r, "delta"), 0);
    // With four fields, a third one without a backslash is a domain, and the current user is added
    // to it. One that holds a backslash, as for eps, is kept as it stands.
    EXPECT_STREQ(r.domain_user, "DOM\\me");
    ASSERT_EQ(ipc_remote_info(&r, "eps"), 0);
    EXPECT_STREQ(r.domain_user, "DOM\\\\other");
    ASSERT_EQ(ipc_remote_info(&r, "zeta"), 0);
    // With six fields the third one is the user, and the last two are the switches.
    EXPECT_STREQ(r.os_user, "other");
    EXPECT_EQ(r.boot_switch1, 1);
    EXPECT_EQ(r.boot_switch2, 0);
    ASSERT_EQ(ipc_remote_info(&r, "self"), 0);
    EXPECT_EQ(r.boot_switch1, 0);  // the switches count only for another user
    ASSERT_EQ(ipc_remote_info(&r, "quoted"), 0);
    EXPECT_STREQ(r.root, "/qve/with blank");
    // The first bad5 line has five fields, which is no valid form, so the next line of that name
    // answers.
    ASSERT_EQ(ipc_remote_info(&r, "bad5"), 0);
    EXPECT_STREQ(r.root, "/qve/fallback");
    EXPECT_EQ(ipc_remote_info(&r, "rexec2"), -1);  // two fields only with SSPI
    // A password that cannot be deciphered does not make the entry fail; it comes back empty.
    ASSERT_EQ(ipc_remote_info(&r, "broken"), 0);
    EXPECT_STREQ(r.password, "");
    EXPECT_EQ(ipc_remote_info(&r, "absent"), -1);
}

std::vector<std::string> gSecrets;
bool gSecretFreed = false;
// Any eight characters of a secret in a freed block count as a copy left behind.
void lookForSecrets(const void *block, std::size_t size) {
    // The block is searched with its size and not as a C string, because a secret may lie behind a
    // zero byte.
    std::string_view bytes(static_cast<const char *>(block), size);
    for (const std::string &secret : gSecrets)
        for (std::size_t at = 0; at + 8 <= secret.size(); ++at)
            if (bytes.find(secret.substr(at, 8)) != std::string_view::npos) gSecretFreed = true;
}

TEST_F(RemoteInfo, NoCopyOfAPasswordIsLeftInFreedMemory) {
    std::string tagged = encipher("taggedpassword", 1), legacy;
    for (int seed = 0; seed <= 90 && (legacy.empty() || legacy.find_first_of("'\"") != std::string::npos); ++seed)
        legacy = scramble("legacypassword", seed);
    // Far more lines than one read takes, so that the text grows while it is read.
    std::string text;
    // host7 stands near the start and legacy on the last line, so both the early and the late part
    // of the grown text are used.
    for (int i = 0; text.size() < 20000; ++i)
        text += "host" + std::to_string(i) + " KELO:7150!/qve/h" + std::to_string(i) + " " + tagged + "\n";
    text += "legacy /qve/l DOM " + legacy + "\n";
    hosts(text);
    gSecrets = {tagged, legacy, "taggedpassword", "legacypassword"};
    gSecretFreed = false;
    ipc_remote_host r;
    // Observation starts only now, since building the file's text in this test frees blocks that
    // hold the same secrets. It ends before the checks.
    zamo_test::ObserveFreedBlocks(lookForSecrets);
    int found = ipc_remote_info(&r, "host7"), other = ipc_remote_info(&r, "legacy");
    zamo_test::ObserveFreedBlocks(nullptr);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(other, 0);
    EXPECT_STREQ(r.password, "legacypassword");
    EXPECT_FALSE(gSecretFreed);
    memset(&r, 0, sizeof r);
}

TEST_F(RemoteInfo, NestedFileWinsAndChangesAreReread) {
    hosts("h /flat x\n");
    hosts("h /nested x\n", "lib/user/r/rme");
    ipc_remote_host r;
    // Both files list h, and the one in lib/user/r answers.
    ASSERT_EQ(ipc_remote_info(&r, "h"), 0);
    EXPECT_STREQ(r.root, "/nested");
    hosts("h /changed-and-longer x\n", "lib/user/r/rme");
    struct utimbuf later {
        1000000000, 1000000000
    };
    // The rewrite may fall into the same second as the first one, so the time is set explicitly.
    // The value lies in 2001, before the real time: the reread cannot depend on the file being
    // newer.
    utime(dir.file("lib/user/r/rme").c_str(), &later);
    ASSERT_EQ(ipc_remote_info(&r, "h"), 0);
    EXPECT_STREQ(r.root, "/changed-and-longer");
}

TEST_F(RemoteInfo, MissingEmptyOrSpecialFilesFail) {
    ipc_remote_host r;
    EXPECT_EQ(ipc_remote_info(&r, "h"), -1);
    hosts("");
    EXPECT_EQ(ipc_remote_info(&r, "h"), -1);
    // The nested name is looked at before the flat one, so the FIFO is what the lookup meets.
    // mkfifo does not create the directory.
    ASSERT_EQ(mkdir(dir.file("lib/user/r").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(dir.file("lib/user/r/rme").c_str(), 0600), 0);
    EXPECT_EQ(ipc_remote_info(&r, "h"), -1);  // never blocks on a FIFO
}

TEST_F(RemoteInfo, OverrideChecksItsFieldsThenAnswersForEveryHost) {
    const char *error = nullptr;
    std::string pw = encipher("secret", 1);
    // The override takes the password without its four-character tag.
    std::string untagged = pw.substr(4);
    // Each of these calls has a single bad field, so the message shows which check refused it. The
    // lengths are too long for their fields: 128 for the host, 10 for the port, 256 for the root
    // and 257 for the user.
    EXPECT_EQ(
        ipc_override_remote_info(std::string(128, 'h').c_str(), nullptr, "/q", nullptr, nullptr, nullptr, 0, &error),
        -1);
    EXPECT_STREQ(error, "invalid hostname");
    EXPECT_EQ(ipc_override_remote_info("h", "1234567890", "/q", nullptr, nullptr, nullptr, 0, &error), -1);
    EXPECT_STREQ(error, "invalid port number");
    EXPECT_EQ(
        ipc_override_remote_info("h", nullptr, std::string(256, 'q').c_str(), nullptr, nullptr, nullptr, 0, &error),
        -1);
    EXPECT_STREQ(error, "invalid qve");
    EXPECT_EQ(ipc_override_remote_info("h", nullptr, "/q", std::string(257, 'u').c_str(), nullptr, nullptr, 0, &error),
              -1);
    EXPECT_STREQ(error, "invalid os user name");
    EXPECT_EQ(ipc_override_remote_info("h", nullptr, "/q", nullptr, "XYZ", nullptr, 0, &error), -1);
    EXPECT_STREQ(error, "invalid encrypted password");
    ASSERT_EQ(
        ipc_override_remote_info("host1", "7150", "/qve", "osu", untagged.c_str(), nullptr, IPC_AUTH_KELO, &error), 0);
    ipc_remote_host r;
    // The name asked for plays no part once an override is set: the entry comes back with host1.
    ASSERT_EQ(ipc_remote_info(&r, "anything"), 0);
    EXPECT_STREQ(r.host, "host1");
    EXPECT_STREQ(r.port, "7150");
    EXPECT_STREQ(r.password, "secret");
    EXPECT_STREQ(r.os_user, "osu");
    EXPECT_EQ(r.auth_kind, IPC_AUTH_KELO);
    // A channel's control code 256 answers a host's root.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    // One end of the pair serves both directions of the channel, which gives it an open descriptor
    // without any server.
    ipc_connect *c = creat_fd_connect(IPC_CLIENT | IPC_SOCKET, pair[0], pair[0], 0);
    // The buffer goes in with the host's name and comes back with its root, so it has to have room
    // for the longer of the two.
    char root[256] = "anyhost";
    EXPECT_EQ(ipc_control(c->input, IPC_CTL_REMOTE_ROOT, root), 0);
    EXPECT_STREQ(root, "/qve");
    // Taken out before the first close, so that c is not read after one of its streams is gone.
    Stream *in = c->input;
    sclose(c->output);
    sclose(in);
    // The channel was given only pair[0]; this end still belongs to the test.
    close(pair[1]);
}

TEST_F(RemoteInfo, ColonFormNameWithColonsInThePassword) {
    // A legacy text whose characters include ':'; the password field runs to the first ':'
    // at least 32 characters after its start.
    std::string pw;
    // Runs until a seed gives a text with a ':' in it, which a split at the first colon would cut
    // in two.
    for (int seed = 0; seed <= 90 && pw.find(':') == std::string::npos; ++seed) pw = scramble("pw-secret", seed);
    ASSERT_NE(pw.find(':'), std::string::npos);
    std::string name = ":osuser:" + pw + ":/remote/qve@farhost!drv";
    ipc_server_info info;
    ASSERT_EQ(get_server_info(name.c_str(), &info, 1), 0);
    EXPECT_EQ(info.flags, 0x220);
    EXPECT_STREQ(info.user, "osuser");
    EXPECT_STREQ(info.password, "pw-secret");
    EXPECT_STREQ(info.root, "/remote/qve");
    EXPECT_STREQ(info.host, "farhost");
    EXPECT_STREQ(info.name, "drv");
    // "short" has fewer than 32 characters, so no password field can be made out and the name is
    // refused.
    EXPECT_EQ(get_server_info(":u:short:/q@h!s", &info, 1), -1);
    int flags = 0;
    IpcStreams streams{};
    EXPECT_EQ(attach_process("farhost!drv", &streams, 1, 0, nullptr, &flags), -1);
    // No host file exists for farhost, so the attach fails, but the flags are reported all the
    // same: the 0x220 of a remote name and the bit 0x1.
    EXPECT_EQ(flags, 0x221);
}

}  // namespace
