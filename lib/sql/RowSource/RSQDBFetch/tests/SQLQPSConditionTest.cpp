// Conditions and expressions translated into the library's structures: the built nodes,
// the questions asked, the refusals, and that freeing leaves nothing under the id.
#include <memory>
#include <string>

#include "sql/Exception/SQLException.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/RowSource/RSQDBFetch/tests/SQLQPSTestSupport.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCArithmetic.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCComparison.h"
#include "sql/RowSource/SC/SQLRSSCConstants.h"
#include "sql/RowSource/SC/SQLRSSCFunction.h"
#include "sql/RowSource/SC/SQLRSSCIsNull.h"
#include "sql/RowSource/SC/SQLRSSCLike.h"
#include "sql/RowSource/SC/SQLRSSCNot.h"
#include "sql/RowSource/SC/SQLRSSCParameterRef.h"
#include "sql/RowSource/SC/SQLRSSCSubstr.h"

namespace {

// Level 0 names the query being translated and -1 the one around it. A string column gets a length
// of 20 so that it can stand as a LIKE operand; the other types keep the descriptor's own length.
SQLRSSCValueExpr *column(int c, int level = 0, SQLType type = JSQL_INTEGER) {
    SQLColumnDescriptor d("", type, TV_TRUE, 1);
    if (type == JSQL_STRING) d.length = 20;
    return new SQLRSSCColumnRef(level, c, &d);
}

// The size is passed separately, so the constant's length does not depend on a terminating zero.
SQLRSSCValueExpr *text(const std::string &s) {
    return new SQLRSSCStringConst(reinterpret_cast<const unsigned char *>(s.data()), static_cast<unsigned>(s.size()));
}

// A comparison takes lists on both sides, even for one value each. That is why its translated
// operands arrive as QPS_COMBINED and the tests unwrap them with single(). The lists and both
// expressions go with the comparison; callers delete the comparison alone.
SQLRSSCSearchCond *compare(SQLRSSCValueExpr *l, SQLCompOperator op, SQLRSSCValueExpr *r) {
    auto *left = new pSQLRSSCValueExprList;
    left->Append(l);
    auto *right = new pSQLRSSCValueExprList;
    right->Append(r);
    return new SQLRSSCComparison(left, op, right);
}

SQLRSSCSearchCond *both(SQLRSSCSearchCond *a, SQLRSSCSearchCond *b) { return new SQLRSSCAnd(a, b); }

// child points to different things depending on the flags, so the leaf flag is checked before the
// cast to an expression.
_qp_expr *leafOf(_qp_expr_node *node) {
    EXPECT_TRUE(node->flags & QPN_LEAF);
    return static_cast<_qp_expr *>(node->child);
}

// The only element of a combined operand.
_qp_operand *single(_qp_operand *combined) {
    // A combined operand's value points to an array of operand pointers, not to an operand, hence
    // the cast to a double pointer and the index 0.
    EXPECT_EQ(combined->kind, QPS_COMBINED);
    return static_cast<_qp_operand **>(combined->value.ptr)[0];
}

// Reaches the bind behind an operand. The bind's own value is again an operand with a kind and a
// value, so bindOf(o)->value->value.lng is the integer that gets bound.
_qps_bind *bindOf(_qp_operand *o) {
    EXPECT_EQ(o->kind, QP_BIND_VAR);
    return static_cast<_qps_bind *>(o->value.ptr);
}

// Starts each test with one scope level of two integer columns, so column(0) and column(1) resolve
// in the map. Tests that need other columns build their own map.
class QPSConditionTest : public QPSTest {
protected:
    void SetUp() override {
        QPSTest::SetUp();
        // the current query: two columns
        auto *ids = new SQLQDBColumnId[2];
        // The two ids differ in their column and in the last argument, 0 and 1. IsNullForms tells
        // the translated columns apart by the same two numbers in extra.
        ids[0].SetSQLQDBId(&table, &columns[0], 0, 0);
        ids[1].SetSQLQDBId(&table, &columns[1], 0, 1);
        // The map keeps an array it has accepted, so it is not deleted here.
        ASSERT_TRUE(map.PushMap(2, ids));
    }
    // Null means the condition was refused. Otherwise the caller owns the node list and has to
    // give it to freeQPexprnode before asking nothingLeft().
    _qp_expr_node *translate(const SQLRSSCSearchCond &c) { return c.createQPexprnode(&map, &params, id); }
    // The ids in the map point to these members, so they live in the fixture and outlast the nodes
    // a test builds.
    _qps_table table{};
    _dbs_column columns[2] = {{.dbs_type = DBS_INTEGER, .length = 4}, {.dbs_type = DBS_INTEGER, .length = 4}};
};

// NOT (c0 = 1 AND c1 = 2) has to come out as c0 <> 1 OR c1 <> 2: the negation goes down into each
// leaf and the connective changes with it.
TEST_F(QPSConditionTest, NotOfAnAndBecomesAnOrOfTheNegatedLeaves) {
    SQLRSSCNot c(both(compare(column(0), SQL_COMP_EQ, new SQLRSSCIntegerConst(1)),
                      compare(column(1), SQL_COMP_EQ, new SQLRSSCIntegerConst(2))));
    _qp_expr_node *nodes = translate(c);
    ASSERT_NE(nodes, nullptr);
    ASSERT_NE(nodes->next, nullptr);
    EXPECT_EQ(nodes->next->next, nullptr);
    for (_qp_expr_node *n = nodes; n; n = n->next) {
        EXPECT_EQ(n->flags, QPN_LEAF | QPN_OR);
        EXPECT_EQ(leafOf(n)->oper, OP_NE);
        EXPECT_EQ(single(leafOf(n)->first)->kind, QPS_COLUMN);
    }
    // The nodes keep the order of the conjuncts: the first still compares with 1.
    EXPECT_EQ(bindOf(single(leafOf(nodes)->second))->value->value.lng, 1);
    EXPECT_EQ(bindOf(single(leafOf(nodes->next)->second))->flags, QPSB_CONSTANT);
    // The library is asked about the operators as written, one question per comparison, although
    // the finished leaves carry OP_NE.
    EXPECT_EQ(QPSTestLibrary::asked, (std::vector<int>{OP_EQ, OP_EQ}));
    freeQPexprnode(nodes);
    EXPECT_TRUE(nothingLeft());
}

// Each row gives the operator code of the plain comparison and of its negation: LT is 5 and NOT LT
// is 4, which is also the code of GE.
TEST_F(QPSConditionTest, ComparisonOperatorsAndTheirNegations) {
    const struct {
        SQLCompOperator op;
        int code, negated;
    } cases[] = {{SQL_COMP_EQ, 1, 2}, {SQL_COMP_NE, 2, 1}, {SQL_COMP_LT, 5, 4},
                 {SQL_COMP_GT, 3, 6}, {SQL_COMP_LE, 6, 3}, {SQL_COMP_GE, 4, 5}};
    for (const auto &k : cases) {
        // The comparison is built twice because SQLRSSCNot takes over the one it is given; the
        // plain one stays with the unique_ptr.
        std::unique_ptr<SQLRSSCSearchCond> comparison(compare(column(0), k.op, new SQLRSSCIntegerConst(7)));
        SQLRSSCNot c(compare(column(0), k.op, new SQLRSSCIntegerConst(7)));
        _qp_expr_node *plain = translate(*comparison);
        _qp_expr_node *negated = translate(c);
        ASSERT_TRUE(plain && negated);
        EXPECT_EQ(leafOf(plain)->oper, k.code);
        EXPECT_EQ(leafOf(negated)->oper, k.negated);
        // A single negated leaf is still joined by AND. The change to OR shows when the negated
        // condition has several parts, as in the test above.
        EXPECT_EQ(negated->flags, QPN_LEAF | QPN_AND);
        freeQPexprnode(plain);
        freeQPexprnode(negated);
    }
    EXPECT_TRUE(nothingLeft());
}

// negateExpr changes the operator in place, so a second call must restore it: 17 becomes 20 and
// then 17 again. The operands are null here because the operator is all that matters.
TEST_F(QPSConditionTest, NegationPairsGoBothWays) {
    const int pairs[][2] = {{1, 2}, {3, 6}, {4, 5}, {11, 12}, {13, 14}, {15, 16}, {17, 20}, {19, 54}, {111, 112}};
    for (const auto &p : pairs) {
        _qp_expr e{nullptr, nullptr, p[0]};
        negateExpr(&e);
        EXPECT_EQ(e.oper, p[1]);
        negateExpr(&e);
        EXPECT_EQ(e.oper, p[0]);
    }
    // The reference operator of outer joins has no negation, and negateExpr ends the process on
    // it. EXPECT_DEATH runs the call in a child process, so the test itself carries on.
    _qp_expr bad{nullptr, nullptr, OP_REF_CLEAR};
    EXPECT_DEATH(negateExpr(&bad), "Unexpected operator 24");
}

TEST_F(QPSConditionTest, IsNullForms) {
    // never null: the leaf 0 = 1, built even when the library declines operator 1
    QPSTestLibrary::refused = {OP_EQ};
    SQLRSSCIsNull never(new SQLRSSCIntegerConst(5));
    _qp_expr_node *leaf = translate(never);
    ASSERT_NE(leaf, nullptr);
    // This leaf has neither the AND nor the OR flag, and its operands are plain binds, which is
    // why bindOf is used without single().
    EXPECT_EQ(leaf->flags, QPN_LEAF);
    EXPECT_EQ(leafOf(leaf)->oper, OP_EQ);
    EXPECT_EQ(bindOf(leafOf(leaf)->first)->value->value.lng, 0);
    EXPECT_EQ(bindOf(leafOf(leaf)->second)->value->value.lng, 1);
    freeQPexprnode(leaf);
    // a + b: the OR list of b IS NULL and a IS NULL (each put in front)
    SQLRSSCIsNull sum(new SQLRSSCAdd(column(0), column(1)));
    _qp_expr_node *list = translate(sum);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->next, nullptr);
    // Column 1 comes first because the walk over the sum puts each new leaf at the head of the
    // list.
    EXPECT_EQ(static_cast<_qps_column *>(leafOf(list)->first->value.ptr)->extra, 1);
    EXPECT_EQ(static_cast<_qps_column *>(leafOf(list->next)->first->value.ptr)->extra, 0);
    for (_qp_expr_node *n = list; n; n = n->next) {
        EXPECT_EQ(n->flags, 0xA);
        EXPECT_EQ(leafOf(n)->oper, QPS_IS_NULL);
        // IS NULL has one operand, so the second stays null.
        EXPECT_EQ(leafOf(n)->second, nullptr);
    }
    // NOT of it: IS NOT NULL leaves in an AND list
    negateExprnode(list);
    EXPECT_EQ(leafOf(list)->oper, QPS_IS_NOT_NULL);
    EXPECT_EQ(list->flags, QPN_LEAF | QPN_AND);
    freeQPexprnode(list);
    // a refused IS NULL frees what was built
    QPSTestLibrary::refused = {QPS_IS_NULL};
    EXPECT_EQ(translate(sum), nullptr);
    EXPECT_TRUE(nothingLeft());
}

