// The trace dumps of conditions, operands, database views and fetched columns against golden
// texts (pointers masked), and the header and separator lines.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "dbc/tabledef.h"
#include "qp/qp_trace.h"
#include "qp/qpc_dump.h"
#include "qp_eval_fixture.h"

namespace {

// Checks the text that the trace functions write to stderr, mostly for structures built by hand
// instead of by the parser. The fixture supplies small builders for condition nodes, expressions,
// tables and columns; a test links their results through next, next_eval and child, runs a dump
// inside captured and compares the masked output with a golden text. The handle of the fixture and
// the global Qpc_debug bits are shared state that some dumps read, so they are set before the dump
// that needs them.
std::string masked(const std::string &text) {
    return std::regex_replace(text, std::regex("0x[0-9a-f]+|\\(nil\\)"), "PTR");
}

class QpDumpViewsTest : public QpEvalTest {
protected:
    // The operator table outlives a single test, so it is filled only while the entry of OP_EQ
    // still has code 0. Without it the dumps would have no operator names to print.
    void SetUp() override {
        QpEvalTest::SetUp();
        if (qp_oper[OP_EQ].code == 0) qp_define_oper();
    }
    // Runs the dump between the start and the end of a stderr capture and masks the pointers. Only
    // one stderr capture can be active at a time, so a dump passed in must not call captured
    // itself.
    std::string captured(const std::function<void()> &dump) {
        testing::internal::CaptureStderr();
        dump();
        return masked(testing::internal::GetCapturedStderr());
    }
    // Makes a node without links; a missing next or next_eval dumps as -1. The child given here is
    // the expression of a leaf. For a node that holds a nested list, pass null and set child to
    // the first node of that list.
    QpExprNode *node(int number, int flags, QpExpr *e) {
        auto *n = make<QpExprNode>();
        n->number = static_cast<int16_t>(number);
        n->flags = static_cast<uint8_t>(flags);
        n->child = e;
        return n;
    }
    // Both operands may be null, as for QP_END_Q, which dumps as a single line without operands.
    QpExpr *expr(int oper, QpOperand *first, QpOperand *second) {
        auto *e = make<QpExpr>();
        e->oper = static_cast<int16_t>(oper);
        e->first = first;
        e->second = second;
        return e;
    }
    // The same name goes into the query's table and into its dictionary table, which is why the
    // dumps show it twice, as in "pxcus010 (dd: pxcus010)".
    QpcTable *table(const char *name) {
        auto *t = make<QpcTable>();
        t->name = mal_strsave(name, MAL_ID, id_);
        t->dd = make<_dd_table>();
        snprintf(t->dd->name, sizeof t->dd->name, "%s", name);
        return t;
    }
    // The dictionary column is named with its table in front, as "pxcus010.cusno", and this is the
    // form the golden texts show. The defaults describe a four-byte integer.
    QpcCol *col(QpcTable *t, const char *name, int type = DD_INT32, int size = 4) {
        auto *c = make<QpcCol>();
        c->table = t;
        c->column = make<_dd_column>();
        snprintf(c->column->name, sizeof c->column->name, "%s.%s", t->dd->name, name);
        c->column->type = static_cast<uint8_t>(type);
        c->column->size = static_cast<uint16_t>(size);
        return c;
    }
    template <typename T>
    T **null_terminated(std::initializer_list<T *> items) {
        // One slot more than there are items. The loop does not write the last slot, so the
        // closing null depends on qpc_alloc returning zeroed memory.
        auto **array = static_cast<T **>(qpc_alloc(static_cast<long>((items.size() + 1) * sizeof(T *))));
        int i = 0;
        for (T *item : items) array[i++] = item;
        return array;
    }
};

TEST_F(QpDumpViewsTest, HeaderAndSeparatorLinesAndTheIndentCap) {
    handle_.qid = 12;
    // The state is printed as its number, 3 for SQLID_EXECUTED.
    handle_.state = SQLID_EXECUTED;
    EXPECT_EQ("[classic_sql_exec] SqlId : PTR - QID : 12 - Status : 3\n",
              captured([&] { qpc_top_info("classic_sql_exec", &handle_); }));
    // With this bit the header line gets a date and time in front. The time differs from run to
    // run, so the line is matched against a pattern that has to cover it completely.
    Qpc_debug = QP_TRACE_TIME_STAMPS;
    EXPECT_TRUE(std::regex_match(
        captured([&] { qpc_top_info("fetch", &handle_); }),
        std::regex(R"(Q:\d{4}-\d\d-\d\d\[\d\d:\d\d:\d\d\.\d{3}\]:\[fetch\] SqlId : PTR - QID : 12 - Status : 3\n)")));
    Qpc_debug = 0;
    // The line is 48 characters long. '-' and '=' are drawn as given, and another character such
    // as 'x' gives a line of '*'.
    EXPECT_EQ(std::string(48, '-') + "\n" + std::string(48, '=') + "\n" + std::string(48, '*') + "\n", captured([] {
                  dump_line('-');
                  dump_line('=');
                  dump_line('x');
              }));
    // A level indents by three blanks, so level 2 gives 6. Level 50 would give 150, but the indent
    // stops at 129, which is 43 levels.
    EXPECT_EQ(std::string(129, ' ') + "x\n", captured([] { qpdump(50, "x\n"); }));
    EXPECT_EQ(std::string(6, ' ') + "y\n", captured([] { qpdump(2, "y\n"); }));
}

TEST_F(QpDumpViewsTest, NamesOfFunctionsOperatorsAndTypes) {
    // The position in the array is the function code. Codes 8 and 11 have no name and share the
    // text for unknown codes, as -1 does below.
    const char *dbv[] = {"No Function", "MIN",    "MAX",
                         "SUM(L)",      "SUM(D)", "AVG(L)",
                         "AVG(D)",      "COUNT",  "Unknown QP function",
                         "RowNr",       "EXISTS", "Unknown QP function"};
    for (int code = 0; code <= 11; ++code) EXPECT_STREQ(dbv[code], dbv_group_func(code)) << code;
    EXPECT_STREQ("Unknown QP function", dbv_group_func(-1));
    // The select list functions have their own numbering: 5 is AVG here but AVG(L) for a view, and
    // 1 is unknown here but MIN for a view.
    EXPECT_STREQ("AVG", qp_group_func(5));
    EXPECT_STREQ("Unknown QP function", qp_group_func(1));
    // The range operator joins the two bounds of a BETWEEN, so it prints as AND.
    EXPECT_STREQ("AND", get_sub_expr_operator(OP_RANGE));
    EXPECT_STREQ("INDEXING", get_sub_expr_operator(OP_INDEX));
    EXPECT_STREQ("Unknown operator", get_sub_expr_operator(159));
}

TEST_F(QpDumpViewsTest, OperandsOfEveryKindDumpAsTheirGoldenTexts) {
    QpcTable *t = table("pxcus010");
    auto *query = make<QpcQuery>();
    // The flag makes the query dump as one "Sub Query" line when it is an operand of kind
    // QPC_SUBQUERY. The same query as QPC_SUBQ_VIEW is still dumped with its select list, tables
    // and conditions.
    query->flags = QQ_OPTIMISED;
    auto *host = make<QpcHostvar>();
    host->name = mal_strsave("h", MAL_ID, id_);
    // The operand is copied into the host variable, which then prints its value after the equals
    // sign. A host variable without a value prints nothing there.
    host->value = *lng(3);
    auto *having = make<QpcHaving>();
    having->col = col(t, "cusno");
    having->func = QSEL_SUM;
    // Stores the pointer through val.ptr whatever the kind is. The dump reads it back through the
    // member that belongs to the kind, so the caller must pass the matching type, for example a
    // QpcCol for QPC_COL.
    auto kind = [this](int k, void *value) {
        QpOperand *op = operand(k);
        op->val.ptr = value;
        return op;
    };
    auto *entry = make<QpcCompnrEntry>();
    entry->operand = str("010,020");
    // The text "010,020" becomes a set of the numbers 10 and 20. The dump shows both: the text as
    // written in the operand, then the members without leading zeros.
    ASSERT_EQ(0, make_compnr_set(&entry->set, "010,020", 0));
    auto *comb = make<QpcCombColRec>();
    comb->column = kind(QPC_COL, col(t, "ckey", DD_COMBINED));
    // Only the list of the braced operand is taken over. It holds the parts of the combined
    // column, and the dump numbers them from 1 in list order.
    comb->children = combined({kind(QPC_COL, col(t, "code")), kind(QPC_COL, col(t, "cusno"))})->val.list;
    // The golden texts include the line ends, and these differ: a null prints "NULL (unref)"
    // without one, while a set starts with an empty line. Kind 53 is accepted and prints nothing.
    struct Case {
        const char *what;
        QpOperand *op;
        const char *dump;
    } cases[] = {
        {"string", str("ab"), "'ab'\n"},
        {"long", lng(-4), "'-4'\n"},
        {"double", dbl(2.5, 2), "'2.500000' (diga 2 rnd 1)\n"},
        {"set", long_set({1, 2}), "\n[lng]1 \n[lng]2 \n"},
        {"sub-expression", sub(OP_ADD, lng(1), lng(2)),
         "Sub expr: (type 0)\n Operand1: '1'\n Operator: +\n Operand2: '2'\n"},
        {"indexing", indexed(str("abc"), lng(1), nullptr, lng(2)),
         "Sub expr: (type 0)\n Operand1: 'abc'\nIndexing\nindex1: '1'\nsize: '2'\n"},
        {"null", null_value(), "NULL (unref)"},
        {"column", kind(QPC_COL, col(t, "name")), "pxcus010.name\n"},
        {"aggregate", kind(QPC_HAVING, having), " SUM ( pxcus010.cusno )\n"},
        {"host variable", kind(QPC_HOSTVAR, host), "Host var: 'h' = '3'\n"},
        {"company of a table", kind(QPC_COMPNR_TBL, t), "Compnr of pxcus010\n"},
        {"company operation", kind(QP_COMPNR_OPER, entry), "CompnrSpec:'010,020'\n[lng]10 \n[lng]20 \n"},
        {"optimised subquery", kind(QPC_SUBQUERY, query), "Sub Query: PTR\n"},
        {"combined column", kind(QPC_COMB_COL, comb),
         "CombColumn: pxcus010.ckey\nCombined {\n   (1) pxcus010.code\n   (2) pxcus010.cusno\n}\n"},
        {"empty braces", combined({}), "(NIL)\n"},
        {"subquery view", kind(QPC_SUBQ_VIEW, query),
         "SubQuery View of PTR\n   Select list of PTR:\n   Table list\n      (NIL)\n   Where Expression\n\n"},
        {"nothing to print", kind(53, nullptr), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.dump, captured([&] { dump_operand(c.op, 0); }));
    }
    // A kind the dump does not know is reported with its number, unlike kind 53 above, which stays
    // silent.
    EXPECT_EQ("Undefined operand type 99\n", captured([&] { dump_operand(kind(99, nullptr), 0); }));
}

TEST_F(QpDumpViewsTest, ConditionListsDumpInListOrderByOneNodeAndInEvaluationOrder) {
    // (a = 1 OR a = 2) AND b = 3, with the evaluation order the optimiser links.
    QpExprNode *a1 = node(2, QPN_LEAF | QPN_OR, expr(OP_EQ, lng(1), lng(1)));
    // The left operands stand for the columns, 1 for a and 2 for b, and the right ones for the
    // values compared with. The dump only prints these conditions, so it does not matter that they
    // are constant.
    QpExprNode *a2 = node(3, QPN_LEAF | QPN_OR, expr(OP_EQ, lng(1), lng(2)));
    a1->next = a2;
    // The group is no leaf, so its child is the first node of the nested list and is set on the
    // next line instead of through the builder.
    QpExprNode *group = node(1, QPN_AND, nullptr);
    group->child = a1;
    QpExprNode *b = node(4, QPN_LEAF | QPN_AND, expr(OP_EQ, lng(2), lng(3)));
    QpExprNode *end = node(5, QPN_LEAF | QPN_AND, expr(QP_END_Q, nullptr, nullptr));
    group->next = b;
    b->next = end;
    // Both alternatives go on with b, the node after their group, when the evaluation leaves them.
    // The group itself gets no evaluation link and prints next_eval -1.
    a1->next_eval = b;
    a2->next_eval = b;
    b->next_eval = end;
    // Mode 0 follows next and goes down into the nested list one level deeper. The links are
    // printed as the numbers of their targets: node 2 has next 3 but next_eval 4. Flag 01 is
    // QPN_AND alone, 011 is an AND leaf and 012 an OR leaf, and the line between two nodes repeats
    // the flag of the following one.
    EXPECT_EQ(R"([1]  flag 01 cost 0 next_eval -1 next 4
   [2]  flag 012 cost 0 next_eval 4 next 3
      Operand1: '1'
      Operator: =
      Operand2: '1'
   OR (012)
   [3]  flag 012 cost 0 next_eval 4 next -1
      Operand1: '1'
      Operator: =
      Operand2: '2'
AND (011)
[4]  flag 011 cost 0 next_eval 5 next 5
   Operand1: '2'
   Operator: =
   Operand2: '3'
AND (011)
[5]  flag 011 cost 0 next_eval -1 next -1
   [32] End of Query
)",
              captured([&] { dump_list(group, nullptr, 0, 0); }));
    // Mode 2 prints the given node alone, although b is linked to the end node.
    EXPECT_EQ("[4]  flag 011 cost 0 next_eval 5 next 5\n   Operand1: '2'\n   Operator: =\n   Operand2: '3'\n",
              captured([&] { dump_list(b, nullptr, 2, 0); }));
    // Mode 1 starts at the group and then follows the evaluation. Node 3, the alternative to node
    // 2, is printed one level deeper under OR, and node 4, where both go on, appears once under
    // AND. Nodes 4 and 5 stay at the level of node 2, whereas mode 0 returns to the level of the
    // group for them.
    EXPECT_EQ(R"([1]  flag 01 cost 0 next_eval -1 next 4
   [2]  flag 012 cost 0 next_eval 4 next 3
      Operand1: '1'
      Operator: =
      Operand2: '1'
   OR (012)
      [3]  flag 012 cost 0 next_eval 4 next -1
         Operand1: '1'
         Operator: =
         Operand2: '2'
   AND (011)
   [4]  flag 011 cost 0 next_eval 5 next 5
      Operand1: '2'
      Operator: =
      Operand2: '3'
   AND (011)
   [5]  flag 011 cost 0 next_eval -1 next -1
      [32] End of Query
)",
              captured([&] { dump_list(group, nullptr, 1, 0); }));
    // The stop node ends the dump; an unknown mode dumps nothing.
    EXPECT_EQ(0u, captured([&] { dump_list(group, b, 0, 0); }).find("[1]"));
    // The stop node itself is left out. Searching for "[4]" with the bracket is needed, because
    // the links of the other nodes still mention 4.
    EXPECT_EQ(std::string::npos, captured([&] { dump_list(group, b, 0, 0); }).find("[4]"));
    // For mode 3 the output starts with the report in place of a node.
    EXPECT_EQ(0u, captured([&] { dump_list(group, nullptr, 3, 0); }).find("Illegal condition at"));
}

