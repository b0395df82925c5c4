// How the file-server client splits remote names into host, log-on name and path.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "al_1/debug_level.h"
#include "al_1/stream.h"
#include "kcrypt/kcrypt.h"
#include "nw_1/fs_server.h"
#include "nw_1/ipc.h"

namespace {

// A legacy-scrambler output (32 characters) that holds c among its first 28 characters,
// where a search for the host's '@' from the start of the name would stop.
std::string scrambled_holding(char c) {
    // The first clear character shifted by the generator becomes the second output character:
    // one of the printable first characters gives c.
    for (char first = '!'; first <= '~'; ++first) {
        char out[64];
        std::string clear = std::string(1, first) + "pw";
        if (KeloGenericEncrypt(clear.c_str(), out, sizeof out, KCRYPT_LEGACY, 0) != KCRYPT_LEGACY_LENGTH) continue;
        std::string text = out;
        size_t at = text.find(c);
        if (at != std::string::npos && at < 28) return text;
    }
    ADD_FAILURE() << "no scrambled text holds " << c;
    return std::string(KCRYPT_LEGACY_LENGTH, 'x');
}

TEST(FsName, FormsOfRemoteNames) {
    struct Case {
        const char *name, *host, *logon, *path;
    } cases[] = {
        {"machine!/usr/qve/lib/x", "machine", "", "/usr/qve/lib/x"},
        {"{cnum=5}{x}machine!${QVE}/lib/x", "machine", "", "${QVE}/lib/x"},
        {":alice:0123456789abcdef0123456789ABCDEF:/r@far!/r/lib/x", "far", "alice", "/r/lib/x"},
        {":alice:0123456789abcdef0123456789ABCDEF:/r@{n=1}far!/r/lib/x", "far", "alice", "/r/lib/x"},
        {"averyveryverylonghostnamethatgoesonandon!/p", "averyveryverylonghostnamethatgo", "", "/p"},
    };
    for (const Case &c : cases) {
        FsName n;
        ASSERT_TRUE(fs_parse_name(c.name, &n)) << c.name;
        EXPECT_STREQ(n.host, c.host) << c.name;
        EXPECT_STREQ(n.logon, c.logon) << c.name;
        EXPECT_STREQ(n.path, c.path) << c.name;
    }
}

TEST(FsName, NamesWithoutHostOrPathAreRefused) {
    for (const char *name :
         {"!/path", "host!", "no-bang", ":user:pw:qve-without-at!x", ":user",
          ":alice:shorter-than-a-cipher-text:/r@far!/x", ":alice:0123456789abcdef0123456789ABCDEF:/r@far!"}) {
        FsName n;
        errno = 0;
        EXPECT_FALSE(fs_parse_name(name, &n)) << name;
        EXPECT_EQ(errno, EINVAL) << name;
    }
}

// Enciphered passwords hold any printable character: the host starts at the '@' behind the
// password field, so neither a piece of the password nor a wrong host comes out.
TEST(FsName, EncipheredPasswordsHoldingSeparators) {
    for (char c : {'@', '!', ':'}) {
        SCOPED_TRACE(std::string(1, c));
        std::string password = scrambled_holding(c);
        FsName first, second;
        std::string a = ":alice:" + password + ":/r@hostA!/r/lib/x";
        std::string b = ":alice:" + password + ":/r@hostB!/r/lib/y";
        ASSERT_TRUE(fs_parse_name(a.c_str(), &first)) << a;
        ASSERT_TRUE(fs_parse_name(b.c_str(), &second)) << b;
        EXPECT_STREQ(first.host, "hostA");
        EXPECT_STREQ(second.host, "hostB");
        EXPECT_STREQ(first.logon, "alice");
        EXPECT_STREQ(first.path, "/r/lib/x");
        EXPECT_EQ(std::string(a, 0, first.prefix), ":alice:" + password + ":/r@hostA");
    }
}

// The start of a file server is traced with its host and log-on name, never the password.
TEST(FsName, TheServerStartTraceShowsTheHostAndNoPassword) {
    static std::string traced;
    traced.clear();
    file_set_trace_fun_hook([](const char *line) { traced += line; });
    int old = DEBUG_LEVEL;
    DEBUG_LEVEL |= FILE_TRACE_NAMES;
    IpcRemoteStartFn saved = ipc_remote_start;
    ipc_remote_start = [](const ipc_server_info *, IpcStreams *, int, const char *const *) { return -1; };
    std::string password = scrambled_holding('@');
    std::string name = ":alice:" + password + ":/r@hostA!/r/lib/x";
    FsName n;
    EXPECT_EQ(fs_host_node(name.c_str(), &n), nullptr);
    ipc_remote_start = saved;
    DEBUG_LEVEL = old;
    file_set_trace_fun_hook(nullptr);
    EXPECT_NE(traced.find("host 'hostA' user 'alice'"), std::string::npos) << traced;
    EXPECT_EQ(traced.find(password.substr(password.find('@') + 1, 4)), std::string::npos) << traced;
}

}  // namespace
