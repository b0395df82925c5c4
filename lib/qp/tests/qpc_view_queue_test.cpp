// A view's life at its driver: break and close queues of 128, resets, detaching, the input
// rows of dependent views and the company iteration over drivers.
#include <gtest/gtest.h>

#include <deque>

#include "qp/qp_oper.h"
#include "qpc_view_fixture.h"

namespace {

// Plays the client's side of database views against scripted driver replies and compares the sent
// bytes and the view's states. views() and dependent() prepare views on the fixture's attachment_,
// exchange() runs a step with its reply bytes, and what was sent is then read from frames_ and
// requests_. Breaks and closes first gather in queues on the attachment, so nbreak or nclose can
// rise before anything is sent. States carry over from one step to the next within a test, so the
// order of the steps matters.
Bytes frame(uint32_t id) { return Bytes().u8(17).u32(id).u32(3); }
// A reply that ends the run of view id: after it, a reset finds nothing to break.
Bytes last_rows(uint32_t id) { return Bytes().u32(id).u8(222).u32(0); }

}  // namespace

class ViewQueueTest : public ViewMessageTest {
protected:
    // Views of the same statement on the one attachment, numbered from 1 and fetching.
    std::deque<DbView> &views(int n) {
        build("select cusno from pxcus010");
        many_.clear();
        for (int i = 1; i <= n; ++i) {
            // Copies of the one built view share its attachment, and so its queues; only the id
            // and the send state set below make them differ.
            many_.push_back(view_);
            many_.back().view_id = i;
            many_.back().send_state = DBV_FETCHING;
        }
        return many_;
    }
    // Kept in the fixture so that the reference views() returns stays valid for the whole test.
    std::deque<DbView> many_;
};

TEST_F(ViewQueueTest, TheHundredAndTwentyEighthBreakTravelsAlone) {
    std::deque<DbView> &v = views(QPC_VIEW_QUEUE);
    Bytes expected = Bytes().u8(204).u32(QPC_VIEW_QUEUE);
    // The ids follow the count in the order in which the views were broken, here 1 to 128.
    for (int i = 1; i <= QPC_VIEW_QUEUE; ++i) expected.u32(i);
    expected.u8(206);
    ASSERT_EQ(exchange(Bytes().u32(1),
                       [&](DbView *) {
                           // One break short of a full queue, nothing is sent yet and the count
                           // stands at 127; the next break fills the queue and sends it.
                           for (int i = 0; i < QPC_VIEW_QUEUE - 1; ++i)
                               if (qpc_break_db_view(&v[i], 0) != 0) return -1;
                           EXPECT_EQ(attachment_.nbreak, QPC_VIEW_QUEUE - 1);
                           return qpc_break_db_view(&v[QPC_VIEW_QUEUE - 1], 0);
                       }),
              0);
    ASSERT_EQ(requests_.size(), 1u);
    // The frame names the first view of the queue, although the message speaks for 128 of them.
    EXPECT_EQ(frames_[0], frame(1).data);
    EXPECT_EQ(requests_[0], expected.data);
    EXPECT_EQ(attachment_.nbreak, 0);
    // Sending the queue empties it but leaves the views' own state at DBV_BREAK_QUEUED.
    EXPECT_EQ(v[5].send_state, DBV_BREAK_QUEUED);
    EXPECT_EQ(decode(requests_[0]).breaks.size(), static_cast<size_t>(QPC_VIEW_QUEUE));
}

TEST_F(ViewQueueTest, ClosesTravelAloneWhenFullOrFlushed) {
    std::deque<DbView> &v = views(QPC_VIEW_QUEUE + 2);
    ASSERT_EQ(exchange(Bytes().u32(1).u32(129),
                       [&](DbView *) {
                           // These 128 closes fill the queue and go out as the first request, so
                           // the close of view 129 starts a new queue that waits for the flush.
                           for (int i = 0; i < QPC_VIEW_QUEUE; ++i)
                               if (qpc_close_db_view(&v[i], nullptr, 0) != 0) return -1;
                           qpc_close_db_view(&v[QPC_VIEW_QUEUE], nullptr, 0);
                           // A flush sends what is queued; with nothing queued it sends nothing.
                           if (qpc_close_db_view(nullptr, &attachment_, 1) != 0) return -1;
                           // The second flush must succeed without a message; the two requests
                           // counted below prove that it sent none.
                           return qpc_close_db_view(nullptr, &attachment_, 1);
                       }),
              0);
    ASSERT_EQ(requests_.size(), 2u);
    EXPECT_EQ(requests_[0].substr(0, 5), Bytes().u8(205).u32(QPC_VIEW_QUEUE).data);
    EXPECT_EQ(frames_[1], frame(129).data);
    EXPECT_EQ(requests_[1], Bytes().u8(205).u32(1).u32(129).u8(206).data);
    EXPECT_EQ(v[0].send_state, DBV_CLOSE_QUEUED);
}