TEST_F(QpDumpViewsTest, ADatabaseViewAndTheDistributionPlanDumpTheirParts) {
    QpcTable *cus = table("pxcus010");
    QpcTable *ord = table("pxord400");
    QpcCol *cusno = col(cus, "cusno");
    QpcCol *ordno = col(ord, "ordno");
    // The first string is printed as dr_type and the second as specs in the driver line of the
    // view.
    serv_spec spec{SERV_TYPE_RDBMS | SERV_READ_DRIVER, mal_strsave("host!msqlite", MAL_ID, id_),
                   mal_strsave("-d", MAL_ID, id_), nullptr, nullptr};
    server_spec definition{&spec, nullptr, nullptr};
    DriverEntry driver{nullptr, nullptr, &definition};
    // Only pxord400 gets a driver, so the dumps of the view on pxcus010 show the text for an
    // unknown one. The driver and its definitions are locals of this test and must stay alive
    // until the last dump.
    ord->driver = &driver;
    auto *entry = make<QpcCompnrEntry>();
    entry->operand = lng(100);
    cus->compnr_set = make<QpcCompnrSet>();
    // The entry has an operand but no number set, so the dump stops after CompnrSpec:'100' and
    // lists no members.
    cus->compnr_set->entries = entry;
    auto *first = make<DbView>();
    first->view_id = 3;
    // The two views form a supplier and a consumer: this one provides cusno and a row number, and
    // the second one takes them through its input group.
    first->flags = DBV_SUPPLIES_INPUT;
    first->tables = null_terminated<QpcTable>({cus});
    first->outcols = static_cast<QpcOutCol *>(qpc_alloc(2 * sizeof(QpcOutCol)));
    first->noutcols = 2;
    first->outcols[0].col = cusno;
    // This output column has a function but no column behind it, and therefore prints as
    // "RowNr()InColumn".
    first->outcols[1].func = DBV_ROWNR;
    auto *second = make<DbView>();
    second->view_id = 4;
    second->flags = DBV_HAS_INPUT;
    second->tables = null_terminated<QpcTable>({ord});
    QpOperand *cusno_op = operand(QPC_COL);
    cusno_op->val.col = cusno;
    // The condition compares a column of pxcus010 although the view reads only pxord400. The value
    // of such a column comes in through the input group built below.
    second->conditions = null_terminated<QpExprNode>({node(7, QPN_LEAF | QPN_AND, expr(OP_EQ, cusno_op, lng(5)))});
    auto *host = make<QpcHostvar>();
    host->name = mal_strsave("c", MAL_ID, id_);
    second->hostvars = null_terminated<QpcHostvar>({host});
    auto *group = make<QpcInputGroup>();
    group->supplier = first;
    group->rownr_index = 0;
    // Position 1 in the supplier's output columns is the row number set above. It is printed as
    // RdsOut, and rownr_index, the place on the input side, as RdsIn.
    group->rownr_outcol = 1;
    group->count = 1;
    group->entries = make<QpcInputEntry>();
    group->entries->rds_index = 1;
    // Points into the supplier's array of output columns, so that array has to be in place before
    // the entry is made.
    group->entries->supplier = &first->outcols[0];
    group->entries->col = cusno;
    second->input_groups = group;
    second->outcols = make<QpcOutCol>();
    second->noutcols = 1;
    second->outcols[0].col = ordno;
    // The function is printed in front of the column, as "COUNT()pxord400.ordno".
    second->outcols[0].func = DBV_COUNT;
    auto *item = make<QpcSelPart>();
    item->name = mal_strsave("ordno", MAL_ID, id_);
    auto *order = make<QpcOrderBy>();
    order->item = item;
    order->desc = 1;
    second->order_by = null_terminated<QpcOrderBy>({order});
    // As an operand of kind QPC_DB_VIEW the view is dumped with all its parts, in the same layout
    // that dump_db_view gives directly for the first view.
    QpOperand *view_op = operand(QPC_DB_VIEW);
    view_op->val.ptr = second;
    EXPECT_EQ(R"(
Database View Id 4 Flag 0100 - Drivers:
   dr_type 'host!msqlite' specs '-d' (type 020 addr PTR)
   db_session PTR db_server PTR
Database View - Tables:
   pxord400 (dd: pxord400) flag 0 cost 0
Database View - Expression:
   [7]  flag 011 cost 0 next_eval -1 next -1
      Operand1: pxcus010.cusno
      Operator: =
      Operand2: '5'
Database View - Host Variables:
   Host var: 'c' = 
Database View - Order By:
   DESC ordno
Database View - Input Columns:
   View Id 3 RdsIn 0 RdsOut 1
      Flag 0 RdsIdx 1 pxcus010.cusno
Database View - Output Columns:
   COUNT()pxord400.ordno
)",
              captured([&] { dump_operand(view_op, 0); }));
    // A part the view does not have is left out with its heading: this view has no conditions,
    // host variables, order or input columns. The golden text starts with an empty line, as the
    // dump does.
    EXPECT_EQ(R"(
Database View Id 3 Flag 01 - Drivers:
   Driver unknown (depends on compnr)
   db_session PTR db_server PTR
Database View - Tables:
   pxcus010 (dd: pxcus010) flag 0 cost 0
   Compnr Spec
      CompnrSpec:'100'
Database View - Output Columns:
   pxcus010.cusno
   RowNr()InColumn
)",
              captured([&] { dump_db_view(first, 0); }));
    handle_.qid = 9;
    handle_.text = mal_strsave("select ...", MAL_ID, id_);
    handle_.db_views = second;
    // The plan follows next_in_handle from db_views, so the view on pxord400 comes first although
    // its identifier is the higher one.
    second->next_in_handle = first;
    EXPECT_EQ(R"(Query Distribution Plan (QID : 9)
Query: select ...
   Driver: dr_type 'host!msqlite' specs '-d' (type 020 addr PTR)
   Tables:
      pxord400 (DD: pxord400)
   Driver: Not known at this stage
   Tables:
      pxcus010 (DD: pxcus010)
)",
              captured([&] { qpc_dump_distr(&handle_); }));
}