TEST_F(QPSConditionTest, StringConstantsTheEmptyStringAndTheBindLimit) {
    // Property 4 limits the length of a bound string. With 10, the ten characters "0123456789"
    // still translate and the eleven of "0123456789x" are refused.
    QPSTestLibrary::properties[4] = 10;
    // The last three fields count only for rows that translate; the loop moves on after a refusal.
    const struct {
        std::string value;
        uint32_t propertyWord;
        bool translates;
        int dbs;
        unsigned length;
        std::string bound;
    } cases[] = {
        {"", 0, true, DBS_STRING, 1, " "},
        {"abc", 0, true, DBS_STRING, 3, "abc"},
        {"abc", 0x1000, true, DBS_SINGLE_BYTE_STRING, 3, "abc"},
        {"a\x9b", 0x1000, true, DBS_STRING, 2, "a\x9b"},
        {"0123456789", 0, true, DBS_STRING, 10, "0123456789"},
        {"0123456789x", 0, false, 0, 0, ""},
    };
    for (const auto &k : cases) {
        // With 0x1000 in this word "abc" is bound as a single-byte string. "a\x9b" stays
        // DBS_STRING under the same setting, because it has a byte above 0x7F.
        QPSTestLibrary::properties[20] = k.propertyWord;
        SQLRSSCComparison *c = static_cast<SQLRSSCComparison *>(compare(column(0), SQL_COMP_EQ, text(k.value)));
        _qp_expr_node *leaf = translate(*c);
        // The condition is gone before the leaf is read, so the bound text has to be held by the
        // leaf and not by the constant.
        delete c;
        ASSERT_EQ(leaf != nullptr, k.translates) << k.value;
        if (!leaf) continue;
        _qps_bind *bind = bindOf(single(leafOf(leaf)->second));
        EXPECT_EQ(bind->dbs_type, k.dbs) << k.value;
        EXPECT_EQ(bind->length, k.length) << k.value;
        EXPECT_EQ(bind->value->kind, QP_STRING);
        EXPECT_EQ(std::string(bind->value->value.str), k.bound);
        freeQPexprnode(leaf);
    }
    EXPECT_TRUE(nothingLeft());
}