TEST_F(ViewQueueTest, ResetWithoutInputsEndsTheDriversRunButKeepsFetching) {
    DbView &v = build("select cusno from pxcus010");
    v.view_id = 7;
    v.send_state = DBV_FETCHING;
    // DBV_MORE marks a run the driver has not finished, which is why the reset has to queue a
    // break.
    v.result_state = DBV_MORE;
    ASSERT_EQ(qpc_reset_db_view(&v), 0);
    EXPECT_EQ(v.result_state, DBV_READY);
    EXPECT_EQ(v.send_state, DBV_FETCHING);
    ASSERT_EQ(exchange(last_rows(7)), 0);
    // The queued break of view 7 travels in front of the next fetch in one message, and no
    // parameters are sent again because the view stayed at DBV_FETCHING.
    EXPECT_EQ(requests_[0], Bytes().u8(204).u32(1).u32(7).u8(203).u8(206).data);

    // A view whose driver sent its last rows has no run to end.
    ASSERT_EQ(qpc_reset_db_view(&v), 0);
    EXPECT_EQ(attachment_.nbreak, 0);
}

TEST_F(ViewQueueTest, DetachedViewsCloseOnTheirOwnAttachment) {
    DbView &v = build("select cusno from pxcus010");
    DriverAttachment other{};
    other.driver = &driver_;
    // The other attachment heads the driver's list, so a detach that took the list's first entry
    // instead of the view's own would queue the close there and fail below.
    driver_.attachments = &other;
    other.next = &attachment_;
    v.view_id = 7;
    ASSERT_EQ(dbv_detach_server(&v), 0);
    EXPECT_EQ(attachment_.nclose, 1);
    EXPECT_EQ(attachment_.close_queue[0], 7);
    EXPECT_EQ(other.nclose, 0);
    // After the detach the view has no attachment, id or send state left, while its old id 7 lives
    // on in the close queue.
    EXPECT_EQ(v.attachment, nullptr);
    EXPECT_EQ(v.view_id, 0);
    EXPECT_EQ(v.send_state, DBV_SENT_NOTHING);
    // The list must not keep pointing at a local variable once the test returns.
    driver_.attachments = nullptr;
}

TEST_F(ViewQueueTest, AttachmentsAreOnePerSessionNewestFirst) {
    _kfx_session second{};
    DriverAttachment *a = get_dr_session(&driver_, &session_, &server_);
    DriverAttachment *b = get_dr_session(&driver_, &second, &server_);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    // Asking again for a known session returns its existing attachment, even though a newer one
    // now stands before it in the list.
    EXPECT_EQ(get_dr_session(&driver_, &session_, &server_), a);
    EXPECT_EQ(driver_.attachments, b);
    EXPECT_EQ(b->next, a);
    mal_free(a);
    mal_free(b);
    driver_.attachments = nullptr;
}

