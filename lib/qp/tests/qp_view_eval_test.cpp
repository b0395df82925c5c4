// The walk of evaluation views: nested bindings with backtracking, OR alternatives, EndQ, the
// stack's growth, streamed and buffered kinds, client grouping with averages and HAVING, the
// values of scalar and IN subqueries, restarts and row limits. Company-number conditions give
// the bindings here: each steps its table through a set of numbers, as a view steps rows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qp/qpc_view_eval.h"
#include "qp/qpc_view_eval_internal.h"
#include "qp_eval_fixture.h"

namespace {

class ViewEvalTest : public QpEvalTest {
protected:
    QpExprNode *holds_leaf(bool holds, int connector = QPN_AND) {
        return leaf(OP_EQ, lng(1), lng(holds ? 1 : 2), connector);
    }
    // A condition that steps table through the numbers, one binding each.
    QpExprNode *companies(QpcTable *table, const std::vector<int32_t> &numbers) {
        auto *entry = make<QpcCompnrEntry>();
        entry->set = long_set(numbers, false)->val.set;
        rds_start_get_seq(entry->set);
        QpOperand *t = operand(QPC_COMPNR_TBL);
        t->val.table = table;
        QpOperand *e = operand(QP_COMPNR_OPER);
        e->val.compnr = entry;
        return leaf(OP_COMPNR, t, e);
    }
    // The elements in list order and evaluation order, closed by EndQ.
    QpExprNode *chain(std::vector<QpExprNode *> nodes) {
        nodes.push_back(leaf(QP_END_Q, nullptr, nullptr));
        for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i]->next = nodes[i]->next_eval = nodes[i + 1];
        return nodes.front();
    }
    EvalView *view(int flags, QpExprNode *conditions) {
        EvalView *v = get_new_view(&handle_.eval_views);
        v->flags = flags;
        v->conditions = conditions;
        return v;
    }
    // A result set over cols of 4-byte integers, as the client sorts (order: column numbers
    // from 1, negative descending, ended by 0) and groups (funcs: an aggregate per column,
    // 0 for a group column).
    void result_set(EvalView *v, std::vector<QpcOutCol> cols, std::vector<int16_t> funcs,
                    std::vector<int16_t> order = {}) {
        auto *kept = new (make_bytes(cols.size() * sizeof(QpcOutCol))) QpcOutCol[cols.size()];
        std::vector<RdsCol> rc;
        uint16_t offset = 0;
        for (size_t i = 0; i < cols.size(); ++i) {
            kept[i] = cols[i];
            kept[i].rds_index = static_cast<int16_t>(i);
            rc.push_back(RdsCol{RDS_LNG, RDS_VALUE, 0, 4, offset, 1});
            offset += 4;
        }
        v->cols = kept;
        v->ncols = static_cast<int16_t>(cols.size());
        v->result = rds_open(0, offset, static_cast<int>(rc.size()), rc.data(), id_,
                             RDS_FIXED | RDS_INDEXED | RDS_STATUS, &handle_.rds_list);
        v->row = make<QpcValueBuffer>()->bytes;
        if (!order.empty()) {
            order.push_back(0);
            v->result->order = static_cast<int16_t *>(make_bytes(order.size() * 2));
            std::copy(order.begin(), order.end(), v->result->order);
            v->flags |= EV_CLIENT_SORTS;
        }
        if (funcs.empty()) return;
        auto *grouping = make<RdsGroupSpec>();
        grouping->aggr = static_cast<RdsAggr *>(make_bytes(funcs.size() * sizeof(RdsAggr)));
        std::vector<int16_t> groups;
        for (size_t i = 0; i < funcs.size(); ++i) {
            if (funcs[i] == 0)
                groups.push_back(static_cast<int16_t>(i + 1));
            else
                grouping->aggr[grouping->nr_aggr++] = RdsAggr{static_cast<int16_t>(i), funcs[i]};
        }
        if (!groups.empty()) {
            groups.push_back(0);
            grouping->group_cols = static_cast<int16_t *>(make_bytes(groups.size() * 2));
            std::copy(groups.begin(), groups.end(), grouping->group_cols);
        }
        v->result->group = grouping;
        v->flags |= EV_CLIENT_GROUPS;
    }
    void group(EvalView *v, std::vector<QpcOutCol> cols, std::vector<int16_t> funcs) { result_set(v, cols, funcs); }
    // Column values of the rows a buffered view hands out.
    std::vector<std::vector<int32_t>> values(EvalView *v) {
        std::vector<std::vector<int32_t>> out;
        for (int r; (r = get_next_from_view(v)) != 1;) {
            if (r < 0) return {{-1}};
            std::vector<int32_t> row;
            for (int i = 0; i < v->ncols; ++i) row.push_back(col_value(v, i));
            out.push_back(row);
        }
        return out;
    }
    void *make_bytes(size_t n) { return mal_allocater(static_cast<long>(n), MAL_ID | MAL_ZERO, id_); }
    int32_t col_value(EvalView *v, int col) {
        return long_from_rdscol(v->result, col, reinterpret_cast<unsigned char *>(v->row));
    }
    // The company numbers of the tables at each row the view yields.
    std::vector<std::string> rows(EvalView *v, std::vector<QpcTable *> tables, int max = 20) {
        std::vector<std::string> out;
        for (int r; out.size() < static_cast<size_t>(max) && (r = get_next_from_view(v)) != 1;) {
            if (r < 0) {
                out.push_back("error");
                break;
            }
            std::string row;
            for (QpcTable *t : tables) row += (row.empty() ? "" : ",") + std::to_string(t->compnr);
            out.push_back(row);
        }
        return out;
    }
    // The fetch of a handle whose top query has the view.
    int get_next_for_fetch_of(EvalView *v) {
        auto *top = make<QpcQuery>();
        top->views = make<QueryViews>();
        top->views->eval = v;
        handle_.top = top;
        return get_next_for_fetch(&handle_);
    }
    // The source of a count or value column: a value the test sets, two bytes as a big-endian
    // small integer, widened into the set.
    QpcOutCol source_of(int16_t *value) {
        return QpcOutCol{nullptr, DBV_NONE, 2, QVS_VALUE, 2, 0, reinterpret_cast<char *>(value), nullptr};
    }
};

