// LIKE and ALIKE through the pattern language, IN over value sets (binary search and scan
// agree), EXISTS, subqueries and database views through their view rows, company-number
// conditions and HAVING lists.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qp/qpc_view_eval.h"
#include "qp_eval_fixture.h"

namespace {

// Adds a builder for condition lists to the shared evaluation fixture; the HAVING test uses it for
// outer and nested lists alike.
class QpEvalConditionsTest : public QpEvalTest {
protected:
    // A node of a HAVING list: a leaf of one condition (leaf), or a list element over child nodes.
    QpExprNode *chain(std::initializer_list<QpExprNode *> nodes) {
        // The tail pointer starts at the local head, so an empty list returns null and the first
        // node needs no separate handling.
        QpExprNode *first = nullptr, **tail = &first;
        for (QpExprNode *n : nodes) {
            *tail = n;
            // Linking goes through the node's own next field, so a node can belong to one list at
            // a time. The last node's next is left as it was and has to be null already.
            tail = &n->next;
        }
        return first;
    }
};

// Each row checks the result together with the report text, so an escape error must both return -1
// and explain itself, while a mere mismatch must stay silent.
TEST_F(QpEvalConditionsTest, LikePatternsMatchWithTheirEscapeAndReportBadPatterns) {
    struct Case {
        const char *what;
        int oper;
        const char *subject;
        const char *pattern;
        const char *escape;  // null: none given
        int expected;
        const char *report;
    } cases[] = {
        {"LIKE anchored", OP_LIKE, "abc", "^a.*$", nullptr, 0, ""},
        {"LIKE no match", OP_LIKE, "xbc", "^a.*$", nullptr, 1, ""},
        {"NOT LIKE", OP_NOT_LIKE, "xbc", "^a.*$", nullptr, 0, ""},
        {"ALIKE %", OP_ALIKE, "abcdef", "ab%", nullptr, 0, ""},
        {"ALIKE _", OP_ALIKE, "abc", "a_c", nullptr, 0, ""},
        {"ALIKE _ is one character", OP_ALIKE, "abbc", "a_c", nullptr, 1, ""},
        {"NOT ALIKE", OP_NOT_ALIKE, "abc", "x%", nullptr, 0, ""},
        {"ALIKE \\% is a percent sign", OP_ALIKE, "50%", "50\\%", nullptr, 0, ""},
        {"ALIKE \\% is no wild card", OP_ALIKE, "500", "50\\%", nullptr, 1, ""},
        {"ALIKE ESCAPE '!'", OP_ALIKE, "a_b", "a!_b", "!x", 0, ""},
        {"ALIKE ESCAPE '!' keeps \\ plain", OP_ALIKE, "a\\b", "a\\b", "!", 0, ""},
        {"ALIKE ESCAPE '!' on a plain _", OP_ALIKE, "axb", "a!_b", "!", 1, ""},
        {"ALIKE bad escape sequence", OP_ALIKE, "abc", "a!b", "!", -1, "Invalid escape sequence"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QpOperand *pattern = str(c.pattern);
        // An escape is passed by wrapping the pattern in a node of the same operator, with the
        // escape string on the right. The row with the escape "!x" still matches "a!_b" against
        // "a_b", so the first character does the escaping there.
        if (c.escape != nullptr) pattern = sub(c.oper, pattern, str(c.escape));
        EXPECT_EQ(c.expected, holds(c.oper, str(c.subject), pattern));
        // Reading the reports also empties them, which lets each row compare against its own
        // message only.
        EXPECT_EQ(c.report, reports());
    }
    EXPECT_EQ(1, holds(OP_LIKE, null_value(), str("^a$")));
    // A null pattern fails NOT LIKE too, so NOT LIKE is not simply the reverse of LIKE once a null
    // is involved.
    EXPECT_EQ(1, holds(OP_NOT_LIKE, str("a"), null_value()));
    // The pattern has no closing $, so matching the start of "abcd" is enough.
    EXPECT_EQ(0, holds(OP_LIKE, column(DD_STRING, 4, text("abcd")), str("^ab")));
    EXPECT_EQ(-1, holds(OP_LIKE, lng(1), str("^a$")));
    // The unclosed bracket makes the pattern fail to compile, which gives -1 and not a mismatch.
    EXPECT_EQ(-1, holds(OP_LIKE, str("a"), str("[a")));
    // Only the fixed part of the message is searched for, since an error number follows it and
    // other reports may precede it.
    EXPECT_NE(std::string::npos, reports().find("yy_expr_compile_low_level failed (expr_err = "));
}

// The same values are held once with an index and once without, so the scan serves as the
// reference for the binary search. The doubled 7 checks that repeated rows do not mislead the
// search.
TEST_F(QpEvalConditionsTest, SetMembershipFindsTheSameByBinarySearchAndByScan) {
    std::initializer_list<int32_t> values = {-40, 3, 7, 7, 100, 2147483647};
    QpOperand *indexed = long_set(values, true);
    QpOperand *plain = long_set(values, false);
    // The narrow sets store values in one and two bytes. One-byte rows are read as unsigned (200
    // and 255 stay positive), two-byte rows as signed (-300).
    QpOperand *bytes = long_set({1, 200, 255}, true, RDS_CHR);
    QpOperand *shorts = long_set({-300, 5}, true, RDS_SHT);
    // The probes fall below the first value, on values, in the gaps around the doubled 7 and at
    // both ends of the 32-bit range. The lowest integer is written as a subtraction because
    // 2147483648 does not fit an int before the minus sign is applied.
    for (int32_t probe : {-41, -40, 0, 3, 6, 7, 8, 100, 2147483647, -2147483647 - 1}) {
        SCOPED_TRACE(probe);
        int scanned = holds(OP_IN, lng(probe), plain);
        EXPECT_EQ(scanned, holds(OP_IN, lng(probe), indexed));
        // For a non-null probe NOT IN is the exact reverse of IN, so the scan's answer is turned
        // round to get the expected code.
        EXPECT_EQ(scanned == 0 ? 1 : 0, holds(OP_NOT_IN, lng(probe), indexed));
    }
    EXPECT_EQ(0, holds(OP_IN, lng(200), bytes));
    EXPECT_EQ(1, holds(OP_IN, lng(200 + 256), bytes));  // out of the column's range: never cut
    // Cut to one byte, -1 would become 255, which is in the set; comparing the full value keeps it
    // out.
    EXPECT_EQ(1, holds(OP_IN, lng(-1), bytes));
    EXPECT_EQ(0, holds(OP_IN, lng(-300), shorts));
    // The probe is 65236, whose low 16 bits are the same as those of -300, so a comparison after
    // cutting would wrongly find it.
    EXPECT_EQ(1, holds(OP_IN, lng(-300 + 65536), shorts));
    // The indexed set is probed once, the plain one row by row.
    auto probes = [&](QpOperand *set) {
        // Debug bit 0x40 makes the evaluator write a CmpLongSet trace to stderr for its row
        // comparisons. It is set only around this one evaluation and cleared afterwards, so later
        // conditions are not traced.
        Qpc_debug = 0x40;
        testing::internal::CaptureStderr();
        holds(OP_IN, lng(100), set);
        std::string trace = testing::internal::GetCapturedStderr();
        Qpc_debug = 0;
        size_t n = 0;
        // Searching on from one past the last hit counts each occurrence once, and the loop ends
        // when none is left.
        for (size_t at = trace.find("CmpLongSet"); at != std::string::npos; at = trace.find("CmpLongSet", at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(1u, probes(indexed));
    // The rows are -40, 3, 7, 7, 100, 2147483647: the scan meets 100 on the fifth row and stops
    // there, without looking at the sixth.
    EXPECT_EQ(5u, probes(plain));
    // The binary search leaves the set's reading position alone.
    RDS *set = indexed->val.set;
    unsigned char row[4];
    // Rewinding and reading one row puts the position at 1. The lookup of 100 in the same set must
    // leave it there, or a caller stepping through the set would lose its place.
    rds_start_get_seq(set);
    ASSERT_EQ(0, rds_get_seq(set, row));
    EXPECT_EQ(0, holds(OP_IN, lng(100), indexed));
    EXPECT_EQ(0, holds(OP_IN, lng(3), plain));
    EXPECT_EQ(1, set->position);
    // Reals are compared at their digits; a null never is in a set.
    EXPECT_EQ(0, holds(OP_IN, dbl(7.0004, 3), plain));
    EXPECT_EQ(1, holds(OP_IN, null_value(), indexed));
    // A null probe fails NOT IN as well as IN, unlike the numeric probes above, for which exactly
    // one of the two holds.
    EXPECT_EQ(1, holds(OP_NOT_IN, null_value(), indexed));
    // Strings match a row padded with blanks or ended by a NUL.
    QpOperand *strings = string_set(4, {std::string("AB  ", 4), std::string("CD\0x", 4), std::string("ABC ", 4)});
    EXPECT_EQ(0, holds(OP_IN, str("AB"), strings));
    EXPECT_EQ(0, holds(OP_IN, str("CD"), strings));
    // "A" is a mere prefix of "AB  ": what remains of the row has to be blank or cut off by a NUL,
    // and here it starts with B.
    EXPECT_EQ(1, holds(OP_IN, str("A"), strings));
    // The probe is longer than the four-byte column, so its first four characters must not be
    // taken for a match.
    EXPECT_EQ(1, holds(OP_IN, str("ABCDE"), strings));
    EXPECT_EQ(1, holds(OP_IN, str("AB"), string_set(4, {"ABC "})));
    EXPECT_EQ("", reports());
    // A plain number on the right is not a set, so the result is an error with a report, not a
    // failed search.
    EXPECT_EQ(-1, holds(OP_IN, lng(1), lng(1)));
    EXPECT_EQ("Incorrect operand2 for IN operator (34)", reports());
}

// Builds queries by hand and follows one view through its states: repeated evaluation, evaluation
// once, no row, and results that are a number, a null or a set. A database view is then stepped to
// the end of its rows.
TEST_F(QpEvalConditionsTest, SubqueriesAndDatabaseViewsAnswerThroughTheirViews) {
    // A scalar subquery whose condition list is its first condition and EndQ: a row when the
    // condition holds, a null value when not.
    auto subquery = [this](int kind, int flags, QpExprNode *condition) {
        auto *q = make<QpcQuery>();
        q->views = make<QueryViews>();
        auto *eval = make<EvalView>();
        q->views->eval = eval;
        eval->flags = flags;
        // The view starts as new; the state checks further down depend on how evaluation moves it
        // on from here.
        eval->state = EV_NEW;
        eval->result_operand = lng(7);
        QpExprNode *end = leaf(QP_END_Q, nullptr, nullptr, QPN_AND);
        // The condition is linked to EndQ through both next and next_eval, so the list order and
        // the evaluation order agree.
        if (condition != nullptr) condition->next_eval = condition->next = end;
        // Without a condition the list is EndQ alone, so the subquery yields its result operand,
        // 7, unconditionally.
        eval->conditions = condition != nullptr ? condition : end;
        QpOperand *op = operand(kind);
        op->val.query = q;
        return op;
    };
    QpOperand *each = subquery(QPC_SUBQ_VIEW, EV_SUBQUERY, nullptr);
    EXPECT_EQ("L 7", value(each));
    EXPECT_EQ("L 7", value(each));
    // Evaluated again each time: its view is ready for the next evaluation.
    EXPECT_EQ(EV_READY, each->val.query->views->eval->state);
    // The condition 1 = 2 fails before EndQ is reached, so there is no row and the value is null,
    // not an error.
    QpOperand *none = subquery(QPC_SUBQ_VIEW, EV_SUBQUERY, leaf(OP_EQ, lng(1), lng(2), QPN_AND));
    EXPECT_EQ("null", value(none));
    QpOperand *once = subquery(QPC_SUBQ_VIEW, EV_SUBQUERY | EV_ONCE, nullptr);
    EXPECT_EQ("L 7", value(once));
    EXPECT_EQ("L 7", value(once));
    // With EV_ONCE the view is still running after two reads, whereas the view without that flag
    // went back to ready.
    EXPECT_EQ(EV_RUNNING, once->val.query->views->eval->state);
    EXPECT_EQ("error", value(subquery(QPC_SUBQ_VIEW, 0, nullptr)));  // a view without a kind
    // A subquery without views of its own gives its view's result operand.
    QpOperand *plain = subquery(QPC_SUBQUERY, EV_SUBQUERY, nullptr);
    // The result operand is changed in place between checks, so one query can stand for several
    // results: 5 makes EXISTS hold, and 0 makes NOT EXISTS hold.
    plain->val.query->views->eval->result_operand->val.lng = 5;
    EXPECT_EQ(0, holds(OP_EQ, lng(5), plain));
    EXPECT_EQ(0, holds(OP_EXISTS, nullptr, plain));
    plain->val.query->views->eval->result_operand->val.lng = 0;
    EXPECT_EQ(0, holds(OP_NOT_EXISTS, nullptr, plain));
    plain->val.query->views->eval->result_operand = null_value();
    EXPECT_EQ(1, holds(OP_SUBQUERY_EXPR, plain, nullptr));
    // The result operand may itself be a set, and IN then searches it as it would a set given
    // directly.
    plain->val.query->views->eval->result_operand = long_set({4}, true);
    EXPECT_EQ(0, holds(OP_IN, lng(4), plain));
    // A DBView condition is its view's next row: here the last rows the driver sent.
    RdsCol col{RDS_LNG, RDS_VALUE, 0, 4, 0, 1};
    RDS *rows = rds_open(0, 4, 1, &col, id_, RDS_FIXED, &handle_.rds_list);
    unsigned char row[4] = {0, 0, 0, 9};
    ASSERT_EQ(rds_put_seq(rows, row), 0);
    DriverAttachment attachment{};
    auto *view = make<DbView>();
    QpcOutCol out{nullptr, DBV_NONE, RDS_LNG, 0, 4, 0, nullptr, nullptr};
    // The view keeps pointers to locals of this test, so they have to outlive the conditions
    // evaluated below.
    view->outcols = &out;
    view->noutcols = 1;
    view->result = rows;
    view->row = make<QpcValueBuffer>()->bytes;
    view->attachment = &attachment;
    // DBV_LAST marks these rows as the final batch, so running out of them ends the view instead
    // of asking for more.
    view->result_state = DBV_LAST;
    // Reading must start at the first row, so the set is rewound after the row was put in.
    rds_start_get_seq(rows);
    QpOperand *view_op = operand(QPC_DB_VIEW);
    view_op->val.ptr = view;
    EXPECT_EQ(0, holds(OP_DBVIEW, view_op, nullptr));
    // The row was copied into the view's own buffer; the bytes 0, 0, 0, 9 are a big-endian 9, so
    // the last one shows it.
    EXPECT_EQ(9, view->row[3]);
    EXPECT_EQ(QVS_VALUE, out.state);
    EXPECT_EQ(1, holds(OP_DBVIEW, view_op, nullptr));
    // The second step finds no further row, gives 1, and resets the view to ready for another
    // evaluation.
    EXPECT_EQ(DBV_READY, view->result_state);
    EXPECT_EQ(-1, holds(OP_DBVIEW, lng(1), nullptr));
    EXPECT_EQ(-1, holds(OP_SEARCH, lng(1), lng(1)));
}

// OP_COMPNR assigns: it puts the next company number into the table and holds as long as there is
// one. OP_COMPNR_CHK only tests the number that is already there.
TEST_F(QpEvalConditionsTest, CompanyConditionsStepThroughTheirSetAndCheckNumbers) {
    auto *table = make<QpcTable>();
    QpOperand *compnr = operand(QPC_COMPNR_TBL);
    compnr->val.table = table;
    auto operation = [this](QpOperand *value) {
        QpOperand *op = operand(QP_COMPNR_OPER);
        op->val.compnr = make<QpcCompnrEntry>();
        op->val.compnr->operand = value;
        return op;
    };
    QpOperand *stepping = operation(str("010,020"));
    // A list given as a string is stepped through its set, which has to be filled before the first
    // evaluation.
    ASSERT_EQ(0, make_compnr_set(&stepping->val.compnr->set, "010,020", 0));
    EXPECT_EQ(0, holds(OP_COMPNR, compnr, stepping));
    EXPECT_EQ(10, table->compnr);
    EXPECT_EQ(0, holds(OP_COMPNR, compnr, stepping));
    EXPECT_EQ(20, table->compnr);
    // Both numbers have been handed out, 10 and then 20, so the third evaluation finds the set at
    // its end and does not hold.
    EXPECT_EQ(1, holds(OP_COMPNR, compnr, stepping));
    EXPECT_EQ(0, holds(OP_COMPNR, compnr, operation(lng(300))));
    EXPECT_EQ(300, table->compnr);
    // This string operand has no set built for it, so there is nothing to step through and the
    // condition is an error. The table must keep 300, because the checks below rely on it.
    EXPECT_EQ(-1, holds(OP_COMPNR, compnr, operation(str("300"))));
    // The check holds against a number, a set and a list.
    EXPECT_EQ(0, holds(OP_COMPNR_CHK, compnr, operation(lng(300))));
    // The comparison is with the 300 left in the table by the assignment above, so reordering
    // these lines would change the outcome.
    EXPECT_EQ(1, holds(OP_COMPNR_CHK, compnr, operation(lng(301))));
    EXPECT_EQ(0, holds(OP_COMPNR_CHK, compnr, operation(long_set({100, 300}))));
    EXPECT_EQ(1, holds(OP_COMPNR_CHK, compnr, operation(long_set({100}))));
    EXPECT_EQ(0, holds(OP_COMPNR_CHK, compnr, operation(str("100,300"))));
    EXPECT_EQ(1, holds(OP_COMPNR_CHK, compnr, operation(str("100,200"))));
    EXPECT_EQ("", reports());
    EXPECT_EQ(-1, holds(OP_COMPNR_CHK, compnr, operation(str("100;300"))));
    EXPECT_EQ("Incorrect format for companynr specification: '100;300'", reports());
    // The right operand must be a company operation; a bare number gives -1.
    EXPECT_EQ(-1, holds(OP_COMPNR_CHK, compnr, lng(1)));
}

// The position of the failing division shows where evaluation stops: it may stand behind a
// deciding condition without effect, but as the first condition it makes the whole list an error.
TEST_F(QpEvalConditionsTest, HavingListsGiveTheirFirstDecidingResult) {
    // The argument is the connector flag of the leaf, QPN_AND or QPN_OR, which tells how it
    // combines with the rest of its list.
    auto yes = [this](int c) { return leaf(OP_EQ, lng(1), lng(1), c); };
    auto no = [this](int c) { return leaf(OP_EQ, lng(1), lng(2), c); };
    auto bad = [this](int c) { return leaf(OP_EQ, sub(OP_DIV, lng(1), lng(0)), lng(1), c); };
    EXPECT_EQ(0, eval_having_expr(chain({yes(QPN_AND), yes(QPN_AND)})));
    // The first condition is false, which decides an AND list, so the division by zero behind it
    // is not reached and the report stays empty.
    EXPECT_EQ(1, eval_having_expr(chain({no(QPN_AND), bad(QPN_AND)})));
    EXPECT_EQ("", reports());
    EXPECT_EQ(-1, eval_having_expr(chain({bad(QPN_AND), no(QPN_AND)})));
    EXPECT_EQ("Divide by 0 in expression", reports());
    // In an OR list a false condition passes on to the next, and the first true one decides, again
    // before the division.
    EXPECT_EQ(0, eval_having_expr(chain({no(QPN_OR), yes(QPN_OR), bad(QPN_OR)})));
    EXPECT_EQ(1, eval_having_expr(chain({no(QPN_OR), no(QPN_OR)})));
    // A nested OR list inside an AND list.
    auto *nested = make<QpExprNode>();
    // The node's own flag ties it to the outer AND list, while its children carry the OR flag. The
    // list therefore reads: true and (false or true).
    nested->flags = QPN_AND;
    nested->child = chain({no(QPN_OR), yes(QPN_OR)});
    EXPECT_EQ(0, eval_having_expr(chain({yes(QPN_AND), nested})));
}

TEST_F(QpEvalConditionsTest, AGroupValueComesFromTheCurrentGroupRow) {
    auto *query = make<QpcQuery>();
    auto *table = make<QpcTable>();
    table->query = query;
    // The type matters: for a DD_INT32 column map_qpc_to_dbv_func turns QSEL_AVG into DBV_AVG_L,
    // the function given to the third view column below.
    auto *dd = make<_dd_column>();
    dd->type = DD_INT32;
    dd->size = 4;
    auto *col = make<QpcCol>();
    col->table = table;
    col->column = dd;
    query->views = make<QueryViews>();
    EvalView *view = query->views->eval = make<EvalView>();
    std::vector<RdsCol> cols = {rds_test::col(RDS_LNG, 4, 0), rds_test::col(RDS_LNG, 4, 4),
                                rds_test::col(RDS_DBL, 8, 8)};
    // A row takes 16 bytes: two four-byte integers at 0 and 4 and a double at 8. The buffer
    // allocated for the view's row has to be the same size.
    view->result = rds_open(20, 16, 3, cols.data(), id_, RDS_FIXED, &handle_.rds_list);
    ASSERT_NE(nullptr, view->result);
    view->row = static_cast<char *>(qpc_alloc(16));
    view->cols = static_cast<QpcOutCol *>(qpc_alloc(3 * sizeof(QpcOutCol)));
    view->ncols = 3;
    // All three view columns refer to the same table column, so only the function tells the plain
    // value, the count and the average apart.
    view->cols[0] = QpcOutCol{col, DBV_NONE, RDS_LNG, QVS_VALUE, 4, 0, nullptr, nullptr};
    view->cols[1] = QpcOutCol{col, DBV_COUNT, RDS_LNG, QVS_VALUE, 4, 1, nullptr, nullptr};
    view->cols[2] = QpcOutCol{col, DBV_AVG_L, RDS_DBL, QVS_VALUE, 8, 2, nullptr, nullptr};
    auto *row = reinterpret_cast<unsigned char *>(view->row);
    rds_test::put32(row, 7);
    rds_test::put32(row + 4, 3);
    // The double goes through the library's own setter, which takes a column index counted from 0,
    // so the third column is 2.
    double_to_rdscol(view->result, 2, row, 2.5);
    auto having = [&](int func) {
        QpOperand *op = operand(QPC_HAVING);
        op->val.having = make<QpcHaving>();
        op->val.having->col = col;
        op->val.having->func = static_cast<int16_t>(func);
        return op;
    };
    EXPECT_EQ("L 7", value(having(0)));
    EXPECT_EQ("L 3", value(having(QSEL_COUNT)));
    EXPECT_EQ("D 2.5 (255)", value(having(QSEL_AVG)));
    // The null state sits on the result set's column and not in the row bytes, which still hold 3;
    // the state has to win.
    view->result->cols[1].state = RDS_NULL;
    EXPECT_EQ("null", value(having(QSEL_COUNT)));
    EXPECT_EQ("error", value(having(QSEL_MAX)));  // no such column in the group row
}

}  // namespace
