// How the file-server client splits remote names into host, log-on name and path.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "nw_1/fs_server.h"

namespace {

TEST(FsName, FormsOfRemoteNames) {
    struct Case {
        const char *name, *host, *logon, *path;
    } cases[] = {
        {"machine!/usr/qve/lib/x", "machine", "", "/usr/qve/lib/x"},
        {"{cnum=5}{x}machine!${QVE}/lib/x", "machine", "", "${QVE}/lib/x"},
        {":alice:$1S$ABCDEF:/r@far!/r/lib/x", "far", "alice", "/r/lib/x"},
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
    for (const char *name : {"!/path", "host!", "no-bang", ":user:pw:qve-without-at!x", ":user"}) {
        FsName n;
        errno = 0;
        EXPECT_FALSE(fs_parse_name(name, &n)) << name;
        EXPECT_EQ(errno, EINVAL) << name;
    }
}

}  // namespace