// 0x0101 and its multiples read the same in either byte order.
constexpr int16_t kOne = 0x0101, kTwo = 0x0202;

TEST_F(ViewEvalTest, NestedBindingsBacktrackToTheNextOuterBinding) {
    QpcTable a{}, b{}, c{};
    struct Case {
        const char *name;
        std::function<QpExprNode *()> list;
        std::vector<QpcTable *> tables;
        std::vector<std::string> rows;
    };
    std::vector<Case> cases = {
        {"two",
         [&] {
             return chain({companies(&a, {1, 2}), companies(&b, {10, 20, 30})});
         },
         {&a, &b},
         {"1,10", "1,20", "1,30", "2,10", "2,20", "2,30"}},
        {"three",
         [&] {
             return chain({companies(&a, {1, 2}), companies(&b, {10}), companies(&c, {5, 6})});
         },
         {&a, &b, &c},
         {"1,10,5", "1,10,6", "2,10,5", "2,10,6"}},
        // A failing condition after the inner binding sends the walk back to it.
        {"failing",
         [&] {
             return chain({companies(&a, {1, 2}), companies(&b, {10, 20}), holds_leaf(false)});
         },
         {&a, &b},
         {}},
        {"inner empty",
         [&] {
             return chain({companies(&a, {1, 2}), companies(&b, {})});
         },
         {&a, &b},
         {}},
        {"no bindings", [&] { return chain({holds_leaf(true)}); }, {}, {""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EvalView *v = view(EV_STREAMED, c.list());
        EXPECT_EQ(rows(v, c.tables), c.rows);
        EXPECT_EQ(get_next_from_view(v), 1);  // exhausted until restarted
    }
    EXPECT_EQ(reports(), "");
}

TEST_F(ViewEvalTest, OrAlternativesAreTriedInTurnAndYieldARowOnce) {
    struct Case {
        bool first, second;
        size_t rows;
    };
    for (const Case &c : std::vector<Case>{{true, true, 1}, {false, true, 1}, {true, false, 1}, {false, false, 0}}) {
        SCOPED_TRACE(std::to_string(c.first) + std::to_string(c.second));
        QpExprNode *second = holds_leaf(c.second, QPN_OR);
        QpExprNode *first = holds_leaf(c.first, QPN_OR);
        first->next = second;
        auto *alternatives = make<QpExprNode>();
        alternatives->flags = QPN_AND;
        alternatives->child = first;
        QpExprNode *end = leaf(QP_END_Q, nullptr, nullptr);
        alternatives->next = end;
        first->next_eval = second->next_eval = end;
        EvalView *v = view(EV_STREAMED, alternatives);
        EXPECT_EQ(rows(v, {}).size(), c.rows);
    }
}

TEST_F(ViewEvalTest, TheStackGrowsBy32WhenTheWalkGoesDeeperThanItsFirstCapacity) {
    // The list holds one leaf; its evaluation chain runs through 40 more.
    std::vector<QpExprNode *> leaves;
    for (int i = 0; i < 41; ++i) leaves.push_back(holds_leaf(true));
    QpExprNode *end = leaf(QP_END_Q, nullptr, nullptr);
    for (int i = 0; i < 41; ++i) leaves[i]->next_eval = i + 1 < 41 ? leaves[i + 1] : end;
    leaves[0]->next = end;
    EXPECT_EQ(calculate_stack_size(leaves[0]), 2);
    EvalView *v = view(EV_STREAMED, leaves[0]);
    EXPECT_EQ(get_next_from_view(v), 0);
    EXPECT_EQ(v->stack_cap, 2 + 32 + 32);
    EXPECT_EQ(get_next_from_view(v), 1);
    // Depths of lists: a list element counts its children or what follows, the deeper.
    auto *inner = make<QpExprNode>();
    inner->child = chain({holds_leaf(true), holds_leaf(true)});
    inner->next = holds_leaf(true);
    EXPECT_EQ(calculate_stack_size(inner), 1 + 3);
}

TEST_F(ViewEvalTest, RowLimitsEndAStreamedViewUntilItRestarts) {
    QpcTable a{};
    EvalView *v = view(EV_STREAMED, chain({companies(&a, {1, 2, 3})}));
    v->row_limit = 2;
    EXPECT_EQ(rows(v, {&a}), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(v->state, EV_EXHAUSTED);
    EXPECT_EQ(get_next_from_view(v), 1);
    re_init_subquery_views(v);
    v->delivered = 0;
    EXPECT_EQ(rows(v, {&a}), (std::vector<std::string>{"3"}));
}

TEST_F(ViewEvalTest, ARowLimitStopsTheCollectionOfABufferedQuery) {
    QpcTable a{};
    QpcOutCol from_a{nullptr, DBV_NONE, 2, QVS_VALUE, 2, 0, reinterpret_cast<char *>(&a.compnr), nullptr};
    EvalView *v = view(EV_TOP | EV_CLIENT_EVALUATES, chain({companies(&a, {1, 2, 3})}));
    result_set(v, {QpcOutCol{nullptr, DBV_NONE, RDS_LNG, QVS_VALUE, 4, 0, nullptr, &from_a}}, {});
    // A plain sequential set: the reduced rows of a set without sort or groups.
    RdsCol col{RDS_LNG, RDS_VALUE, 0, 4, 0, 1};
    v->result = rds_open_io_rds(4, RDS_MAX_ROW, &col, 1, id_, 0, &handle_.rds_list);
    v->row_limit = 2;
    EXPECT_EQ(values(v), (std::vector<std::vector<int32_t>>{{256}, {512}}));
    EXPECT_EQ(v->result->tot_entry, 2);
}

TEST_F(ViewEvalTest, APushPastTheStackFailsWithItsQueryId) {
    EvalView *v = view(EV_STREAMED, chain({}));
    QpExprNode *slot[1] = {};
    v->stack = slot;
    v->stack_top = slot + 1;
    v->stack_cap = 1;
    handle_.qid = 42;
    EXPECT_EQ(qp_push(v, v->conditions), -1);
    EXPECT_EQ(reports(), "Stack overflow [QueryId = 42]");
}

TEST_F(ViewEvalTest, ScalarSubqueriesGiveOneValue) {
    QpcTable a{};
    // Not grouped: one row is the value, none a null value, two an error.
    struct Case {
        std::vector<int32_t> numbers;
        int result;
        int kind;
        const char *report;
    };
    for (const Case &c : std::vector<Case>{{{4}, 0, QP_LONG, ""},
                                           {{}, 0, QP_NULL_VALUE, ""},
                                           {{4, 5}, -1, QP_LONG, "Subquery should return just 1 result"}}) {
        EvalView *v = view(EV_SUBQUERY | EV_CLIENT_EVALUATES, chain({companies(&a, c.numbers)}));
        v->result_operand = lng(9);
        EXPECT_EQ(get_next_from_view(v), c.result);
        EXPECT_EQ(v->result_operand->kind, c.kind);
        EXPECT_EQ(reports(), c.report);
    }
    // Grouped by the client: a count, and 0 over no rows.
    for (auto [numbers, count] : std::vector<std::pair<std::vector<int32_t>, int>>{{{4, 5, 6}, 3}, {{}, 0}}) {
        EvalView *v = view(EV_SUBQUERY, chain({companies(&a, numbers)}));
        group(v, {QpcOutCol{nullptr, DBV_COUNT, RDS_LNG, QVS_VALUE, 4, 0, nullptr, nullptr}}, {RDS_COUNT});
        v->result_operand = lng(9);
        ASSERT_EQ(get_next_from_view(v), 0);
        EXPECT_EQ(v->result_operand->kind, QP_LONG);
        EXPECT_EQ(v->result_operand->val.lng, count);
    }
}

TEST_F(ViewEvalTest, AnInSubqueryHoldsEachValueOnce) {
    QpcTable a{};
    int16_t value = kOne;
    // Three rows, each with the same value.
    EvalView *v = view(EV_IN_SUBQUERY | EV_CLIENT_EVALUATES, chain({companies(&a, {1, 2, 3})}));
    QpOperand *target = long_set({7}, true);
    v->result_operand = target;
    QpcOutCol source = source_of(&value);
    QpcOutCol col{nullptr, DBV_NONE, RDS_LNG, QVS_VALUE, 4, 0, nullptr, &source};
    v->cols = &col;
    v->ncols = 1;
    ASSERT_EQ(get_next_from_view(v), 0);
    EXPECT_EQ(target->val.set->tot_entry, 1);  // the old value went with the new evaluation
    EXPECT_EQ(oper_in_set(target->val.set, lng(kOne)), 1);
    EXPECT_EQ(oper_in_set(target->val.set, lng(7)), 0);
    // None: no more rows.
    EvalView *empty = view(EV_IN_SUBQUERY | EV_CLIENT_EVALUATES, chain({companies(&a, {})}));
    empty->result_operand = target;
    empty->cols = &col;
    empty->ncols = 1;
    EXPECT_EQ(get_next_from_view(empty), 1);
}

TEST_F(ViewEvalTest, ABufferedTopQueryFinishesItsGroupsWithAveragesAndHaving) {
    QpcTable a{};
    int16_t value = kTwo;
    struct Case {
        bool having_holds;
        int rows;
    };
    for (const Case &c : std::vector<Case>{{true, 1}, {false, 0}}) {
        EvalView *v = view(EV_TOP | EV_CLIENT_EVALUATES, chain({companies(&a, {1, 2, 3})}));
        QpcOutCol source = source_of(&value);
        group(v,
              {QpcOutCol{nullptr, DBV_COUNT, RDS_LNG, QVS_VALUE, 4, 0, nullptr, nullptr},
               QpcOutCol{nullptr, DBV_AVG_L, RDS_LNG, QVS_VALUE, 4, 0, nullptr, &source}},
              {RDS_COUNT, RDS_AVG_LONG});
        v->having = holds_leaf(c.having_holds);
        int r = get_next_from_view(v);
        if (c.rows == 0) {
            EXPECT_EQ(r, 1);
            continue;
        }
        ASSERT_EQ(r, 0);
        EXPECT_EQ(col_value(v, 0), 3);
        EXPECT_EQ(col_value(v, 1), kTwo);
        EXPECT_EQ(get_next_from_view(v), 1);
    }
}

TEST_F(ViewEvalTest, ABufferedTopQuerySortsItsRowsOrItsGroups) {
    // A table's company number read as a big-endian two-byte value: n * 256.
    QpcTable a{}, b{};
    auto number_of = [](QpcTable *t) {
        return QpcOutCol{nullptr, DBV_NONE, 2, QVS_VALUE, 2, 0, reinterpret_cast<char *>(&t->compnr), nullptr};
    };
    QpcOutCol from_a = number_of(&a), from_b = number_of(&b);
    EvalView *sorted = view(EV_TOP, chain({companies(&a, {2, 3, 1})}));
    result_set(sorted, {QpcOutCol{nullptr, DBV_NONE, RDS_LNG, QVS_VALUE, 4, 0, nullptr, &from_a}}, {}, {-1});
    EXPECT_EQ(values(sorted), (std::vector<std::vector<int32_t>>{{768}, {512}, {256}}));
    // Grouped by a's number and counted, then sorted by the count descending.
    EvalView *grouped = view(EV_TOP, chain({companies(&a, {1, 2}), companies(&b, {1, 2, 3}), holds_leaf(true)}));
    result_set(grouped,
               {QpcOutCol{nullptr, DBV_NONE, RDS_LNG, QVS_VALUE, 4, 0, nullptr, &from_a},
                QpcOutCol{nullptr, DBV_SUM_L, RDS_LNG, QVS_VALUE, 4, 0, nullptr, &from_b}},
               {0, RDS_SUM_LONG}, {-1});
    EXPECT_EQ(values(grouped), (std::vector<std::vector<int32_t>>{{512, 1536}, {256, 1536}}));
    // Another source state reaches the set's column as its state.
    from_a.state = QVS_NULL;
    EvalView *nulls = view(EV_TOP, chain({companies(&a, {1})}));
    result_set(nulls, {QpcOutCol{nullptr, DBV_NONE, RDS_LNG, QVS_VALUE, 4, 0, nullptr, &from_a}}, {}, {1});
    ASSERT_EQ(get_next_for_fetch_of(nulls), 0);
    EXPECT_EQ(nulls->cols[0].state, QVS_NULL);
}

TEST_F(ViewEvalTest, TheFetchCountsItsRowsAndTimesUnderTheTimesTrace) {
    QpcTable a{};
    EvalView *v = view(EV_STREAMED, chain({companies(&a, {1, 2})}));
    SqlIdTiming timing{};
    handle_.timing = &timing;
    Qpc_debug = QP_TRACE_TIMES;
    EXPECT_EQ(get_next_for_fetch_of(v), 0);
    EXPECT_EQ(get_next_for_fetch_of(v), 0);
    EXPECT_EQ(get_next_for_fetch_of(v), 1);
    Qpc_debug = 0;
    EXPECT_EQ(timing.rows, 2);
    EXPECT_GE(timing.total_time, timing.max_time);
    handle_.timing = nullptr;
}

TEST_F(ViewEvalTest, CorrelatedSubqueriesOfAHandleAreEvaluatedAgain) {
    QpcQuery top{}, own{}, other{};
    top.next = &own;
    own.next = &other;
    own.flags = QQ_OWN_COLUMN | QQ_CORRELATED;
    other.flags = QQ_CORRELATED;
    handle_.top = &top;
    re_init_subqueries(&handle_);
    EXPECT_EQ(own.flags, QQ_OWN_COLUMN);
    EXPECT_EQ(other.flags, QQ_CORRELATED);
    handle_.top = nullptr;
}

}  // namespace