// The bind's length is 16 bits: a longer value is refused even under a higher limit.
TEST_F(QPSConditionTest, ValuesTheStructureCannotHoldAreRefused) {
    // The limit is raised well above 16 bits so that the width of the length field is what
    // refuses: 65535 just fits, while 65536 would wrap to 0.
    QPSTestLibrary::properties[4] = 100000;
    SQLRSSCValueExpr *longest = text(std::string(65535, 'x'));
    SQLRSSCValueExpr *tooLong = text(std::string(65536, 'x'));
    _qp_operand *fits = longest->createQPoperand(&map, &params, id);
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(bindOf(fits)->length, 65535);
    // An operand made without a leaf around it is released with freeQPoperand.
    freeQPoperand(fits);
    EXPECT_EQ(tooLong->createQPoperand(&map, &params, id), nullptr);
    EXPECT_EQ(createQPbindOperand(JSQL_RAW, 65536, id), nullptr);
    EXPECT_EQ(createQPbindOperand(JSQL_STRING, 65536, id), nullptr);
    // These constants were never handed to a condition, so the test deletes them.
    delete longest;
    delete tooLong;
    // A time stamp constant is 64 bits wide and is bound as a 32-bit long. Both ends of the range
    // pass and one step beyond either is refused. The limits are widened to int64_t first, since
    // adding 1 to INT32_MAX as an int would overflow.
    const struct {
        int64_t value;
        bool translates;
    } stamps[] = {
        {INT32_MAX, true}, {INT32_MIN, true}, {int64_t{INT32_MAX} + 1, false}, {int64_t{INT32_MIN} - 1, false}};
    for (const auto &k : stamps) {
        SQLRSSCTimestampConst stamp(k.value);
        _qp_operand *o = stamp.createQPoperand(&map, &params, id);
        EXPECT_EQ(o != nullptr, k.translates) << k.value;
        if (o) {
            EXPECT_EQ(bindOf(o)->value->value.lng, static_cast<int32_t>(k.value));
        }
        // Also reached with null for the two refused values, which freeQPoperand has to accept.
        freeQPoperand(o);
    }
    EXPECT_TRUE(nothingLeft());
}