TEST_F(QpDumpViewsTest, AQueryDumpsItsEvaluationViewOrTheConditionsItEvaluates) {
    auto *query = make<QpcQuery>();
    // The query carries three condition lists in turn, told apart by their node numbers: 1 for the
    // WHERE list, 2 for the retry conditions and 3 for the evaluation view.
    query->where = node(1, QPN_LEAF | QPN_AND, expr(OP_EQ, lng(1), lng(1)));
    query->retry.conds = node(2, QPN_LEAF | QPN_AND, expr(OP_GT, lng(2), lng(1)));
    handle_.top = query;
    const char *tail = "Select list of PTR:\nTable list\n   (NIL)\n";
    EXPECT_EQ(
        std::string(tail) +
            "Where Expression\n   [1]  flag 011 cost 0 next_eval -1 next -1\n      Operand1: '1'\n      Operator: "
            "=\n      Operand2: '1'\n\n",
        captured([&] { qpc_dump_query(query, 0); }));
    // With this flag on the handle the dump takes the retry conditions in place of the WHERE list,
    // under the same heading.
    handle_.flags = SQLID_FROM_RETRY;
    EXPECT_NE(std::string::npos, captured([&] { qpc_dump_query(query, 0); }).find("Where Expression\n   [2]"));
    query->views = make<QueryViews>();
    query->views->eval = make<EvalView>();
    // Once an evaluation view exists its list is dumped under its own heading. The retry flag is
    // still set here, so the view takes precedence over both other lists.
    query->views->eval->conditions = node(3, QPN_LEAF | QPN_AND, expr(QP_END_Q, nullptr, nullptr));
    EXPECT_EQ(std::string(tail) +
                  "Evaluation View\n   [3]  flag 011 cost 0 next_eval -1 next -1\n      [32] End of Query\n\n",
              captured([&] { qpc_dump_query(query, 0); }));
}

