// Rows of database views from a scripted driver as the evaluation walks them: a streamed
// top query, its row limit, a nested loop over two views that asks the inner one again for
// each outer row, missing dictionaries, driver errors and the restart of a subquery's views.
#include <gtest/gtest.h>

#include <cstring>

#include "qp/qp_oper.h"
#include "qp/qpc_view_eval.h"
#include "qp/qpc_view_eval_internal.h"
#include "qpc_view_fixture.h"

namespace {

Bytes answer(int code) { return Bytes().u32(7).u8(code); }

class ViewDriverRowsTest : public ViewMessageTest {
protected:
    void SetUp() override {
        ViewMessageTest::SetUp();
        build("select cusno, name from pxcus010");
        view_.view_id = 7;
        view_.send_state = DBV_FETCHING;
        inner_ = view_;
        inner_outcols_ = outcols_;
        inner_.outcols = inner_outcols_.data();
        inner_.result = set_of({outcols_[0].col->column, outcols_[1].col->column});
        images_ = set_of({outcols_[0].col->column, outcols_[1].col->column});
        inner_row_.assign(inner_.result->row_len, 0);
        inner_.row = reinterpret_cast<char *>(inner_row_.data());
    }
    std::vector<unsigned char> row_of(int32_t cusno, const char *name) const {
        std::vector<unsigned char> row(view_.result->row_len, ' ');
        for (int i = 0; i < 4; ++i)
            row[view_.result->cols[0].offset + i] = static_cast<unsigned char>(cusno >> (24 - 8 * i));
        std::memcpy(row.data() + view_.result->cols[1].offset, name, std::strlen(name));
        return row;
    }
    // An answer of code with the rows' customer numbers.
    Bytes rows(int code, std::vector<int32_t> numbers) {
        std::vector<std::vector<unsigned char>> image;
        for (int32_t n : numbers) image.push_back(row_of(n, "x"));
        return answer(code).raw(image_of(images_, image));
    }
    static int32_t cusno(const DbView &v) {
        const auto *p = reinterpret_cast<const unsigned char *>(v.row) + v.result->cols[0].offset;
        return p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
    }
    QpExprNode *db_view_leaf(DbView *v) {
        auto *op = static_cast<QpOperand *>(qpc_alloc(sizeof(QpOperand)));
        op->kind = QPC_DB_VIEW;
        op->val.ptr = v;
        auto *e = static_cast<QpExpr *>(qpc_alloc(sizeof(QpExpr)));
        e->oper = OP_DBVIEW;
        e->first = op;
        auto *n = static_cast<QpExprNode *>(qpc_alloc(sizeof(QpExprNode)));
        n->flags = QPN_LEAF | QPN_AND;
        n->child = e;
        return n;
    }
    // A streamed evaluation view over the views in order, closed by EndQ.
    EvalView *walk(std::vector<DbView *> views) {
        std::vector<QpExprNode *> nodes;
        for (DbView *v : views) nodes.push_back(db_view_leaf(v));
        auto *end_expr = static_cast<QpExpr *>(qpc_alloc(sizeof(QpExpr)));
        end_expr->oper = QP_END_Q;
        auto *end = static_cast<QpExprNode *>(qpc_alloc(sizeof(QpExprNode)));
        end->flags = QPN_LEAF | QPN_AND;
        end->child = end_expr;
        nodes.push_back(end);
        for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i]->next = nodes[i]->next_eval = nodes[i + 1];
        EvalView *eval = get_new_view(&Qpc_top->eval_views);
        eval->flags = EV_STREAMED;
        eval->conditions = nodes.front();
        return eval;
    }
    // The rows the walk yields: each view's customer number, until no more (or an error).
    std::string yield(EvalView *eval, std::vector<DbView *> views) {
        std::string out;
        for (int r; (r = get_next_from_view(eval)) != 1;) {
            if (r < 0) return out + "error " + std::to_string(kfx_errno) + " " + reports();
            for (size_t i = 0; i < views.size(); ++i)
                out += std::to_string(cusno(*views[i])) + (i + 1 < views.size() ? "," : " ");
        }
        return out;
    }

    DbView inner_{};
    RDS *images_ = nullptr;  // where the answers' images are made
    std::vector<QpcOutCol> inner_outcols_;
    std::vector<unsigned char> inner_row_;
};

}  // namespace

TEST_F(ViewDriverRowsTest, AStreamedQueryAsksForMoreWhileTheDriverHasRows) {
    EvalView *eval = walk({&view_});
    std::string got;
    ASSERT_EQ(exchange(Bytes().raw(rows(221, {1, 2}).data).raw(rows(222, {3}).data),
                       [&](DbView *) {
                           got = yield(eval, {&view_});
                           return 0;
                       }),
              0);
    EXPECT_EQ(got, "1 2 3 ");
    EXPECT_EQ(requests_.size(), 2u);
    EXPECT_EQ(eval->state, EV_EXHAUSTED);
    EXPECT_EQ(view_.result_state, DBV_READY);
    EXPECT_EQ(outcols_[0].state, QVS_VALUE);
}

