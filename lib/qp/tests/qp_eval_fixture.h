// Hand-built operands and current rows for the evaluator: a handle whose allocation id holds
// every record, columns whose values sit in their view's current row, the reports collected.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "qp/qp_oper.h"
#include "qp/qpc_eval.h"
#include "qp/qpc_views.h"
#include "qpd/dd_records.h"
#include "rds_fixture.h"

// Builds operands by hand and runs them through the evaluator without a parser or a database. The
// builder methods take their records from make(), column() places a value directly in the current
// row of a view, and long_set() and string_set() open sets on the handle's list. value() and
// holds() then evaluate such operands and return a text or a truth code, while reports() drains
// what was reported meanwhile. Everything hangs on handle_, which SetUp installs as Qpc_top, so no
// builder may be used before SetUp or after TearDown.
class QpEvalTest : public RdsTest {
protected:
    void SetUp() override {
        RdsTest::SetUp();
        // One allocation id serves as both ids of the handle, so freeing it in TearDown releases
        // whatever was allocated under either.
        id_ = mem_alloc_id("eval test", 0);
        handle_ = SqlId{};
        handle_.mal_id = id_;
        handle_.eval_mal_id = id_;
        Qpc_top = &handle_;
    }
    void TearDown() override {
        // The sets were opened under id_ and are chained in handle_, so they are closed while that
        // memory still exists, before mem_free_id.
        rds_close_all(&handle_.rds_list);
        // Qpc_top points at a member of this fixture and must not outlive it. Qpc_debug is reset
        // too, so that a trace bit set by one test does not reach the next.
        Qpc_top = nullptr;
        Qpc_debug = 0;
        mem_free_id(id_);
        RdsTest::TearDown();
    }

    // Takes no allocation id, because the handle in Qpc_top supplies it. The builders set just the
    // fields they need and rely on the rest of the record being zero.
    template <typename T>
    T *make() {
        return qpc_new<T>();
    }
    // A condition leaf of a list whose elements are joined by connector.
    QpExprNode *leaf(int oper, QpOperand *first, QpOperand *second, int connector = QPN_AND) {
        auto *e = make<QpExpr>();
        e->oper = static_cast<int16_t>(oper);
        e->first = first;
        e->second = second;
        auto *n = make<QpExprNode>();
        // QPN_LEAF tells a reader that child is a QpExpr and not a further node. The connector
        // shares the same flag byte, so it must be a connector bit and not a count or an operator.
        n->flags = static_cast<uint8_t>(QPN_LEAF | connector);
        n->child = e;
        return n;
    }
    QpOperand *operand(int kind) {
        auto *op = make<QpOperand>();
        op->kind = static_cast<int16_t>(kind);
        return op;
    }
    QpOperand *lng(int32_t v) {
        QpOperand *op = operand(QP_LONG);
        op->val.lng = v;
        return op;
    }
    QpOperand *str(const char *s) {
        QpOperand *op = operand(QP_STRING);
        op->val.str = mal_strsave(s, MAL_ID, id_);
        return op;
    }
    QpOperand *dbl(double v, int diga = 6) {
        QpOperand *op = operand(QP_DOUBLE);
        // A double lives in a record of its own, since the operand holds just a pointer to it.
        // That record also carries diga, which value() prints in parentheses.
        op->val.dbl = make<QpDoubleRec>();
        op->val.dbl->value = v;
        op->val.dbl->diga = static_cast<uint8_t>(diga);
        op->val.dbl->rnd = 1;
        return op;
    }
    QpOperand *null_value() { return operand(QP_NULL_VALUE); }
    QpOperand *sub(int oper, QpOperand *first, QpOperand *second) {
        QpOperand *op = operand(QP_SUBEXPR);
        op->val.subexpr = make<QpcSubexprRec>();
        op->val.subexpr->oper = static_cast<int16_t>(oper);
        op->val.subexpr->first = first;
        op->val.subexpr->second = second;
        return op;
    }
    QpOperand *indexed(QpOperand *base, QpOperand *first, QpOperand *second, QpOperand *size) {
        // The base goes into first and the first index into second, as for a binary operator. The
        // second index and the size have fields of their own, which sub() leaves untouched.
        QpOperand *op = sub(OP_INDEX, base, first);
        op->val.subexpr->second_index = second;
        op->val.subexpr->size = size;
        return op;
    }
    QpOperand *combined(std::initializer_list<QpOperand *> elements) {
        QpOperand *op = operand(QPC_COMBINED);
        // tail points at the link to be filled next, first the head and then the next field of the
        // last element, so the order is kept and the first element needs no special case. An empty
        // list leaves the head as make() delivered it.
        QpOperandList **tail = &op->val.list;
        for (QpOperand *e : elements) {
            *tail = make<QpOperandList>();
            (*tail)->operand = e;
            tail = &(*tail)->next;
        }
        return op;
    }
    // A value set of the handle: integers (indexed or plain) or strings of row size len.
    QpOperand *long_set(std::initializer_list<int32_t> values, bool indexed = true, int type = RDS_LNG) {
        // The row length follows the column type: 1 for RDS_CHR, 2 for RDS_SHT and 4 for the
        // default RDS_LNG. The row buffer below has 4 bytes, enough for the widest of them.
        int len = type == RDS_CHR ? 1 : type == RDS_SHT ? 2 : 4;
        // The bit 4 is added for an indexed set alone, and the choice between rds_put_unique and
        // rds_put_seq below must agree with it.
        RDS *set = rds_open_set(len, type, 0, 1 | 2 | (indexed ? 4 : 0), id_, &handle_.rds_list);
        for (int32_t v : values) {
            unsigned char row[4] = {};
            long_to_rdscol(set, 0, row, v);
            EXPECT_EQ(0, indexed ? rds_put_unique(set, row) : rds_put_seq(set, row));
        }
        return set_operand(set);
    }
    QpOperand *string_set(int len, std::initializer_list<std::string> rows) {
        RDS *set = rds_open_set(len, RDS_STR, 0, 1 | 2, id_, &handle_.rds_list);
        // Only the data pointer is handed over, without a length, so each string must hold at
        // least len bytes. With len 4 the value "ab" has to be padded by the caller.
        for (const std::string &r : rows)
            EXPECT_EQ(0, rds_put_seq(set, reinterpret_cast<const unsigned char *>(r.data())));
        return set_operand(set);
    }
    QpOperand *set_operand(RDS *set) {
        QpOperand *op = operand(QP_SET);
        op->val.set = set;
        return op;
    }
    // A column of a table of its own whose database view's current row holds value.
    QpOperand *column(int dd_type, int size, const rds_test::Bytes &value, int dept = 1, int state = QVS_VALUE) {
        auto *dd = make<_dd_column>();
        dd->type = static_cast<uint8_t>(dd_type);
        dd->size = static_cast<uint16_t>(size);
        dd->dept = static_cast<uint8_t>(dept);
        // More than one element makes the column an array, and the flag has to go along with dept.
        if (dept > 1) dd->flags = DDC_ARRAY;
        // The counter keeps the column names of one test apart, "tab.c1", "tab.c2" and so on,
        // although each table is called "tab".
        snprintf(dd->name, sizeof dd->name, "tab.c%d", ++columns_);
        auto *table = make<QpcTable>();
        table->name = mal_strsave("tab", MAL_ID, id_);
        table->view = make<DbView>();
        auto *col = make<QpcCol>();
        col->table = table;
        col->column = dd;
        table->cols = col;
        QpcOutCol *out = make<QpcOutCol>();
        out->col = col;
        out->state = static_cast<uint8_t>(state);
        // One byte more than the value is allocated and the memcpy leaves it alone, so text() need
        // not supply a terminator.
        out->value = static_cast<char *>(qpc_alloc(static_cast<long>(value.size()) + 1));
        memcpy(out->value, value.data(), value.size());
        // The output column refers back to col, and the view is reached through the column's
        // table, so the operand's col alone leads to the value and its state.
        table->view->outcols = out;
        table->view->noutcols = 1;
        QpOperand *op = operand(QPC_COL);
        op->val.col = col;
        return op;
    }
    static rds_test::Bytes be32(int32_t v) {
        rds_test::Bytes b(4);
        rds_test::put32(b.data(), v);
        return b;
    }
    static rds_test::Bytes text(const std::string &s) { return {s.begin(), s.end()}; }