TEST_F(QpDumpViewsTest, EvaluatedConditionsAreTracedUnderTheirBit) {
    EXPECT_EQ("", captured([&] { holds(OP_EQ, lng(1), lng(1)); }));
    // The same kind of evaluation wrote nothing while the bit was off. With it, the operands and
    // the operator are traced, followed by an empty line.
    Qpc_debug = QP_TRACE_CONDITIONS;
    EXPECT_EQ("Operand1: '1'\nOperator: <>\nOperand2: '2'\n\n", captured([&] { holds(OP_NE, lng(1), lng(2)); }));
}

TEST_F(QpDumpViewsTest, FetchedColumnsPrintByTheirTypes) {
    struct Case {
        int type;
        int length;
        // Values are stored with the high byte first: ff fe is -2, 3f f8 followed by zeros is 1.5,
        // and 40 20 00 00 is 2.5.
        rds_test::Bytes bytes;
        const char *text;
    } cases[] = {
        {DD_BYTE, 1, {7}, "  7 "},
        {DD_INT16, 2, {0xff, 0xfe}, "   -2 "},
        {DD_INT32, 4, be32(123), "    123 "},
        {DD_DATE, 4, be32(-1), "     -1 "},
        {DD_DOUBLE, 8, {0x3f, 0xf8, 0, 0, 0, 0, 0, 0}, "1.5000 "},
        {DD_FLOAT, 4, {0x40, 0x20, 0, 0}, "2.5000 "},
        {DD_STRING, 3, text("abcdef"), "'abc' "},
        {DD_BLOB, 4, be32(0), "qp_dump:dump_one_col() does not support KFX_BLOB datatype"},
        {0, 4, be32(0), ""},
        {DD_COMBINED, 4, be32(0), "Illegal type 13 in put_extvar\n"},
    };
    // Without a dictionary column the type and length passed in decide the format. Integers are
    // right aligned to 3, 5 or 7 places by size and followed by a blank, and a string is cut to
    // its length, so "abcdef" with length 3 prints 'abc'. Type 0 prints nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.text, captured([&] { dump_one_col(nullptr, c.bytes.data(), c.type, c.length, nullptr); }));
    }
    // To a file of the caller's.
    char *buffer = nullptr;
    size_t size = 0;
    // The stream allocates the buffer itself. Buffer and size are only valid after the stream is
    // flushed or closed, so fclose must come before the comparison and free after it.
    FILE *file = open_memstream(&buffer, &size);
    dump_one_col(nullptr, be32(5).data(), DD_INT32, 4, file);
    fclose(file);
    EXPECT_EQ("      5 ", std::string(buffer, size));
    free(buffer);
    // With a DD column the dictionary's printer writes the value.
    QpcCol *c = col(table("pxcus010"), "cusno");
    // Only the digits are searched for, since the layout around them is up to the dictionary's
    // printer.
    std::string printed = captured([&] { dump_one_col(c->column, be32(42).data(), DD_INT32, 4, nullptr); });
    EXPECT_NE(std::string::npos, printed.find("42")) << printed;
}

}  // namespace