// A leaf has room for two operands, but LIKE with an escape needs three. Pattern and escape
// therefore share a sub-expression on the right that repeats the leaf's operator.
TEST_F(QPSConditionTest, AnsiLikeWithEscape) {
    SQLRSSCLike like(column(0, 0, JSQL_STRING), text("a!%%"), text("!"), true);
    _qp_expr_node *leaf = translate(like);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leafOf(leaf)->oper, OP_ALIKE);
    _qp_operand *right = leafOf(leaf)->second;
    ASSERT_EQ(right->kind, QP_SUBEXPR);
    auto *sub = static_cast<_qp_sub_expr *>(right->value.ptr);
    EXPECT_EQ(sub->oper, OP_ALIKE);
    // The pattern is bound unchanged; the escape character is not resolved during translation.
    EXPECT_STREQ(bindOf(sub->first)->value->value.str, "a!%%");
    EXPECT_STREQ(bindOf(sub->second)->value->value.str, "!");
    // The operator appears twice in the result but is asked about once.
    EXPECT_EQ(QPSTestLibrary::asked, std::vector<int>{OP_ALIKE});
    freeQPexprnode(leaf);
    // Without an escape no sub-expression is needed, and the pattern's bind is the right operand
    // itself.
    SQLRSSCLike regular(column(0, 0, JSQL_STRING), text("a.*"), nullptr, false);
    leaf = translate(regular);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leafOf(leaf)->oper, OP_LIKE);
    EXPECT_EQ(leafOf(leaf)->second->kind, QP_BIND_VAR);
    freeQPexprnode(leaf);
    EXPECT_TRUE(nothingLeft());
}

