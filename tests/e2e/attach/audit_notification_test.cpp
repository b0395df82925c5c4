// The transaction notification: a commit on an audited table writes one kqaud110 row per
// table and company the audit driver received rows for.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/tools_release.h"
#include "dbc/dbc_layers.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_table.h"
#include "qpd/qpd.h"
#include "sample_session.h"

namespace {

// The notification numbers as the audit driver answered them (a later commit answer replaces
// them in the transaction).
int32_t g_trail[2];
// Copies the numbers before forwarding, so nothing audit_write_tnr changes in the transaction
// reaches g_trail. Its result is passed back, so the caller sees the same outcome as without the
// hook.
int noting_notification(kfx_transaction *t) {
    g_trail[0] = t->notification[0];
    g_trail[1] = t->notification[1];
    return audit_write_tnr(t);
}

class AuditNotification : public zamo_test::SampleSession {
protected:
    void SetUp() override {
        SampleSession::SetUp();
        saved_ = dbc_layers;
        dbc_layers.write_transaction_notification = noting_notification;
    }
    void TearDown() override {
        // dbc_layers is global, so it must be put back for later cases; the base class still tears
        // down with the noting hook in place.
        SampleSession::TearDown();
        dbc_layers = saved_;
    }
    // An order inserted and committed in t1; the commit's result.
    int commitAnOrder(bool with_audit_table) {
        int t = kfx_start_session("t1");
        // The audit table has to exist in the database before the commit, which writes into it. It
        // is opened for company 0, the order table below for company 1.
        if (with_audit_table) {
            kfx_cursor *audit = nullptr;
            EXPECT_EQ(kfx_open(&audit, "kqaud110", 0, nullptr, 0, t), 0) << kfx_errno << log();
            kfx_internal_cursor *c = nullptr;
            EXPECT_EQ(kfx_get_internal_cursor(&c, audit, 0), 0) << kfx_errno << log();
            uint32_t argument = 0;
            EXPECT_EQ(kfx_do_exec_table(c, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno << log();
            kfx_close(audit);
        }
        _dd_table *orders = ddtable("pxord400");
        row_.assign(orders->row_size, 0);
        // The bytes 0, 0, 0, 8 are order number 8 with the high byte first; the rest of the row
        // stays zero.
        row_[ddcolumn_by_ddtable(orders, "ordno")->offset + 3] = 8;
        kfx_cursor *h = nullptr;
        EXPECT_EQ(kfx_open(&h, "pxord400", 1, reinterpret_cast<kfx_bind *>(row_.data()), 0, t), 0);
        kfx_internal_cursor *c = nullptr;
        EXPECT_EQ(kfx_get_internal_cursor(&c, h, 1), 0);
        uint32_t argument = 0;
        EXPECT_EQ(kfx_do_exec_table(c, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno << log();
        EXPECT_EQ(kfx_exec_row(h, KFX_DB_INSERT_51, 0, -1), 0) << kfx_errno << log();
        int r = kfx_exec_db(KFX_COMMIT_TRANS, t);
        t_ = t;
        return r;
    }
    // The rows of kqaud110 in company 0 with the transaction's trail number.
    int audit_rows(std::string *table_name) {
        _dd_table *table = ddtable("kqaud110");
        std::vector<unsigned char> key(table->row_size, 0);
        kfx_cursor *h = nullptr;
        if (kfx_open(&h, "kqaud110", 0, reinterpret_cast<kfx_bind *>(key.data()), 0, t_) != 0) return -1;
        int rows = 0;
        char trid[21];
        for (int n = 1; n <= 5; ++n) {
            // A found row is read into this same buffer, so it is cleared before each key is
            // built.
            std::fill(key.begin(), key.end(), 0);
            // Ten columns padded with spaces, then ten with zeros: 12 and 345 give eight spaces
            // and 120000000345. The 20 characters are copied without the terminator.
            std::snprintf(trid, sizeof trid, "%10d%010d", g_trail[0], g_trail[1]);
            std::memcpy(key.data() + ddcolumn_by_ddtable(table, "trid")->offset, trid, 20);
            key[ddcolumn_by_ddtable(table, "tsnr")->offset + 1] = static_cast<unsigned char>(n);
            if (kfx_exec_row(h, KFX_DB_EQ, 0, 0) != 0) break;
            ++rows;
            *table_name =
                std::string(reinterpret_cast<char *>(key.data()) + ddcolumn_by_ddtable(table, "tabl")->offset, 8);
        }
        kfx_close(h);
        return rows;
    }
    DbcLayers saved_{};
    std::vector<unsigned char> row_;
    int t_ = 0;
};

TEST_F(AuditNotification, ACommitWritesTheNotificationRows) {
    logOn(db("sample"));
    ASSERT_TRUE(is_GTEQ_Tolvani());
    ASSERT_EQ(commitAnOrder(true), 0) << kfx_errno << log();
    std::string table;
    EXPECT_EQ(audit_rows(&table), 1) << log();
    EXPECT_EQ(table, "pxord400");
}

TEST_F(AuditNotification, WithoutTheAuditTableTheCommitAborts) {
    // The definition is removed before log-on, and the helper is told not to create the table,
    // since opening it needs that definition.
    std::filesystem::remove(root_ + "/dd/dkqaud/dkqaud110");
    logOn(db("sample"));
    EXPECT_EQ(commitAnOrder(false), -1);
    EXPECT_EQ(kfx_errno, 254);
    EXPECT_NE(log().find("DD of kqaud110 not found;"), std::string::npos) << log();
}

TEST_F(AuditNotification, AnOlderToolsReleaseWritesNone) {
    logOn(db("sample"));
    // Set after log-on, which determines the release from the installation. The audit table is
    // still created, so the 0 rows below are not due to a missing table.
    ASSERT_EQ(set_DT_version("okq59a"), 1);
    ASSERT_FALSE(is_GTEQ_Tolvani());
    ASSERT_EQ(commitAnOrder(true), 0) << kfx_errno << log();
    std::string table;
    EXPECT_EQ(audit_rows(&table), 0);
}

}  // namespace
