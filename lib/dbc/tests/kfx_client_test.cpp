// The client's life cycle on a small installation: log-on order and its refusals, the
// resources it loads, transactions and their records, log-off.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

#include "al_1/kfx_errno.h"
#include "dbc/dbc_commu.h"
#include "dbc/kfx_client.h"
#include "dbc_fixture.h"
#include "scripted_peer.h"

namespace {

// Takes the database client from initialisation through log-on and transactions to log-off, on a
// small installation written into a temporary root. SetUp writes the defaults, the user record,
// the role and the tools release; the user record names the system user running the process,
// looked up here. Tests that need a session call start(), while those expecting a refusal first
// spoil one file and then make the two calls themselves. Results are read from the process-wide
// kfx_info and kfx_errno, so they must be looked at before the next call.
std::string processUser() {
    struct passwd *self = getpwuid(getuid());
    return self != nullptr ? self->pw_name : "";
}

class KfxClient : public DbcFixture {
protected:
    void SetUp() override {
        DbcFixture::SetUp();
        // Log-on fails without a tools release. This has to follow the base SetUp, which creates
        // the root these files go into.
        installTools();
        write("lib/defaults/all", "pacc: std\nlanguage: 2\n");
        write("lib/uxs_mbstore6.2", "ISO-8859-1\n");
        write("lib/user/u/utester", "usertype: U\nroles: r\nunixuser: " + processUser() + "\n");
        write("lib/roles/db/r/r", "r\npx:*:R\n");
        setenv("QVE_USER", "tester", 1);
    }
    // Initialisation comes before log-on. A failed assertion here leaves only this helper, not the
    // test that called it.
    void start() {
        ASSERT_EQ(kfx_init_api("kfx_client_test", 1, 0, nullptr), 0);
        ASSERT_EQ(kfx_logon("zamo"), 0);
    }
};

TEST_F(KfxClient, LogOnTwiceAndLogOffBeforeIt) {
    // Before log-on both log-off and kfx_start are refused. Afterwards kfx_start succeeds, while a
    // second log-on gives 502 and leaves the session in place for the final log-off.
    EXPECT_EQ(kfx_logoff(), -1);
    EXPECT_EQ(kfx_errno, 508);
    EXPECT_EQ(kfx_start(), -1);
    start();
    EXPECT_EQ(kfx_start(), 0);
    EXPECT_EQ(kfx_logon("zamo"), -1);
    EXPECT_EQ(kfx_errno, 502);
    EXPECT_STREQ(kfx_info.logon_name, "zamo");
    EXPECT_EQ(kfx_logoff(), 0);
}

TEST_F(KfxClient, ResourceDefaultsAndTheirCorrections) {
    start();
    EXPECT_EQ(kfx_info.resources.rds_full, 5);
    EXPECT_EQ(kfx_info.resources.use_shm_info, 1);
    EXPECT_EQ(kfx_info.max_server_schedule, 3);  // -1 gives 3
    EXPECT_EQ(kfx_info.resources.dbcinit, 0);    // -1 gives 0
    EXPECT_STREQ(kfx_info.resources.kfx_driver, "");
    EXPECT_EQ(dbc_set_resource_mutfun("no_such_resource", nullptr), -1);
    EXPECT_EQ(kfx_errno, 215);
}

TEST_F(KfxClient, ResourceFilesAndTheEnvironment) {
    // All settings are in place before start(). The file named by USR_DBC_RES wins over the
    // defaults, so rds_full ends as 9 and not 7. 260 is 256 + 4, which leaves 4 in one byte, and
    // 017 is 15.
    write("lib/defaults/db_resource", "rds_full: 7\nkfx_max_server_schedule: 260\n");
    std::string own = dir_.file("own_resources");
    dir_.write("own_resources", "rds_full: 9\n");
    setenv("USR_DBC_RES", own.c_str(), 1);
    setenv("DBCINIT", "017", 1);
    start();
    EXPECT_EQ(kfx_info.resources.rds_full, 9);
    EXPECT_EQ(kfx_info.max_server_schedule, 4);  // the low byte
    EXPECT_EQ(kfx_info.resources.dbcinit, 017);  // octal
}

TEST_F(KfxClient, MissingToolsReleaseFailsWithItsMessage) {
    // Removes the object file installTools() wrote. Initialisation still succeeds and log-on is
    // the step that fails, with its message in the log named after the program.
    std::remove((root() + "/tools/okq63b/okqiex/oiex1287").c_str());
    ASSERT_EQ(kfx_init_api("kfx_client_test", 1, 0, nullptr), 0);
    EXPECT_EQ(kfx_logon("zamo"), -1);
    EXPECT_EQ(kfx_info.logged_on, 0);
    std::string log = dir_.read("qve/log/log.kfx_client_test");
    EXPECT_NE(log.find("Could not determine development tools version"), std::string::npos) << log;
}

TEST_F(KfxClient, TransactionRecordsLiveUntilLogOff) {
    start();
    int a = kfx_start_session("alpha");
    ASSERT_EQ(a, 1);
    int32_t started = kfx_get_trans_start_time(a);
    EXPECT_GT(started, 0);
    EXPECT_EQ(kfx_set_default_query_timeout(a, 30), 0);
    int seconds = 0;
    EXPECT_EQ(kfx_get_default_query_timeout(a, &seconds), 0);
    EXPECT_EQ(seconds, 30);
    // Stopping ends the transaction but keeps its record: the start time is refused and
    // kfx_get_trans returns 1, where it gives 0 for a running one.
    EXPECT_EQ(kfx_stop_session(a), 0);
    EXPECT_EQ(kfx_get_trans_start_time(a), -1);
    kfx_transaction *record = nullptr;
    EXPECT_EQ(kfx_get_trans(a, &record), 1);
    // The same name takes the record back: its time-out starts again, its start time stays.
    EXPECT_EQ(kfx_start_session("alpha"), a);
    EXPECT_EQ(kfx_get_trans_start_time(a), started);
    EXPECT_EQ(kfx_get_default_query_timeout(a, &seconds), 0);
    EXPECT_EQ(seconds, 0);
    // A long name is cut to 15 characters and found again by its first 15.
    int b = kfx_start_session("a-very-long-transaction-name");
    ASSERT_EQ(kfx_get_trans(b, &record), 0);
    EXPECT_STREQ(record->name, "a-very-long-tra");
    char *table = nullptr, *text = nullptr;
    short compnr = 0;
    // With no error recorded the call still succeeds and gives -1 as the number. For 99, which was
    // never started, it fails.
    EXPECT_EQ(kfx_get_detail_error(&table, &compnr, &text, b), 0);
    EXPECT_EQ(compnr, -1);
    EXPECT_EQ(kfx_get_detail_error(&table, &compnr, &text, 99), -1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(kfx_get_trans_by_id(99), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(kfx_errno, 518);
    EXPECT_EQ(kfx_logoff(), 0);
    // Log-off drops the whole list, so the record pointers fetched above must not be used after
    // it.
    EXPECT_EQ(kfx_info.transactions, nullptr);
}

TEST_F(KfxClient, RolesThatDoNotLoadFailTheLogOn) {
    // The role file from SetUp is replaced by one with the permission letter Q, which the loader
    // refuses. Log-on then reports 217 and leaves logged_on at 0.
    write("lib/roles/db/r/r", "r\npx:*:Q\n");
    ASSERT_EQ(kfx_init_api("kfx_client_test", 1, 0, nullptr), 0);
    EXPECT_EQ(kfx_logon("zamo"), -1);
    EXPECT_EQ(kfx_errno, 217);
    EXPECT_EQ(kfx_info.logged_on, 0);
}

TEST_F(KfxClient, BrokenAuditColumnsFailWith251) {
    write("lib/audit_cols", "px:*:Z\n");
    ASSERT_EQ(kfx_init_api("kfx_client_test", 1, 0, nullptr), 0);
    EXPECT_EQ(kfx_logon("zamo"), -1);
    EXPECT_EQ(kfx_errno, 251);
}

TEST_F(KfxClient, ClientMessageAppendsUntilReset) {
    // Null means that no message was ever set, while after a reset the message is an empty string.
    EXPECT_EQ(get_kfx_msg(), nullptr);
    set_kfx_msg(0, "first %d;", 1);
    set_kfx_msg(0, "second");
    EXPECT_STREQ(get_kfx_msg(), "first 1;second");
    reset_kfx_msg();
    EXPECT_STREQ(get_kfx_msg(), "");
}

TEST_F(KfxClient, AMissingReferenceTextOfADriverReachesTheClientMessage) {
    start();
    // Messages append, so anything left from log-on would spoil the exact comparison at the end.
    reset_kfx_msg();
    const std::string text = "pxlin500.ordno->pxord400.ordno [17]";
    // The scripted reply carries 606, which must come back as kfx_errno, and the reference text,
    // which must reach the client message. The length in front of the text has to match it
    // exactly.
    dbc_test::ScriptedPeer peer(dbc_test::Bytes()
                                    .u32(520)
                                    .u32(606)
                                    .raw("pxlin500")
                                    .u16(0xFFFF)
                                    .u32(static_cast<uint32_t>(text.size()))
                                    .raw(text)
                                    .data);
    // Starts from an empty request, so nothing from earlier calls is left in the shared structure.
    commu = kfx_commu{};
    commu.code = EXE_UPDATE;
    commu.update_continuation = true;
    EXPECT_EQ(client_commu(peer.streams()), -1);
    EXPECT_EQ(kfx_errno, 606);
    ASSERT_NE(get_kfx_msg(), nullptr);
    EXPECT_EQ(get_kfx_msg(), text);
    EXPECT_EQ(kfx_logoff(), 0);
}

TEST_F(KfxClient, UserRecordGetters) {
    start();
    char buffer[64];
    EXPECT_STREQ(kfx_user_info_get_user_name(buffer), "tester");
    // The name is asked for with a buffer and the package combination with null, and both return
    // the text. The user type comes from the user record, while the language from the defaults
    // file is the character '2', not the number.
    EXPECT_STREQ(kfx_user_info_get_package_combination(nullptr), "std");
    EXPECT_EQ(kfx_user_info_get_user_type(), 'U');
    EXPECT_EQ(kfx_user_info_get_language(), '2');
}

}  // namespace