// A column of the enclosing query, outside the translated ones, is bound and recorded.
TEST_F(QPSConditionTest, AnOuterColumnIsBoundAtLevelMinusOne) {
    // This map has a single level, so a reference to level -1 finds no column in it and cannot
    // become one.
    SQLColumnRef2QDBColumnIdMap inner;
    auto *ids = new SQLQDBColumnId[1];
    ids[0].SetSQLQDBId(&table, &columns[0], 0, 0);
    ASSERT_TRUE(inner.PushMap(1, ids));
    SQLRSSCComparison *c = static_cast<SQLRSSCComparison *>(compare(column(0), SQL_COMP_EQ, column(3, -1)));
    _qp_expr_node *leaf = c->createQPexprnode(&inner, &params, id);
    delete c;
    ASSERT_NE(leaf, nullptr);
    _qps_bind *bind = bindOf(single(leafOf(leaf)->second));
    // No parameter feeds this bind, hence -1, and it is variable, not constant, because its value
    // comes from the outer row. Its type is taken from the reference's own descriptor.
    EXPECT_EQ(bind->param_id, -1);
    EXPECT_EQ(bind->flags, QPSB_VARIABLE);
    EXPECT_EQ(bind->dbs_type, DBS_INTEGER);
    ASSERT_EQ(params.outers.NrElements(), 1);
    params.outers.First();
    EXPECT_EQ(params.outers.GetCurrent()->level, -1);
    EXPECT_EQ(params.outers.GetCurrent()->column, 3);
    // The record points to the very bind inside the leaf, so a value written through it reaches
    // the condition.
    EXPECT_EQ(params.outers.GetCurrent()->bind, bind);
    freeQPexprnode(leaf);
    EXPECT_TRUE(nothingLeft());
}

TEST_F(QPSConditionTest, RefusalsFreeWhatWasBuilt) {
    // the library declines the second conjunct
    QPSTestLibrary::refused = {OP_GT};
    // The first conjunct is acceptable on its own, so a refusal of the second must also release
    // whatever was built for the first.
    SQLRSSCAnd declined(compare(column(0), SQL_COMP_EQ, new SQLRSSCIntegerConst(1)),
                        compare(column(1), SQL_COMP_GT, new SQLRSSCIntegerConst(2)));
    EXPECT_EQ(translate(declined), nullptr);
    // Cleared so that the next null can come from the operand and not from a declined operator.
    QPSTestLibrary::refused.clear();
    // an operand without a form: UPPER
    auto *upper = new SQLRSSCFold(true);
    upper->AppendArgument(column(0, 0, JSQL_STRING));
    SQLRSSCAnd noForm(compare(column(0), SQL_COMP_EQ, new SQLRSSCIntegerConst(1)),
                      compare(upper, SQL_COMP_EQ, text("A")));
    EXPECT_EQ(translate(noForm), nullptr);
    EXPECT_TRUE(nothingLeft());
}

