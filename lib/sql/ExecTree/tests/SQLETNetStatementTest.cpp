// The driver-executed DELETE and UPDATE: their encoding, the same-driver rule, the
// parameters they bind, and the checks of SET values before anything is sent.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "dbc/tests/dbc_fixture.h"
#include "sql/Exception/SQLException.h"
#include "sql/ExecTree/SQLETNetDelete.h"
#include "sql/ExecTree/SQLETNetUpdate.h"
#include "sql/NetWork/tests/SQLPlanBytes.h"
#include "sql/NetWork/tests/SQLScriptedDriver.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/Parameter/SQLDistinctParameters.h"
#include "sql/RowSource/SC/SQLRSSCArithmetic.h"
#include "sql/RowSource/SC/SQLRSSCInSet.h"
#include "sql/RowSource/SC/SQLRSSCParameterRef.h"
#include "sql/RowSource/SC/SQLRSSCSubqueryPredicates.h"
#include "sql/RowSource/SQLRSNetFetch.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/RowSource/tests/SQLRSTestSupport.h"
#include "sql/Schema/tests/SQLDictionaryDouble.h"

using namespace planbytes;
using namespace rstest;

namespace {

// Column s holds four bytes, so the seven characters of "toolong" cannot be converted into it.
const SQLDDColumn kA{"a", 3, 4, 1, 0, 0, nullptr};
const SQLDDColumn kS{"s", 6, 4, 1, 0, 4, nullptr};
const SQLDDColumn *const kColumns[] = {&kA, &kS};
// Both tables have the same columns, so what sets them apart in these tests is their name and the
// driver it leads to.
const SQLDDTable kCustomers{"pxcus001", kColumns, 2, {nullptr, nullptr}, nullptr};
const SQLDDTable kOrders{"pxord001", kColumns, 2, {nullptr, nullptr}, nullptr};

class NetStatement : public DbcFixture {
protected:
    void SetUp() override {
        DbcFixture::SetUp();
        // Two different database specifications make pxcus and pxord belong to different drivers,
        // which the QP060 test depends on.
        write("lib/tabledef6.2", "pxcus:*:msqlite(db=a)\npxord:*:msqlite(db=b)\n");
        dictionary.Table(kCustomers).Table(kOrders);
        dictionary.compnrOffsets["pxcus001"] = 100;  // the statement carries the number it is given
    }
    void TearDown() override {
        // The check is a static member shared by all tests. Restoring it here also covers a test
        // that ended early with its own check still in place.
        SQLETNetUpdate::sCheckColumn = previousCheck;
        DbcFixture::TearDown();
    }
    // The update that receives the list deletes it, so callers pass the result straight on.
    static intList *Ids(std::initializer_list<int> ids) {
        auto *l = new intList;
        for (int i : ids) l->Append(i);
        return l;
    }
    SQLDictionaryDouble dictionary;
    // Read when the fixture is constructed, before a test body can replace the check.
    SQLETNetUpdate::ColumnCheck previousCheck = SQLETNetUpdate::sCheckColumn;
};

TEST_F(NetStatement, ADeleteWithoutConditionSendsNull) {
    SQLETNetDelete all("pxcus001", 3, nullptr);
    // The head carries company 3 although the dictionary has an offset of 100 for this table. The
    // last item, 40, stands where the condition would be.
    EXPECT_EQ(Hex(all.GetTokenString()), Seq({T(330), M("pxcus001"), B2(3), T(40)}));
}

TEST_F(NetStatement, AnUpdateWritesItsPairsThenItsCondition) {
    SQLParameter p;
    p.SetType(JSQL_INTEGER, 0, 1);
    // The parameter in a SET value and in the condition is bound once.
    SQLETNetUpdate update("pxcus001", 3, Ids({0}), Exprs({new SQLRSSCParameterRef(&p)}),
                          Cmp(Col(0), SQL_COMP_LT, new SQLRSSCParameterRef(&p)));
    // The same bytes are expected in the SET value and in the condition, since both refer to the
    // parameter by the same id.
    const std::string parameter = Seq({T(541), B4(static_cast<int>(p.GetId())), T(102), B4(0), B4(1)});
    // Behind the head come the number of pairs, the column id with its value, and then the
    // comparison with its two operands.
    EXPECT_EQ(Hex(update.GetTokenString()), Seq({T(331), M("pxcus001"), B2(3), B2(1), B4(0), parameter, T(412), B2(1),
                                                 T(540), B2(0), B2(0), parameter}));
    // Two references, but one entry in the list.
    EXPECT_EQ(update.Parameters().NrElements(), 1);
}

TEST_F(NetStatement, AConditionOnAnotherDriversTableIsQP060) {
    struct Case {
        bool update;
        const char *text;
    } cases[] = {{false, "Search condition and delete are handled by different database drivers"},
                 {true, "Search condition and update are handled by different database drivers"}};
    for (const Case &c : cases) {
        // The condition reads pxord001, which the table definitions give to the other database.
        SQLRSSCSearchCond *other = new SQLRSSCExists(new SQLRSNetFetch("pxord001", 3, nullptr));
        try {
            // Constructing a temporary is enough, because the drivers are compared in the
            // constructor.
            if (c.update)
                SQLETNetUpdate("pxcus001", 3, Ids({0}), Exprs({Int(1)}), other);
            else
                SQLETNetDelete("pxcus001", 3, other);
            ADD_FAILURE() << c.text;
        } catch (const SQLException &e) {
            EXPECT_STREQ(e.GetSQLState(), "QP060");
            EXPECT_STREQ(e.GetMessageText()->GetString(), c.text);
        }
    }
}

// Covers both ways a value can fail. In the first case it converts and the domain refuses it; in
// the second the conversion fails, so the domain is not asked and no check is supplied. Both carry
// number 205, so the state and the text tell them apart.
TEST_F(NetStatement, SetValuesAreCheckedBeforeAnythingIsSent) {
    struct Case {
        const char *name;
        int column;
        // A function rather than an expression, because the update takes over the expression and
        // it should be created only when its case runs.
        std::function<SQLRSSCValueExpr *()> value;
        int (*check)(const char *, const SQLDDColumn *, const unsigned char *);
        const char *state;
        int native;
        const char *text;
    } cases[] = {
        {"domain", 0, [] { return Int(7); },
         [](const char *, const SQLDDColumn *, const unsigned char *row) {
             // The value stands at its column's offset, most significant byte first.
             return row[3] == 7 ? 0 : 1;
         },
         "23000", 205, "Domain contraint on column a violated"},
        {"conversion", 1, [] { return Str("toolong"); }, nullptr, "22001", 205, "Value cannot be assigned to column s"},
    };
    for (const Case &c : cases) {
        if (c.check) SQLETNetUpdate::sCheckColumn = c.check;
        SQLETNetUpdate update("pxcus001", 3, Ids({c.column}), Exprs({c.value()}), nullptr);
        SQLRSPrepareContext context;
        // The statement is not attached and no driver answer is queued: Exec has to fail on the
        // value before it needs either.
        update.Prepare(&context);
        try {
            update.Exec();
            ADD_FAILURE() << c.name;
        } catch (const SQLException &e) {
            EXPECT_STREQ(e.GetSQLState(), c.state) << c.name;
            EXPECT_EQ(e.GetKFXError(), c.native) << c.name;
            EXPECT_STREQ(e.GetMessageText()->GetString(), c.text) << c.name;
        }
        // Otherwise the conversion case would run with the domain case's check.
        SQLETNetUpdate::sCheckColumn = previousCheck;
    }
}

TEST_F(NetStatement, AValueOfTheTargetRowIsLeftToTheDriver) {
    // Preparing a reference to the target row would fail here: there is no row to read.
    SQLETNetUpdate update("pxcus001", 3, Ids({0}), Exprs({new SQLRSSCAdd(Col(0), Int(1))}), nullptr);
    SQLRSPrepareContext context;
    EXPECT_NO_THROW(update.Prepare(&context));
}

TEST_F(NetStatement, TheDriversRowCountIsTheAnswerAndAFailedCheckSendsNothing) {
    ScriptedDriver driver;
    SQLETNetDelete del("pxcus001", 3, Cmp(Col(0), SQL_COMP_GT, Int(5)));
    SQLRSPrepareContext context;
    del.Prepare(&context);
    del.Attach(1);
    // Taken after Prepare and Attach, yet the three kinds expected below are prepare, attach and
    // exec. The first two therefore wait at the client and travel with the execution in one
    // message.
    const size_t before = driver.sent.size();
    // The answer must be queued before Exec, which reads it. It names the statement by its SQL id
    // and reports 3 rows.
    driver.answers.push_back(Framed({RowsProcessed(static_cast<int>(del.GetSQLId()), 3)}));
    EXPECT_EQ(del.Exec(), 3);
    ASSERT_EQ(driver.sent.size(), before + 1);
    EXPECT_EQ(driver.Kinds(before), (std::vector<int>{SQLNWTPacketPrepare, SQLNWTPacketAttach, SQLNWTPacketExec}));
    del.Close();

    // Refuses every value, so the execution below must stop at the check.
    SQLETNetUpdate::sCheckColumn = [](const char *, const SQLDDColumn *, const unsigned char *) { return 0; };
    SQLETNetUpdate update("pxcus001", 3, Ids({0}), Exprs({Int(1)}), nullptr);
    update.Prepare(&context);
    update.Attach(1);
    // Counted after Attach, so that a message sent by the failing Exec would show as a difference.
    const size_t sent = driver.sent.size();
    EXPECT_THROW(update.Exec(), SQLException);
    EXPECT_EQ(driver.sent.size(), sent);
    // A valid value on the next execution goes out.
    SQLETNetUpdate::sCheckColumn = previousCheck;
    driver.answers.push_back(Framed({RowsProcessed(static_cast<int>(update.GetSQLId()), 0)}));
    // The same update runs again without a new Prepare, so a failed check leaves it usable. An
    // answer of 0 rows is a result, not an error.
    EXPECT_EQ(update.Exec(), 0);
    EXPECT_EQ(driver.sent.size(), sent + 1);
}

// The driver runs these statements whole: a list it cannot count fails the statement before
// anything is sent, with the list and the limit named.
TEST_F(NetStatement, AListPastTheDriversCountIsRefusedByName) {
    // Builds a set of n integer constants; the IN predicate receives the list.
    auto members = [](int n) {
        auto *set = new pSQLRSSCValueExprList;
        for (int i = 0; i < n; ++i) set->Append(Int(i));
        return set;
    };
    // Each pair names column 0 again, as only the length of the lists matters here.
    auto pairs = [](int n) {
        auto *ids = new intList;
        auto *values = new pSQLRSSCValueExprList;
        for (int i = 0; i < n; ++i) {
            ids->Append(0);
            values->Append(Int(i));
        }
        return std::make_pair(ids, values);
    };
    // 32768 is the first length past the limit. 65537 would become 1 if it were cut to the two
    // bytes of the count, so it shows that the full number is tested and not what remains of it.
    struct Case {
        const char *name;
        std::function<void()> build;
        const char *text;
    } cases[] = {
        {"IN list of a DELETE", [&] { SQLETNetDelete("pxcus001", 3, new SQLRSSCInSet(Col(0), members(32768))); },
         "The IN list has 32768 elements; a driver takes at most 32767"},
        {"UPDATE value list",
         [&] {
             auto [ids, values] = pairs(65537);
             SQLETNetUpdate("pxcus001", 3, ids, values, nullptr);
         },
         "The UPDATE value list has 65537 elements; a driver takes at most 32767"},
    };
    for (const Case &c : cases) {
        try {
            // Nothing is prepared or executed: the refusal has to come while the statement is
            // being encoded.
            c.build();
            ADD_FAILURE() << c.name;
        } catch (const SQLException &e) {
            EXPECT_STREQ(e.GetSQLState(), "QP999") << c.name;
            EXPECT_EQ(e.GetKFXError(), 215) << c.name;
            EXPECT_STREQ(e.GetMessageText()->GetString(), c.text) << c.name;
        }
    }
    // At the limit the list goes to the driver.
    SQLETNetDelete fits("pxcus001", 3, new SQLRSSCInSet(Col(0), members(32767)));
    // Compares only the start, up to the column operand of the IN predicate; the 32767 members
    // behind it are not spelled out.
    EXPECT_EQ(Hex(fits.GetTokenString()).substr(0, 68), Seq({T(330), M("pxcus001"), B2(3), T(421), T(540)}));
}

// The condition's parameters are found by id: twice as many cost about twice the comparisons.
TEST_F(NetStatement, CollectingParametersStaysLinear) {
    // Answers how many comparisons one construction costs. The counter is static and keeps
    // growing, so the value before is subtracted.
    auto comparisons = [](int n) {
        const std::vector<std::unique_ptr<SQLParameter>> parameters = IntegerParameters(n);
        const unsigned long long before = SQLDistinctParameters::sComparisons;
        SQLETNetDelete del("pxcus001", 3, new SQLRSSCInSet(Col(0), EachTwice(parameters)));
        // The condition holds each parameter twice, and the second occurrence must not add an
        // entry.
        EXPECT_EQ(del.Parameters().NrElements(), n);
        return SQLDistinctParameters::sComparisons - before;
    };
    const unsigned long long small = comparisons(8000), large = comparisons(16000);
    // Guards against a counter that no longer counts, with which the ratio below would hold
    // trivially.
    EXPECT_GE(small, 8000u);
    // Twice the parameters cost about twice the comparisons when the search is linear and about
    // four times when it is quadratic; a factor of 3 separates the two.
    EXPECT_LE(large, 3 * small) << small << " then " << large;
}

using NetStatementDeathTest = NetStatement;

// The expected message contains the class name that the derived constructor hands to the base,
// followed by the operation.
TEST_F(NetStatementDeathTest, RowSourceOperationsStop) {
    SQLETNetDelete all("pxcus001", 3, nullptr);
    EXPECT_DEATH(all.Fetch(), "Unexpected message SQLETNetDelete::Fetch");
    EXPECT_DEATH(all.SetHints(nullptr), "Unexpected message SQLETNetDelete::SetHints");
}

}  // namespace
