// Row value constructors: an implicit row of a combined column becomes the row of its
// members, a braced list refuses a combined column, and compared rows are cut to the
// shorter one.
#include <gtest/gtest.h>

#include <string>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Statement/tests/SQLPrepareTreeFixture.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCPseudoColumnRef.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"

namespace {

// Resolves to a combined column of the given number of integer members.
class CombinedName : public SQLVTSCValueExpr {
public:
    explicit CombinedName(int members) : members(members) {}
    void Log() const override {}
    SQLVTSCValueExpr *Copy() override { return new CombinedName(members); }
    // Resolution replaces the node: the caller must go on with the returned pointer, since this
    // object is gone afterwards. The scope and tree data are ignored, which lets the tests pass
    // null for both. With two members the list holds 10 and 11.
    SQLVTSCValueExpr *MapColumnNamesToIds(SQLVTScope *, SQLVTreeData *, int, SQLVTWhereUsedMgr *, Bool) override {
        auto *list = new pSQLVTSCValueExprList;
        for (int i = 0; i < members; ++i) list->Append(new SQLVTSCIntegerConst(i + 10));
        auto *combined = new SQLVTSCPseudoColumnRef("pair", list);
        combined->SetLineNumber(7);
        // The object must live on the heap, and the deletion has to come after the loop, which
        // still reads members.
        delete this;
        return combined;
    }

private:
    int members;
};

// Walks the row with its own cursor, so the row cannot be const. Every element must be an integer
// constant, and each value is followed by a space, as in "10 11 ".
std::string Values(SQLVTSCRowValueConstr &row) {
    std::string out;
    for (Bool more = row.First(); more; more = row.Next())
        out += std::to_string(row.GetCurrent()->AsIntegerConst()->GetValue()) + " ";
    return out;
}

// The kind of row is settled by resolution: a combined column turns the implicit row into a pseudo
// column row that keeps the name, while a plain value stays implicit and has no name.
TEST(RowValueConstr, ImplicitRowOfACombinedColumnBecomesItsMembers) {
    SQLVTSCImplicitRowValueConstr row(new CombinedName(2));
    row.MapColumnNamesToIds(nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(row.GetType(), SQL_RVC_PSEUDO_COLUMN);
    EXPECT_STREQ(row.GetPseudoColumnName(), "pair");
    EXPECT_EQ(Values(row), "10 11 ");

    SQLVTSCImplicitRowValueConstr single(new SQLVTSCIntegerConst(5));
    single.MapColumnNamesToIds(nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(single.GetType(), SQL_RVC_IMPLICIT);
    EXPECT_EQ(single.GetPseudoColumnName(), nullptr);
    EXPECT_EQ(Values(single), "5 ");
}

TEST(RowValueConstr, BracedListRefusesACombinedColumn) {
    // One member is tried as well as two, because even a combined column that would fit in a
    // single position has to be refused inside braces.
    for (int members : {1, 2}) {
        SQLVTSCGenericRowValueConstr row;
        row.Append(new SQLVTSCIntegerConst(1));
        row.Append(new CombinedName(members));
        try {
            row.MapColumnNamesToIds(nullptr, nullptr, 0, nullptr);
            // Reached only if nothing was thrown, so a silently accepted combined column still
            // fails the test.
            ADD_FAILURE() << "accepted a combined column of " << members;
        } catch (const SQLExSyntaxError &e) {
            EXPECT_STREQ(e.GetSQLState(), "42I11");
            EXPECT_STREQ(e.GetMessageText()->GetString(), "Combined column 'pair' used in combined");
            EXPECT_EQ(e.GetLineNumber(), 7);
        }
    }
}

// The cuts are applied in turn to one row: 3 equals the size and changes nothing, 1 keeps just the
// first value, and 0 leaves an empty row.
TEST(RowValueConstr, TruncateKeepsTheFirstElements) {
    SQLVTSCGenericRowValueConstr row;
    for (int i = 1; i <= 3; ++i) row.Append(new SQLVTSCIntegerConst(i));
    row.Truncate(3);
    EXPECT_EQ(Values(row), "1 2 3 ");
    row.Truncate(1);
    EXPECT_EQ(Values(row), "1 ");
    row.Truncate(0);
    EXPECT_EQ(row.NrElements(), 0);
}

// A bare value counts as a row of one, so cusno = {1, 'a', 3} compares only cusno with 1. Types
// are matched by position: ckey starts with the text code, so {'a', 1} fits while {1, 'a'} fails
// at the first pair. The combined column may stand bare on either side but is refused within
// braces, even alone.
TEST_F(PrepareTreeTest, RowComparisons) {
    struct Case {
        const char *text;
        const char *error;  // "" when the statement prepares
    } cases[] = {
        {"SELECT cusno FROM pxcus010 WHERE {cusno, name} = {1, 'a'}", ""},
        {"SELECT cusno FROM pxcus010 WHERE {cusno, name} < {1, 'a'}", ""},
        {"SELECT cusno FROM pxcus010 WHERE {cusno, amount} #< {1, 2.5}", ""},
        // rows of different degree compare the common leading part
        {"SELECT cusno FROM pxcus010 WHERE {cusno, name} = {1}", ""},
        {"SELECT cusno FROM pxcus010 WHERE cusno = {1, 'a', 3}", ""},
        // the combined column ckey is (code, cusno)
        {"SELECT cusno FROM pxcus010 WHERE ckey = {'a', 1}", ""},
        {"SELECT cusno FROM pxcus010 WHERE ckey = {'a'}", ""},
        {"SELECT cusno FROM pxcus010 WHERE ckey = ckey", ""},
        {"SELECT cusno FROM pxcus010 WHERE ckey BETWEEN {'a', 1} AND {'b', 2}", ""},
        {"SELECT cusno FROM pxcus010 c WHERE EXISTS (SELECT * FROM pxcus010 d WHERE d.ckey = c.ckey)", ""},
        {"SELECT cusno FROM pxcus010 WHERE ckey = {1, 'a'}", "42T01 Incompatible types for comparison operator '='"},
        {"SELECT cusno FROM pxcus010 WHERE {cusno, name} = {'a', 1}",
         "42T01 Incompatible types for comparison operator '='"},
        {"SELECT cusno FROM pxcus010 WHERE {cusno, ckey} = {1, 'a'}", "42I11 Combined column 'ckey' used in combined"},
        {"SELECT cusno FROM pxcus010 WHERE {ckey} = {'a', 1}", "42I11 Combined column 'ckey' used in combined"},
        {"SELECT cusno FROM pxcus010 WHERE {cusno} BETWEEN {1} AND {ckey}",
         "42I11 Combined column 'ckey' used in combined"},
        {"SELECT cusno FROM pxcus010 WHERE {cusno, nosuch} = {1, 2}", "42I03 Unknown column 'nosuch'"},
    };
    // The helper gives an empty text for a statement that prepares, so accepted and refused rows
    // share one comparison.
    for (const Case &c : cases) EXPECT_EQ(failure(c.text), c.error) << c.text;
}

}  // namespace