// Every allocation refused in turn: each refusal answers null and leaves nothing.
TEST_F(QPSConditionTest, AFailedAllocationRefusesAndFreesWhatWasBuilt) {
    // The condition mixes nested ANDs, an OR, the two leaves of an IS NULL over a sum and a LIKE
    // with escape, so that a failure can strike at many different stages of building.
    SQLRSSCAnd c(both(compare(column(0), SQL_COMP_EQ, new SQLRSSCIntegerConst(1)),
                      new SQLRSSCOr(compare(column(1), SQL_COMP_LT, new SQLRSSCRealConst(2.5)),
                                    new SQLRSSCIsNull(new SQLRSSCAdd(column(0), column(1))))),
                 new SQLRSSCLike(column(0, 0, JSQL_STRING), text("x%"), text("!"), true));
    _qp_expr_node *nodes = nullptr;
    // Round n lets allocation n fail. If a full translation takes k allocations, rounds 1 to k
    // answer null and round k + 1 succeeds and ends the loop.
    for (long n = 1; !nodes; ++n) {
        // Stops the loop if the translation never succeeds.
        ASSERT_LT(n, 200);
        // The count restarts each round, because failAt is compared with the allocations of the
        // current translation.
        QPSTestLibrary::allocations = 0;
        QPSTestLibrary::failAt = n;
        nodes = translate(c);
        if (!nodes) {
            EXPECT_TRUE(nothingLeft()) << "allocation " << n;
        }
    }
    QPSTestLibrary::failAt = 0;
    // and the OR went in as one node of the AND list
    int count = 0;
    // Three nodes: the comparison, the OR and the LIKE. The inner AND leaves no node of its own.
    // QPN_LEAF is not checked, since the OR node holds a list.
    for (_qp_expr_node *n = nodes; n; n = n->next, ++count) EXPECT_TRUE(n->flags & QPN_AND);
    EXPECT_EQ(count, 3);
    freeQPexprnode(nodes);
    EXPECT_TRUE(nothingLeft());
}

// The types with a fixed size are given length 0 and get their own, 4 or 8, while strings and raw
// values keep the length passed in. Dates and time stamps are bound as longs too, but marked on
// the bind and not on the operand.
TEST_F(QPSConditionTest, BindOperandsByType) {
    const struct {
        SQLType type;
        unsigned length;
        int dbs, bindLength, kind, operandFlags, bindFlags;
    } cases[] = {
        {JSQL_INTEGER, 0, DBS_INTEGER, 4, QP_LONG, QPSO_LONG, QPSB_VARIABLE},
        {JSQL_INTERVAL_SECONDS, 0, DBS_INTEGER, 4, QP_LONG, QPSO_LONG, QPSB_VARIABLE},
        {JSQL_REAL, 0, DBS_REAL, 8, QP_DOUBLE, QPSO_DOUBLE, QPSB_VARIABLE},
        {JSQL_STRING, 12, DBS_STRING, 12, QP_STRING, QPSO_BUFFER, QPSB_VARIABLE},
        {JSQL_DATE, 0, DBS_DATE, 4, QP_LONG, 0, QPSB_VARIABLE | QPSB_DATE_LONG},
        {JSQL_TIMESTAMP, 0, DBS_TIMESTAMP, 4, QP_LONG, 0, QPSB_VARIABLE | QPSB_DATE_LONG},
        {JSQL_RAW, 6, DBS_RAW, 6, QP_STRING, QPSO_BUFFER, QPSB_VARIABLE},
    };
    for (const auto &k : cases) {
        _qp_operand *o = createQPbindOperand(k.type, k.length, id);
        ASSERT_NE(o, nullptr);
        _qps_bind *b = bindOf(o);
        EXPECT_EQ(b->dbs_type, k.dbs);
        EXPECT_EQ(b->length, k.bindLength);
        EXPECT_EQ(b->param_id, -1);
        EXPECT_EQ(b->flags, k.bindFlags);
        EXPECT_EQ(b->value->kind, k.kind);
        EXPECT_EQ(b->value->flags, k.operandFlags);
        freeQPoperand(o);
    }
    QPSTestLibrary::properties[4] = 5;
    EXPECT_EQ(createQPbindOperand(JSQL_STRING, 6, id), nullptr);
    EXPECT_NE(createQPbindOperand(JSQL_INTEGER, 6, id), nullptr);  // the limit is for strings
    // The integer operand above was not kept, so everything under the id is released at once.
    mem_reset_id(id);
}

