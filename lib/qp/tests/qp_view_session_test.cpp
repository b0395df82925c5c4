// A detached driver session takes its attachments with it and the views bound to them
// forget it; a view whose driver is known per row has nothing to flush before it runs.
#include "dbc/dbc_layers.h"
#include "qp/qpc_view_messages.h"
#include "qp_views_fixture.h"

namespace {

class ViewSessions : public QpViewsTest {};

TEST_F(ViewSessions, DetachingASessionDropsItsAttachments) {
    SqlId *id = build("select x.name, o.ordno from pxcus010 x, pxord400 o where x.cusno = o.cusno", 200);
    ASSERT_NE(id, nullptr) << reports();
    DbView *inner = id->db_views, *outer = inner->next_in_handle;
    // Stand-ins of two driver sessions: the attachments only compare them.
    auto *gone = reinterpret_cast<_kfx_session *>(0x1000);
    auto *kept = reinterpret_cast<_kfx_session *>(0x2000);
    auto *server = reinterpret_cast<_kfx_server *>(0x3000);
    DriverEntry *driver = outer->tables[0]->driver;
    DriverAttachment *a = get_dr_session(driver, gone, server);
    DriverAttachment *b = get_dr_session(driver, kept, server);
    ASSERT_NE(a, nullptr);
    outer->attachment = a;
    outer->view_id = 7;
    outer->send_state = DBV_FETCHING;
    inner->attachment = b;
    inner->view_id = 8;
    classic_qpc_install();
    dbc_layers.qpc_on_detach_session(gone);
    EXPECT_EQ(driver->attachments, b);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(outer->attachment, nullptr);
    EXPECT_EQ(outer->view_id, 0);
    EXPECT_EQ(outer->send_state, DBV_SENT_NOTHING);
    EXPECT_EQ(inner->attachment, b);
    EXPECT_EQ(inner->view_id, 8);
    EXPECT_EQ(tolvani_qpc_on_detach_session(kept), 0);
    EXPECT_EQ(driver->attachments, nullptr);
    EXPECT_EQ(inner->attachment, nullptr);
}

TEST_F(ViewSessions, AViewOnTheDriverKnownPerRowFlushesNothing) {
    SqlId *id = build("select ordno from pxord400 where _compnr in (100, 200)", 100);
    ASSERT_NE(id, nullptr) << reports();
    EXPECT_EQ(force_flushing(id->db_views), 0);
    EXPECT_EQ(id->db_views->attachment, nullptr);
}

}  // namespace