    // An operand's value as text: "L 5", "D 3.5 (6)", "'ab'", "null", "set", "error", "no row".
    std::string value(const QpOperand *op) {
        // eval_operand receives the address of r and may point it at another operand, so the
        // result is read through r and not from result. The buffer is declared here because the
        // value may lie in it until the text is built.
        QpcValueBuffer buffer;
        QpOperand result{};
        QpOperand *r = &result;
        int rc = eval_operand(&r, op, &buffer);
        if (rc < 0) return "error";
        if (rc == 1) return "no row";
        char out[128];
        switch (r->kind) {
            case QP_LONG:
                return "L " + std::to_string(r->val.lng);
            case QP_DOUBLE:
                snprintf(out, sizeof out, "D %g (%d)", r->val.dbl->value, r->val.dbl->diga);
                return out;
            case QP_STRING:
                return "'" + std::string(r->val.str) + "'";
            case QP_NULL_VALUE:
                return "null";
            case QP_SET:
                return "set";
            default:
                return "kind " + std::to_string(r->kind);
        }
    }
    // The truth code of a leaf condition.
    int holds(int oper, QpOperand *first, QpOperand *second) {
        // Builds the same kind of leaf as leaf() and returns the code of evaluate_expr unchanged,
        // so that a test can tell apart more outcomes than true and false.
        auto *e = make<QpExpr>();
        e->oper = static_cast<int16_t>(oper);
        e->first = first;
        e->second = second;
        auto *node = make<QpExprNode>();
        node->flags = QPN_LEAF | QPN_AND;
        node->child = e;
        return evaluate_expr(node);
    }
    static std::string reports() {
        std::string out;
        // Reports are joined by "|" and then cleared, so a second call gives only what came in
        // after the first.
        for (const std::string &r : rds_test::errors()) out += (out.empty() ? "" : "|") + r;
        rds_test::errors().clear();
        return out;
    }

    MalId id_ = 0;
    SqlId handle_{};
    int columns_ = 0;
};