class ViewInputTest : public ViewMessageTest {
protected:
    // The orders' view takes each customer's number from the customers' view.
    DbView &dependent() {
        // The statement joins both tables, but the view is then cut down to the orders alone; the
        // customer number reaches it through an input row instead of a join.
        DbView &v = build("select o.ordno from pxord400 o, pxcus010 c where o.cusno = c.cusno");
        // Tables are listed last named first.
        QpcTable *customers = Qpc_top->top->tables;
        QpcTable *orders = customers->next;
        EXPECT_STREQ(orders->name, "o");
        tables_ = {orders, nullptr};
        v.tables = tables_.data();
        supplier_ = DbView{};
        supplier_tables_ = {customers, nullptr};
        supplier_.tables = supplier_tables_.data();
        QpcCol *cusno = qpc_column(customers, ddcolumn("pxcus010.cusno"));
        supplier_.result = set_of({ddcolumn("pxcus010.cusno")});
        supplier_col_ = QpcOutCol{cusno, DBV_NONE, 0, 0, 4, 0, nullptr, nullptr};
        supplier_row_.assign(supplier_.result->row_len, 0);
        supplier_.row = reinterpret_cast<char *>(supplier_row_.data());
        std::vector<RdsCol> in(2);
        make_rds_from_dd(&in[0], ddcolumn("pxord400.ordno"), 0, RDS_LNG);
        make_rds_from_dd(&in[1], ddcolumn("pxcus010.cusno"), 4, 0);
        // An input row is 8 bytes: the supplying row's number at offset 0, for which ordno only
        // lends its dictionary column, and the customer number at offset 4.
        v.input = rds_open_io_rds(8, RDS_MAX_ROW, in.data(), 2, 0, 0, nullptr);
        sets_.push_back(v.input);
        entry_ = QpcInputEntry{1, 0, &supplier_col_, cusno};
        group_ = QpcInputGroup{nullptr, &supplier_, 0, 1, 1, &entry_};
        v.input_groups = &group_;
        // A second output column returns the number of the input row, so the result set gets two
        // 4-byte columns.
        outcols_.push_back(QpcOutCol{nullptr, DBV_ROWNR, 0, 0, 4, 1, nullptr, nullptr});
        v.outcols = outcols_.data();
        v.noutcols = 2;
        RDS *result = set_of({ddcolumn("pxord400.ordno"), ddcolumn("pxord400.ordno")});
        v.result = result;
        row_.assign(result->row_len, 0);
        v.row = reinterpret_cast<char *>(row_.data());
        v.flags |= DBV_HAS_INPUT;
        return v;
    }
    // The supplier's result set holds customers 40, 41, 42; its current row is the nth.
    void supplier_at(int n) {
        rds_reset(supplier_.result, 1);
        for (int32_t c : {40, 41, 42}) {
            unsigned char r[4] = {0, 0, 0, static_cast<unsigned char>(c)};
            rds_put_seq(supplier_.result, r);
        }
        rds_start_get_seq(supplier_.result);
        // Reading n rows leaves the nth as the current one, with its bytes in supplier_row_, where
        // supplier_.row points. With n = 3 that is customer 42.
        for (int i = 0; i < n; ++i) rds_get_seq(supplier_.result, supplier_row_.data());
    }
    std::pair<int32_t, int32_t> input_row() {
        std::vector<unsigned char> r(view_.input->row_len);
        rds_start_get_seq(view_.input);
        EXPECT_EQ(rds_get_seq(view_.input, r.data()), 0);
        return {long_from_rdscol(view_.input, 0, r.data()), long_from_rdscol(view_.input, 1, r.data())};
    }

    DbView supplier_{};
    std::vector<QpcTable *> supplier_tables_;
    QpcOutCol supplier_col_{};
    std::vector<unsigned char> supplier_row_;
    QpcInputEntry entry_{};
    QpcInputGroup group_{};
};

TEST_F(ViewInputTest, InputRowsCarryTheSupplyingRowsNumberAndValues) {
    DbView &v = dependent();
    supplier_at(3);
    ASSERT_EQ(fill_in_view(&v), 0);
    // The pair is the supplier's row number and its value: third row, customer 42.
    EXPECT_EQ(input_row(), std::make_pair(3, 42));
    ASSERT_EQ(exchange(last_rows(5)), 0);
    const std::string &body = requests_[0];
    const RdsCol &c = v.input->cols[1];
    // Type, length and count come from the input set itself, so the expected bytes follow the
    // dictionary's column.
    Bytes incols = Bytes().u8(172).u16(1).u16(1).u8(c.type).u16(c.len).u16(c.count).u8(181).u16(1).u16(0).u16(1);
    EXPECT_NE(body.find(incols.data), std::string::npos);
    EXPECT_NE(body.find(Bytes().u8(1).u8(40).u8(0).str("cusno").u8(165).u16(0).data), std::string::npos);
    msqlite::ViewMessage m = decode(body);
    ASSERT_TRUE(m.inputs.has_value());
    EXPECT_EQ(m.inputs->rows, 1u);
    ASSERT_EQ(m.definition->groups.size(), 1u);
    EXPECT_EQ(m.definition->groups[0].rownr_out, 1);

    // The next outer row: one break, then the new input and a fetch.
    v.result_state = DBV_MORE;
    ASSERT_EQ(qpc_reset_db_view(&v), 0);
    // A view with inputs falls back to DBV_SENT_PARAMETERS on a reset, unlike one without, because
    // new input has to go out before it can fetch.
    EXPECT_EQ(v.send_state, DBV_SENT_PARAMETERS);
    supplier_at(1);
    ASSERT_EQ(fill_in_view(&v), 0);
    EXPECT_EQ(input_row(), std::make_pair(1, 40));
    // Still one: fill_in_view adds no second break to the one the reset queued.
    EXPECT_EQ(attachment_.nbreak, 1);
    ASSERT_EQ(exchange(last_rows(5)), 0);
    std::string head = Bytes().u8(204).u32(1).u32(5).u8(202).data;
    EXPECT_EQ(requests_[0].substr(0, head.size()), head);
    EXPECT_EQ(requests_[0].substr(requests_[0].size() - 2), Bytes().u8(203).u8(206).data);

    // An input row met while fetching: the break is queued by the input itself.
    supplier_at(2);
    ASSERT_EQ(fill_in_view(&v), 0);
    EXPECT_EQ(v.send_state, DBV_SENT_PARAMETERS);
    EXPECT_EQ(attachment_.nbreak, 1);
}

