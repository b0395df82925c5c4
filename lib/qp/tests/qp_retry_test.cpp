// The retry condition of WITH RETRY: the rows after the saved ORDER BY values, ANDed with the
// query's own WHERE list, and the flags and saved values it leaves on the query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qp/qp_oper.h"
#include "qp/qpc_tree.h"
#include "qp_dictionary_fixture.h"

namespace {

// Parses queries written WITH RETRY and compares the condition built for them, printed back as
// text, with the expected text. retry() parses a statement, collects its saved values in saved_
// and lets text() walk the condition, which passes both sides of a comparison to operand(). saved_
// must be filled before text() runs, because operand() recognises a saved value by finding its
// address there. Other tests look at the kinds of the saved values and at the flag and trace that
// saving a point leaves.
class QpRetryTest : public QpDictionaryTest {
protected:
    // The condition as text: columns by name, saved values as S1.., constants by value.
    std::string text(const QpExprNode *list) const {
        std::string out;
        // The first node's flag gives the connector for the whole list. Reading it needs a
        // non-null list, so retry() answers "none" itself when there is no condition.
        const char *connector = (list->flags & QPN_AND) ? " AND " : " OR ";
        for (const QpExprNode *n = list; n != nullptr; n = n->next) {
            if (n != list) out += connector;
            if (n->flags & QPN_LEAF) {
                const auto *e = static_cast<const QpExpr *>(n->child);
                out += operand(e->first) + " " + oper_name(e->oper) + " " + operand(e->second);
            } else {
                out += "(" + text(static_cast<const QpExprNode *>(n->child)) + ")";
            }
        }
        return out;
    }
    std::string operand(const QpOperand *op) const {
        // Saved values are matched by address before the kind is looked at; by kind alone a saved
        // number would print as a plain constant instead of S2.
        for (size_t i = 0; i < saved_.size(); ++i)
            if (saved_[i]->value == op) return "S" + std::to_string(i + 1);
        switch (op->kind) {
            case QPC_COL: {
                std::string name = op->val.col->column->name;
                // A name such as "pxcus010.name" becomes "name". Without a dot, find gives npos,
                // npos + 1 wraps to 0 and the whole name stays.
                return name.substr(name.find('.') + 1);
            }
            case QP_LONG:
                return std::to_string(op->val.lng);
            case QPC_COMBINED:
            case QPC_COMB_COL: {
                std::string out = "{";
                const QpOperandList *l = op->kind == QPC_COMBINED ? op->val.list : op->val.comb_col->children;
                for (; l != nullptr; l = l->next) out += operand(l->operand) + (l->next ? ", " : "");
                return out + "}";
            }
            default:
                return "?" + std::to_string(op->kind);
        }
    }
    // The retry condition of the parsed text, or its reports.
    std::string retry(const std::string &statement, int *flags = nullptr) {
        SqlId *id = parse(statement);
        // A refused statement leaves before saved_ and the caller's flags are touched, so a flags
        // value of -1 survives and matches no case.
        if (id == nullptr) return reports();
        saved_.clear();
        for (QpcRetryValue *v = id->top->retry.saved; v != nullptr; v = v->next) saved_.push_back(v);
        if (flags != nullptr) *flags = id->top->flags & (QQ_WITH_RETRY | QQ_REPEAT_LAST_ROW);
        return id->top->retry.conds ? text(id->top->retry.conds) : "none";
    }
    std::vector<const QpcRetryValue *> saved_;
};

// A row follows the saved one if its first item is past S1, or if the earlier items are equal and
// the next is past its own value. A descending item turns the comparison round: cusno desc gives
// cusno < S2. REPEAT LAST ROW adds equality to the last item alone, as in code >= S3; on an
// earlier item it would also let in rows that sort before the saved one.
TEST_F(QpRetryTest, RowsAfterTheSavedValuesAndTheWhereList) {
    struct Case {
        const char *statement;
        const char *condition;
        int flags;
    } cases[] = {
        {"select name from pxcus010 order by name with retry", "(name > S1)", QQ_WITH_RETRY},
        {"select name from pxcus010 order by name desc with retry repeat last row", "(name <= S1)",
         QQ_WITH_RETRY | QQ_REPEAT_LAST_ROW},
        {"select name, cusno from pxcus010 where cusno > 0 order by name, cusno desc with retry",
         "(name > S1 OR (name = S1 AND cusno < S2)) AND cusno > 0", QQ_WITH_RETRY},
        {"select name, cusno, code from pxcus010 where cusno > 0 or cusno < -5 order by name, cusno, code with "
         "retry repeat last row",
         "(name > S1 OR (name = S1 AND cusno > S2) OR ({name, cusno} = {S1, S2} AND code >= S3)) AND (cusno > 0 OR "
         "cusno < -5)",
         QQ_WITH_RETRY | QQ_REPEAT_LAST_ROW},
        {"select name from pxcus010 order by name", "none", 0},
    };
    for (const Case &c : cases) {
        int flags = -1;
        EXPECT_EQ(c.condition, retry(c.statement, &flags)) << c.statement;
        EXPECT_EQ(c.flags, flags) << c.statement;
    }
}

TEST_F(QpRetryTest, SavedValuesFollowTheItemsTypes) {
    retry("select name, cusno, amount from pxcus010 order by name, cusno, amount with retry");
    ASSERT_EQ(3u, saved_.size());
    EXPECT_EQ(QP_STRING, saved_[0]->value->kind);
    EXPECT_EQ(QP_LONG, saved_[1]->value->kind);
    EXPECT_EQ(QP_DOUBLE, saved_[2]->value->kind);
    EXPECT_STREQ("cusno", saved_[1]->item->name);
}

TEST_F(QpRetryTest, SavingAPointMarksTheHandleAndTracesEveryValue) {
    struct Case {
        const char *statement;
        const char *trace;
        int flags;
    } cases[] = {
        {"select name, cusno from pxcus010 order by name, cusno with retry",
         "SqlSaveRpoint (excl)\nSet retry value for vcol name: ''\nSet retry value for vcol cusno: ",
         SQLID_RETRY_SAVED},
        {"select name from pxcus010 order by name with retry repeat last row",
         "SqlSaveRpoint (incl)\nSet retry value for vcol name: ''\n", SQLID_RETRY_SAVED},
        {"select name from pxcus010 order by name", "", 0},
    };
    for (const Case &c : cases) {
        SqlId *id = parse(c.statement);
        ASSERT_NE(nullptr, id) << reports();
        Qpc_debug = QP_TRACE_OPERATIONS | QP_TRACE_ERRORS;
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, classic_sql_save_rpoint(id));
        std::string trace = testing::internal::GetCapturedStderr();
        Qpc_debug = 0;
        // The trace must begin with the expected text, which stops after "cusno: " and so leaves
        // the number printed there open.
        EXPECT_EQ(0, trace.find(c.trace)) << trace;
        EXPECT_EQ(c.flags, id->flags & SQLID_RETRY_SAVED) << c.statement;
    }
    int unknown = 0;
    EXPECT_EQ(-1, classic_sql_save_rpoint(reinterpret_cast<SqlId *>(&unknown)));
}

TEST_F(QpRetryTest, AGroupedQueryIsRefused) {
    // The refusal comes while parsing: only a null handle makes retry() return the reports.
    EXPECT_EQ("1:Generating RetryPoint Condition not yet implemented for GROUP BY",
              retry("select name, count(*) from pxcus010 group by name order by 1 with retry"));
}

}  // namespace