// The positions 2 and 3 are constants, yet they are recorded in params.substrs and filled in by
// Bind() along with the parameter.
TEST_F(QPSConditionTest, ParametersAndConstantSubstringPositionsAreBoundAtEveryExecution) {
    SQLParameter parameter;
    parameter.SetType(JSQL_STRING, 4, 1);
    SQLRSSCSubstr substr(RefPtr<SQLRSSCValueExpr>(new SQLRSSCParameterRef(&parameter)),
                         RefPtr<SQLRSSCValueExpr>(new SQLRSSCIntegerConst(2)),
                         RefPtr<SQLRSSCValueExpr>(new SQLRSSCIntegerConst(3)));
    _qp_operand *o = substr.createQPoperand(&map, &params, id);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->kind, QP_SUBEXPR);
    auto *sub = static_cast<_qp_sub_expr *>(o->value.ptr);
    EXPECT_EQ(sub->oper, OP_INDEX);
    // A bind fed by a parameter carries that parameter's id, where other binds have -1.
    EXPECT_EQ(bindOf(sub->first)->param_id, static_cast<int32_t>(parameter.GetId()));
    EXPECT_EQ(bindOf(sub->second)->dbs_type, DBS_INTEGER);
    EXPECT_EQ(bindOf(sub->size)->dbs_type, DBS_INTEGER);
    EXPECT_EQ(params.params.NrElements(), 1);
    EXPECT_EQ(params.substrs.NrElements(), 1);
    SQLRSPrepareContext context;
    params.Prepare(&context);
    // Four characters fill the declared length of 4 exactly; the five set later are one too many.
    parameter.GetValueStore()->SetString(reinterpret_cast<const unsigned char *>("abcd"), 4);
    params.Bind();
    EXPECT_STREQ(bindOf(sub->first)->value->value.str, "abcd");
    EXPECT_EQ(bindOf(sub->second)->value->value.lng, 2);
    EXPECT_EQ(bindOf(sub->size)->value->value.lng, 3);
    // a value longer than its bind's buffer fails the execution and writes nothing
    parameter.GetValueStore()->SetString(reinterpret_cast<const unsigned char *>("abcde"), 5);
    try {
        params.Bind();
        // Reached only if Bind() does not throw.
        ADD_FAILURE() << "bound a value longer than its buffer";
    } catch (const SQLException &e) {
        EXPECT_EQ(e.GetKFXError(), 205);
    }
    // The text of the earlier successful Bind() is still there, so the length is checked before
    // anything is copied.
    EXPECT_STREQ(bindOf(sub->first)->value->value.str, "abcd");
    freeQPoperand(o);
    EXPECT_TRUE(nothingLeft());
}

TEST_F(QPSConditionTest, ATimestampOutside32BitsFailsTheBind) {
    SQLParameter parameter;
    parameter.SetType(JSQL_TIMESTAMP, 0, 1);
    SQLRSSCParameterRef ref(&parameter);
    _qp_operand *o = ref.createQPoperand(&map, &params, id);
    ASSERT_NE(o, nullptr);
    // 1 << 33 is 8589934592, whose low 32 bits are all zero: cut down to a long it would be bound
    // as 0 without notice. Bind() has to throw instead.
    parameter.GetValueStore()->SetTimestamp(int64_t{1} << 33);
    try {
        params.Bind();
        ADD_FAILURE() << "bound a time stamp outside 32 bits";
    } catch (const SQLException &e) {
        EXPECT_EQ(e.GetKFXError(), 205);
    }
    // The same operand is bound again after the failure, so a failed execution does not spoil the
    // next one.
    parameter.GetValueStore()->SetTimestamp(12345);
    params.Bind();
    EXPECT_EQ(bindOf(o)->value->value.lng, 12345);
    freeQPoperand(o);
    EXPECT_TRUE(nothingLeft());
}

}  // namespace
