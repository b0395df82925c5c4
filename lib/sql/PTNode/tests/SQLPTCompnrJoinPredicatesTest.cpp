// Company-number predicates of an ON condition: which make a company-number join, which
// narrow a table's company set, and the 42I89 errors, over a customer (left) and an order
// (right) table side by side.
#include "sql/PTNode/SQLPTCompnrJoinPredicates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Logger/tests/SQLTraceCapture.h"
#include "sql/VTNode/SQLVTJoin.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/Statement/tests/SQLPrepareTreeFixture.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"

namespace {

// Makes a new[] copy with room for the terminator, since the table constructor takes char pointers
// that a string literal cannot supply.
char *text(const char *s) { return std::strcpy(new char[std::strlen(s) + 1], s); }

// Puts the two tables under one pair level, as SQLPTJoin does before it maps the ON condition, so
// that Apply can be tested without parsing a statement. The restriction maps are built by hand in
// each test.
class CompnrJoinTest : public PrepareTreeTest {
protected:
    void SetUp() override {
        PrepareTreeTest::SetUp();
        customers.reset(new SQLVTTable(text("pxcus010"), text("c"), false));
        orders.reset(new SQLVTTable(text("pxord400"), text("o"), false));
        customers->MapColumnNamesToIds(&scope, &treeData, 0, nullptr);
        // Popped before the orders are mapped, so that each side is resolved on its own, as in a
        // real join.
        SQLVTScopeLevel *left = scope.Pop();
        orders->MapColumnNamesToIds(&scope, &treeData, 0, nullptr);
        SQLVTScopeLevel *right = scope.Pop();
        // Has to be read before the pair level takes over left.
        leftCols = left->GetNumCols();
        scope.Push(new SQLVTPairScopeLevel(left, right));
        // The company number is the last column of each table. With 5 customer and 4 order
        // columns, leftCols is 5, customerCompnr 4 and orderCompnr 8.
        customerCompnr = leftCols - 1;
        orderCompnr = leftCols + orders->GetNumCols() - 1;
    }
    // A company-number column reference of the join's level.
    const SQLVTSCColumnRef *columnRef(int position, int level = 0) {
        // refs owns the references for the whole test. It holds pointers, so growing the vector
        // does not move a reference handed out earlier. The descriptor is taken from level 0
        // whatever level says, because the pair level is the one set up here.
        refs.emplace_back(new SQLVTSCColumnRef(level, position, scope.GetColumnDescriptor(0, position)));
        return refs.back().get();
    }
    RefPtr<SQLVTCompnrSetExpr> joinedTo(int position, int level = 0) {
        // The null parameter makes Apply create one.
        return RefPtr<SQLVTCompnrSetExpr>(new SQLVTCompnrSetColumnRef(columnRef(position, level), nullptr));
    }
    static RefPtr<SQLVTCompnrSetExpr> constant(int compnr) {
        auto *set = new SQLVTCompnrSet;
        set->Add(compnr);
        return RefPtr<SQLVTCompnrSetExpr>(set);
    }
    // "" or the 42I89 message of applying restrictions to a join of type.
    std::string apply(SQLJoinType type, SQLVTCompnrRestrictionMap *restrictions, Bool ansi = false) {
        // A new object for each call, because Apply adds to its lists without clearing them. The
        // tables are shared by all calls of a test, so sets narrowed by one call stay narrowed for
        // the next.
        predicates.reset(new SQLPTCompnrJoinPredicates(type, leftCols, 7, ansi));
        try {
            predicates->Apply(restrictions, &scope, &treeData);
        } catch (const SQLExSyntaxError &e) {
            // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not
            // compile in a function that returns a string.
            EXPECT_STREQ(e.GetSQLState(), "42I89");
            return e.GetMessageText()->GetString();
        }
        return "";
    }