TEST_F(ViewInputTest, ValuesOfAnotherSizeAreRefused) {
    DbView &v = dependent();
    // The supplier's column now claims 2 bytes, while the input column made from the same
    // dictionary column keeps its length.
    supplier_.result->cols[0].len = 2;
    supplier_at(1);
    EXPECT_EQ(fill_in_view(&v), -1);
}

namespace {

DriverEntry first_driver, second_driver;

// Company 200 lives at the second driver and the others at the first, so 100, 200, 300 splits into
// the rounds {100, 300} and {200}.
DriverEntry *driver_of(QpcTable *, int compnr) { return compnr == 200 ? &second_driver : &first_driver; }

}  // namespace

TEST_F(ViewQueueTest, CompanyIterationServesOneDriverARound) {
    DbView &v = build("select cusno from pxcus010");
    char companies[] = "100,200,300";
    QpOperand given{QP_STRING, {}};
    given.val.str = companies;
    QpcCompnrEntry entry{};
    entry.operand = &given;
    entry.kind = 2;
    QpcCompnrSet set{};
    set.state = 2;
    set.entries = &entry;
    v.tables[0]->compnr_set = &set;
    v.flags |= DBV_COMPNR_DRIVER;
    // The view already sits at the driver of the first round, so that round can keep its
    // attachment.
    attachment_.driver = &first_driver;
    get_driver_one_table_hook = driver_of;

    ASSERT_EQ(next_compnr_for_driver(&v), 0);
    ASSERT_EQ(set.count, 2);
    EXPECT_EQ(set.numbers[0], 100);
    EXPECT_EQ(set.numbers[1], 300);
    EXPECT_EQ(v.attachment, &attachment_);
    ASSERT_EQ(exchange(last_rows(8)), 0);
    // The message lists only this round's companies, as a count and 2-byte numbers, just before
    // the fetch.
    Bytes allowed = Bytes().u8(211).u16(2).u16(100).u16(300).u8(203);
    EXPECT_NE(requests_[0].find(allowed.data), std::string::npos);
    EXPECT_EQ(*decode(requests_[0]).allowed, (std::vector<uint16_t>{100, 300}));

    // The next driver: the view leaves its attachment with a close; attaching it needs a
    // driver session, which a scripted driver cannot give.
    v.rows = 5;
    // The failure comes after the switch: the set already holds company 200 and the close of view
    // 8 is queued at the old attachment.
    EXPECT_EQ(next_compnr_for_driver(&v), -1);
    EXPECT_EQ(set.count, 1);
    EXPECT_EQ(set.numbers[0], 200);
    EXPECT_EQ(attachment_.nclose, 1);
    EXPECT_EQ(attachment_.close_queue[0], 8);
    EXPECT_EQ(v.send_state, DBV_SENT_NOTHING);
    EXPECT_TRUE(v.flags & DBV_SEND_ROWS);

    // With no driver left the call returns 1, and the set's state is back at the 2 it started
    // with.
    EXPECT_EQ(next_compnr_for_driver(&v), 1);
    EXPECT_EQ(set.state, 2);
    // The hook is global and the company set is local, so both must be unhooked before other code
    // meets them.
    get_driver_one_table_hook = nullptr;
    v.tables[0]->compnr_set = nullptr;
}