TEST_F(ViewDriverRowsTest, ARowLimitEndsTheStreamAfterThatManyRows) {
    EvalView *eval = walk({&view_});
    eval->row_limit = 2;
    std::string got;
    ASSERT_EQ(exchange(rows(222, {1, 2, 3}),
                       [&](DbView *) {
                           got = yield(eval, {&view_});
                           return get_next_from_view(eval);
                       }),
              1);
    EXPECT_EQ(got, "1 2 ");
    EXPECT_EQ(eval->state, EV_EXHAUSTED);
}

TEST_F(ViewDriverRowsTest, TheInnerViewRunsAgainForEachOuterRow) {
    inner_.view_id = 8;
    EvalView *eval = walk({&view_, &inner_});
    std::string got;
    ASSERT_EQ(exchange(Bytes().raw(rows(222, {1, 2}).data).raw(rows(222, {10, 11}).data).raw(rows(222, {20}).data),
                       [&](DbView *) {
                           got = yield(eval, {&view_, &inner_});
                           return 0;
                       }),
              0);
    EXPECT_EQ(got, "1,10 1,11 2,20 ");
    EXPECT_EQ(requests_.size(), 3u);
    // An outer row without inner rows is passed over.
    eval = walk({&view_, &inner_});
    ASSERT_EQ(exchange(Bytes().raw(rows(222, {1, 2}).data).raw(rows(222, {}).data).raw(rows(222, {20}).data),
                       [&](DbView *) {
                           got = yield(eval, {&view_, &inner_});
                           return 0;
                       }),
              0);
    EXPECT_EQ(got, "2,20 ");
}

TEST_F(ViewDriverRowsTest, MissingDictionariesAreSentAndTheRequestRepeated) {
    Bytes missing = answer(220).u32(1).raw("pxcus010").u16(100);
    ASSERT_EQ(exchange(Bytes().raw(missing.data).raw(missing.data).raw(rows(222, {5}).data), get_next_from_driver), 0);
    EXPECT_EQ(cusno(view_), 5);
    ASSERT_EQ(requests_.size(), 3u);
    // The third answer in a row that names missing dictionaries fails the fetch.
    view_.result_state = DBV_READY;
    kfx_errno = 0;
    EXPECT_EQ(exchange(Bytes().raw(missing.data).raw(missing.data).raw(missing.data), get_next_from_driver), -1);
    EXPECT_EQ(kfx_errno, 513);
}

TEST_F(ViewDriverRowsTest, TheStreamTraceShowsEachRequestsViewAndAnswer) {
    Qpc_debug = QP_TRACE_STREAM_FIELDS;
    testing::internal::CaptureStderr();
    ASSERT_EQ(exchange(rows(222, {4}), get_next_from_driver), 0);
    std::string trace = testing::internal::GetCapturedStderr();
    Qpc_debug = 0;
    EXPECT_NE(trace.find("Table pxcus010 stat 2\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("After fetch(1)\n"), std::string::npos) << trace;
}

// The driver session went while the driver held the rest of the run: the rows already here
// are given, then the fetch fails instead of asking a new session, which would start again.
TEST_F(ViewDriverRowsTest, ARunWhoseDriverSessionWentFailsAfterTheRowsHere) {
    EvalView *eval = walk({&view_});
    std::string got;
    ASSERT_EQ(exchange(rows(221, {1, 2}),
                       [&](DbView *) {
                           if (get_next_from_view(eval) != 0) return -1;
                           view_.view_id = 0;  // as the session's detach leaves its views
                           view_.send_state = DBV_SENT_NOTHING;
                           got = std::to_string(cusno(view_)) + " ";
                           got += yield(eval, {&view_});
                           return 0;
                       }),
              0);
    EXPECT_EQ(got, "1 2 error 0 ") << reports();
    EXPECT_EQ(Qpc_top->error, 518);
    EXPECT_EQ(requests_.size(), 1u);
    EXPECT_EQ(view_.result_state, DBV_READY);
}

TEST_F(ViewDriverRowsTest, ADriverErrorFailsTheFetch) {
    EXPECT_EQ(exchange(answer(229).u32(313).str("time-out"), get_next_from_driver), -1);
    EXPECT_EQ(view_.result_state, DBV_SUCCESS);
    view_.result_state = DBV_READY;
    EXPECT_EQ(exchange(answer(223), get_next_from_driver), 1);
    EXPECT_EQ(view_.result_state, DBV_READY);
}

TEST_F(ViewDriverRowsTest, ASubqueryRestartTellsTheDriverToEndTheRunItHolds) {
    EvalView *eval = walk({&view_});
    eval->flags = EV_SUBQUERY;
    view_.result_state = DBV_MORE;
    re_init_subquery_views(eval);
    EXPECT_EQ(view_.result_state, DBV_READY);
    EXPECT_EQ(eval->state, EV_READY);
    ASSERT_EQ(attachment_.nbreak, 1);
    EXPECT_EQ(attachment_.break_queue[0], 7);
    // A correlated subquery over one view keeps its view as it is.
    view_.result_state = DBV_MORE;
    eval->flags |= EV_CORRELATED_SINGLE;
    re_init_subquery_views(eval);
    EXPECT_EQ(view_.result_state, DBV_MORE);
}
