// Table definitions that hand a table to another host: that host's own definitions are read
// through its file server, and its drivers keep the host in their names.
#include <cstdlib>
#include <string>

#include "al_1/qve_roots.h"
#include "dbc/tabledef.h"
#include "remote_fixture.h"

namespace {

using NestedTabledef = RemoteFixture;

TEST_F(NestedTabledef, AHostsDefinitionsComeThroughItsFileServer) {
    zamo_test::TempDir local;
    local.write("lib/tabledef6.2", "tfcus:*:127.0.0.1\ntfitm:*:unreadable.invalid|msqlite(local)\n");
    site.dir().write("qve/lib/tabledef6.2", "tfcus:*:msqlite(far)&msqlite(copy)\n");
    const char *saved = getenv("QVE");
    std::string saved_value = saved ? saved : "";
    setenv("QVE", local.path().c_str(), 1);
    set_qve(local.path().c_str());

    table_servers out{};
    ASSERT_EQ(client_get_tabledef("tfcus001", 1, &out), 0);
    ASSERT_EQ(out.count, 2);
    EXPECT_STREQ(out.servers[0]->driverArgs->name, "127.0.0.1!msqlite");
    EXPECT_STREQ(out.servers[0]->driverArgs->driverArgs, "far");
    EXPECT_STREQ(out.servers[1]->driverArgs->driverArgs, "copy");
    // A host whose definitions cannot be read leaves the table to the next alternative.
    table_servers other{};
    ASSERT_EQ(client_get_tabledef("tfitm001", 1, &other), 0);
    ASSERT_EQ(other.count, 1);
    EXPECT_TRUE(other.servers[0]->driverArgs->flags & SERV_UNAVAILABLE);
    EXPECT_STREQ(other.servers[0]->alternative->driverArgs->name, "msqlite");

    if (saved)
        setenv("QVE", saved_value.c_str(), 1);
    else
        unsetenv("QVE");
}

}  // namespace