    SQLVTreeData treeData;
    SQLVTScope scope;
    std::unique_ptr<SQLVTTable> customers, orders;
    std::vector<std::unique_ptr<SQLVTSCColumnRef>> refs;
    std::unique_ptr<SQLPTCompnrJoinPredicates> predicates;
    int leftCols = 0, customerCompnr = 0, orderCompnr = 0;
};

// The restriction sits on the order column and refers to the customer column, the one direction
// Apply accepts.
TEST_F(CompnrJoinTest, RightCompanyFollowingTheLeftMakesACompanyJoin) {
    SQLVTCompnrRestrictionMap restrictions;
    restrictions.Insert(orderCompnr, joinedTo(customerCompnr));
    ASSERT_EQ(apply(SQL_INNER_JOIN, &restrictions), "");
    ASSERT_TRUE(predicates->IsCompnrJoin());
    ASSERT_EQ(predicates->GetColumnIds().size(), 1u);
    EXPECT_EQ(predicates->GetColumnIds()[0], customerCompnr);
    SQLParameter *parameter = predicates->GetParameters()[0];
    // The type was copied from the customer column's descriptor.
    EXPECT_EQ(parameter->GetType(), JSQL_INTEGER);
    // The order table now follows the parameter: bound, it names the one company.
    parameter->BindInteger(120);
    SQLVTCompnrSet set = orders->GetCompnrSetExpr()->Evaluate();
    EXPECT_TRUE(set.Contains(120));
    EXPECT_FALSE(set.Contains(121));
    // Only the table of the restricted column is narrowed; the customer side merely feeds the
    // parameter.
    EXPECT_TRUE(customers->GetCompnrSetExpr()->Evaluate().IsUnrestricted());
    // The map is used a second time on purpose: its expression now carries the parameter from the
    // first call, so Apply has to reuse it and not create another.
    EXPECT_EQ(apply(SQL_LEFT_OUTER_JOIN, &restrictions), "");
    EXPECT_TRUE(predicates->IsCompnrJoin());
    EXPECT_EQ(predicates->GetParameters()[0], parameter);  // the bound parameter is kept
}

TEST_F(CompnrJoinTest, CompanyJoinTraceNamesItsColumnsAndParameters) {
    SQLVTCompnrRestrictionMap restrictions;
    restrictions.Insert(orderCompnr, joinedTo(customerCompnr));
    ASSERT_EQ(apply(SQL_INNER_JOIN, &restrictions), "");
    // The unions take both tables over, so customers and orders are null from here on and must not
    // be used again in this test.
    SQLVTCompnrJoin join(SQL_INNER_JOIN, new SQLVTMultiCompnrUnion(customers.release()),
                         new SQLVTMultiCompnrUnion(orders.release()), nullptr, predicates->GetColumnIds(),
                         predicates->GetParameters(), treeData.GetDefaultDataLanguageParameter());
    const std::string trace = SQLCapturedTrace(SQLLogger::Tree::Vt, [&] { join.Log(); });
    EXPECT_NE(trace.find("VTCompnrJoin("), std::string::npos) << trace;
    EXPECT_NE(trace.find("JoinType: INNER JOIN"), std::string::npos) << trace;
    EXPECT_NE(trace.find("ColumnId: " + std::to_string(customerCompnr) + " Parameter: "), std::string::npos) << trace;
    // The join was built with a null condition, so the trace must have no section for one.
    EXPECT_EQ(trace.find("JoinCond:"), std::string::npos) << trace;
    // The order company number is the last column of the pair, so its position plus one is the
    // total of both sides.
    EXPECT_EQ(join.GetNumCols(), orderCompnr + 1);
}

// Each case inserts one restriction and expects the whole message, which also fixes the order of
// the checks: the FULL OUTER case that joins two columns is refused for its join type before its
// sides are looked at.
TEST_F(CompnrJoinTest, RefusedCombinations) {
    struct Case {
        SQLJoinType type;
        int restricted;  // 0 customer, 1 order company column
        int joinedTo;    // -1 a constant, 0 customer, 1 order, 2 an outer customer column
        Bool ansi;
        const char *message;
    } cases[] = {
        {SQL_INNER_JOIN, 0, 1, false,
         "Unsupported multi company_nr join; the column 'c._compnr' must identify a table from the right side of the "
         "join"},
        {SQL_INNER_JOIN, 1, 1, false,
         "Unsupported multi company_nr join; the column 'o._compnr' must identify a table from the left side of the "
         "join"},
        {SQL_INNER_JOIN, 0, 0, false,
         "Unsupported multi company_nr join; the columns 'c._compnr' and 'c._compnr' must identify tables from "
         "different sides of the join"},
        {SQL_RIGHT_OUTER_JOIN, 1, 0, false,
         "company_nr join predicate is only supported in the ON clause of INNER and LEFT OUTER joins"},
        {SQL_INNER_JOIN, 1, 2, false, "Outer column reference in multi company join predicate"},
        {SQL_FULL_OUTER_JOIN, 1, -1, false, "_compnr join predicate used in a FULL OUTER join"},
        {SQL_FULL_OUTER_JOIN, 0, 1, true, "company_nr join predicate used in a FULL OUTER join"},
        {SQL_LEFT_OUTER_JOIN, 0, -1, false,
         "Unsupported company join predicate; the right hand branch of the LEFT OUTER JOIN is not restricted"},
        {SQL_RIGHT_OUTER_JOIN, 1, -1, false,
         "Unsupported company join predicate; the left hand branch of the RIGHT OUTER JOIN is not restricted"},
    };
    // Every case throws before any set is intersected, so the cases can share the fixture's tables
    // without affecting each other.
    for (const Case &c : cases) {
        SQLVTCompnrRestrictionMap restrictions;
        const int restricted = c.restricted ? orderCompnr : customerCompnr;
        // Value 2 keeps the customer position but uses level 1. At level 0 the same position would
        // be accepted, so only the level can cause the refusal.
        RefPtr<SQLVTCompnrSetExpr> expr = c.joinedTo < 0    ? constant(100)
                                          : c.joinedTo == 2 ? joinedTo(customerCompnr, 1)
                                                            : joinedTo(c.joinedTo ? orderCompnr : customerCompnr);
        restrictions.Insert(restricted, expr);
        EXPECT_EQ(apply(c.type, &restrictions, c.ansi), c.message) << c.message;
    }
}

TEST_F(CompnrJoinTest, AnIntersectionOfTwoJoinPredicatesIsAConflict) {
    SQLVTCompnrRestrictionMap restrictions;
    // Both halves name the same valid customer column, so the refusal comes from there being two
    // references and not from a wrong side.
    restrictions.Insert(orderCompnr, RefPtr<SQLVTCompnrSetExpr>(new SQLVTCompnrSetIntersection(
                                         joinedTo(customerCompnr), joinedTo(customerCompnr))));
    EXPECT_EQ(apply(SQL_INNER_JOIN, &restrictions), "Conflict or unsupported combination in compnr restrictions");
}

// In a LEFT OUTER join the order side can be narrowed, while customers without a match must still
// be returned.
TEST_F(CompnrJoinTest, ConstantsNarrowOnlyTheSidesAJoinCannotNullOut) {
    SQLVTCompnrRestrictionMap restrictions;
    restrictions.Insert(orderCompnr, constant(200));
    EXPECT_EQ(apply(SQL_LEFT_OUTER_JOIN, &restrictions), "");
    // A constant narrows a table but records no column id, so the join stays an ordinary one.
    EXPECT_FALSE(predicates->IsCompnrJoin());
    SQLVTCompnrSet set = orders->GetCompnrSetExpr()->Evaluate();
    EXPECT_FALSE(set.IsUnrestricted());
    EXPECT_TRUE(set.Contains(200));
    EXPECT_TRUE(customers->GetCompnrSetExpr()->Evaluate().IsUnrestricted());

    // One applied restriction excuses the one that could not be applied.
    SQLVTCompnrRestrictionMap both;
    // The customer restriction is skipped and the order one applied. Alone, the first would raise
    // the error about the right hand branch, as in RefusedCombinations.
    both.Insert(customerCompnr, constant(300));
    both.Insert(orderCompnr, constant(300));
    EXPECT_EQ(apply(SQL_LEFT_OUTER_JOIN, &both), "");
    // Accepting the pair must not mean narrowing the customers: their set is still unrestricted.
    EXPECT_TRUE(customers->GetCompnrSetExpr()->Evaluate().IsUnrestricted());
}

}  // namespace
