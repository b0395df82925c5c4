// Hand-built execution trees over the network fetch, run through the database client against
// msqlite on a copy of the sample installation: every push-down, alone and combined, gives the
// rows of the same tree over a fetch that refuses every push; the driver-executed DELETE and
// UPDATE answer their row counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/user_info.h"
#include "hal/hal.h"
#include "attach/sample_session.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_updates.h"
#include "qpd/dd_access.h"
#include "qpd/dd_records.h"
#include "sql/Exception/SQLException.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/ExecTree/SQLETNetDelete.h"
#include "sql/ExecTree/SQLETNetUpdate.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCArithmetic.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCComparison.h"
#include "sql/RowSource/SC/SQLRSSCConstants.h"
#include "sql/RowSource/SC/SQLRSSCParameterRef.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSGroup.h"
#include "sql/RowSource/SQLRSJoin.h"
#include "sql/NetWork/SQLNetAgentClient.h"
#include "sql/RowSource/SQLRSNetFetch.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSort.h"
#include "sql/RowSource/tests/SQLRSRefusingNetFetch.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"
#include "sql/Schema/SQLSchemaMgr.h"
#include "sql/VTNode/SQLSortSpec.h"

namespace {

// Runs execution trees inside the test process. SetUp logs on and loads 200 customers and 50 order
// lines; rows builds a tree over a leaf fetch, runs it and gives each row as one text. A test
// makes the same tree over SQLRSNetFetch and over SQLRSRefusingNetFetch and compares the two
// lists, or checks counts that follow from the loaded numbers.
class NetFetchAgainstMsqlite : public zamo_test::SampleSession {
protected:
    void SetUp() override {
        SampleSession::SetUp();
        SQLNetAgentClientInstall();
        // Order lines of their own, referring to nothing: the driver changes such tables itself.
        std::ofstream(root_ + "/dd/dpylin/dpylin600")
            << "F\n:N    pylin600.linno\n:DO   pxcusno\nF\n:N    pylin600.qty\n"
               ":DO   pxqty\nI\n:I    1\n:A    1\n:DU   0\n:K  F pylin600.linno\n";
        // The driver asks for the company map, so that it maps the plans' logical companies.
        logOn(db("sample", ",compmap=yes"));
        // The session has to exist before the loads, which fall back on it when they are given no
        // other.
        transaction = kfx_start_session("t1");
        ASSERT_GT(transaction, 0);
        load("pxcus010", 1, 200);
        // Quantity is the line number modulo 10, so each quantity from 0 to 9 stands on five
        // lines. The join and the division test rest on this.
        load("pylin600", 1, 50);
        // The commit lets other sessions see the rows: the test with a second writer expects these
        // 50 lines plus its own.
        ASSERT_EQ(kfx_exec_db(KFX_COMMIT_TRANS, transaction), 0) << log();
    }
    void TearDown() override {
        SQLSchemaMgr::Exit();
        SampleSession::TearDown();
    }

    // n customers: cusno i, city one of four, limit i * 10.
    void load(const char *table, int company, int n, int in = 0, int first = 1) {
        // 0 stands for the fixture's own transaction. A failed ASSERT in here leaves load only;
        // the caller goes on.
        if (in == 0) in = transaction;
        kfx_cursor *handle = nullptr;
        ASSERT_EQ(kfx_open(&handle, table, company, nullptr, 0, in), 0) << kfx_errno << log();
        kfx_internal_cursor *cursor = nullptr;
        ASSERT_EQ(kfx_get_internal_cursor(&cursor, handle, company), 0) << kfx_errno;
        uint32_t argument = 0;
        // The first row number also decides whether the table is created: a load that starts at 1
        // creates it, one that starts later, such as at 51, adds to the table already there.
        if (first == 1) {
            ASSERT_EQ(kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno << log();
        }
        const _dd_table *dd = cursor->entry->info->table;
        const char *cities[] = {"Amsterdam", "Berlin", "Utrecht", "Rotterdam"};
        for (int i = first; i < first + n; ++i) {
            // Each row starts as a copy of the table's default row, so the columns not set below
            // hold their defaults.
            std::vector<unsigned char> row(dd->default_row, dd->default_row + dd->row_size);
            if (std::strcmp(table, "pylin600") == 0) {
                putNumber(dd, row, "linno", i);
                putNumber(dd, row, "qty", i % 10);
            } else {
                putNumber(dd, row, "cusno", i);
                // With 200 customers each city gets 50: customer 1 is in Berlin, customer 4 in
                // Amsterdam. Together with the seven names this gives 4 * 7 = 28 different pairs,
                // so a distinct projection has many duplicates to drop.
                putText(dd, row, "city", cities[i % 4]);
                putText(dd, row, "name", ("n" + std::to_string(i % 7)).c_str());
            }
            const kfx_update_record insert{1, 0, row.data()};
            ASSERT_EQ(kfx_do_exec_row(cursor, &insert, 0, 0), 0) << kfx_errno << log();
        }
    }
    static void putNumber(const _dd_table *dd, std::vector<unsigned char> &row, const char *column, long long v) {
        const _dd_column *c = ddcolumn_by_ddtable(dd, column);
        ASSERT_NE(c, nullptr);
        // Writes the number with its highest byte first, over the full width of the column. In
        // four bytes 258 becomes 0, 0, 1, 2; bits beyond the width are lost.
        for (int i = c->size - 1; i >= 0; --i, v >>= 8) row[c->offset + i] = static_cast<unsigned char>(v & 0xFF);
    }
    static void putText(const _dd_table *dd, std::vector<unsigned char> &row, const char *column, const char *v) {
        const _dd_column *c = ddcolumn_by_ddtable(dd, column);
        ASSERT_NE(c, nullptr);
        // The blanks go in first, so a shorter text ends up padded to the column's width. A longer
        // one is cut at that width, and no terminating zero is stored.
        std::memset(&row[c->offset], ' ', c->size);
        std::memcpy(&row[c->offset], v, std::min<size_t>(std::strlen(v), c->size));
    }

    // The rows of the tree made over a leaf, optimised, prepared, attached and run.
    template <class Leaf>
    std::vector<std::string> rows(const std::function<SQLRowSource *(SQLRSNetFetch *)> &tree, int company = 1,
                                  const char *table = "pxcus010") {
        try {
            // An exception turns into a failure with the log attached and an empty list, so the
            // calling test carries on with its own checks.
            return run<Leaf>(tree, company, table);
        } catch (const SQLException &e) {
            ADD_FAILURE() << e.GetSQLState() << " " << e.GetKFXError() << " " << e.GetMessageText()->GetString() << "\n"
                          << log();
            return {};
        }
    }
    template <class Leaf>
    std::vector<std::string> run(const std::function<SQLRowSource *(SQLRSNetFetch *)> &tree, int company,
                                 const char *table) {
        // The leaf type alone decides whether work can be pushed down; the tree function is the
        // same for both kinds.
        std::unique_ptr<SQLRowSource> root(tree(new Leaf(table, company, nullptr)));
        // The optimiser gives back the root to use from here on, which may be another object.
        // release hands the old one over first; otherwise reset would delete it even where it is
        // the very object returned.
        root.reset(root.release()->OptimizeRS());
        // When everything was pushed down, nothing is left above the fetch and the root itself is
        // one. Each run overwrites the flag, so a test must read it before its next run.
        wholeInDriver = dynamic_cast<SQLRSNetFetch *>(root.get()) != nullptr;
        SQLRSPrepareContext context;
        root->Prepare(&context);
        root->Attach(static_cast<unsigned>(reader ? reader : transaction));
        std::vector<std::string> out;
        root->Exec();
        while (root->Fetch()) {
            std::string row;
            // The columns are joined with commas, so a row of two line numbers reads 1,11.
            for (int c = 0; c < root->GetNumCols(); ++c)
                row += (c ? "," : "") + rstest::Text(root->GetValueStoreAddr(c));
            out.push_back(row);
        }
        // Break ends the execution and Close the tree's use. Tests that execute a tree more than
        // once call Break between the runs and Close only at the end.
        root->Break();
        root->Close();
        return out;
    }
    const SQLColumnDescriptor *column(const char *name, const char *table = "pxcus010") {
        // The schema is kept in the member so that it outlives this call, since the returned
        // descriptor belongs to it.
        schema = SQLSchemaMgr::GetSchema(table);
        for (int i = 0; i < schema->GetNumCols(); ++i)
            if (std::strcmp(schema->GetColumnDescriptor(i)->name, name) == 0) return schema->GetColumnDescriptor(i);
        ADD_FAILURE() << "no column " << name;
        return nullptr;
    }
    // Gives the position of the column counted from 0, or -1 for an unknown name without reporting
    // it; col also asks column, which does report it.
    int id(const char *name, const char *table = "pxcus010") {
        schema = SQLSchemaMgr::GetSchema(table);
        for (int i = 0; i < schema->GetNumCols(); ++i)
            if (std::strcmp(schema->GetColumnDescriptor(i)->name, name) == 0) return i;
        return -1;
    }
    SQLRSSCValueExpr *col(const char *name, const char *table = "pxcus010") {
        // The position counts from the first column of the table. That fits a tree over one fetch
        // and the left side of a join; for the right side the caller has to add the width of the
        // left.
        return new SQLRSSCColumnRef(0, id(name, table), column(name, table));
    }

    int transaction = 0;
    SQLSchemaPtr schema;
    bool wholeInDriver = false;  // the last tree optimised into one fetch
    int reader = 0;              // the transaction trees read in; 0: the loading one
};

// A comparison takes a list of expressions on either side; both lists hold one here. The new nodes
// are handed on and not deleted here.
SQLRSSCSearchCond *compare(SQLRSSCValueExpr *a, SQLCompOperator op, SQLRSSCValueExpr *b) {
    auto *l = new pSQLRSSCValueExprList;
    l->Append(a);
    auto *r = new pSQLRSSCValueExprList;
    r->Append(b);
    return new SQLRSSCComparison(l, op, r);
}

// The order of the items sets the column positions that a sort or group above the projection
// refers to.
SQLRowSource *project(SQLRowSource *in, std::initializer_list<SQLRSSCValueExpr *> items, Bool distinct) {
    auto *list = new SQLRSSCValueExprRefPtrList;
    for (SQLRSSCValueExpr *e : items) list->Append(RefPtr<SQLRSSCValueExpr>(e));
    return new SQLRSProject(in, list, distinct);
}

// Each key is a column position in the input row, counted from 0, and whether it descends: {1,
// true} sorts by the second column, highest first.
SQLRowSource *sort(SQLRowSource *in, std::initializer_list<std::pair<int, bool>> keys) {
    auto *specs = new SQLSortSpecList;
    for (const auto &[column, descending] : keys) specs->Append(SQLSortSpec(column, -1, descending ? 1 : 0));
    return new SQLRSSort(in, specs, true);
}

TEST_F(NetFetchAgainstMsqlite, EachPushDownAloneAndCombinedGivesTheEnginesRows) {
    // ordered says that the tree fixes the order of its rows. Without it the driver and the engine
    // may give the same rows in different orders, so both lists are sorted before they are
    // compared.
    struct Case {
        const char *name;
        std::function<SQLRowSource *(SQLRSNetFetch *)> tree;
        bool ordered;
    };
    const Case cases[] = {
        {"filter",
         [&](SQLRSNetFetch *f) {
             // Leaves the 50 customers 151 to 200.
             return project(new SQLRSFilter(f, compare(col("cusno"), SQL_COMP_GT, new SQLRSSCIntegerConst(150))),
                            {col("cusno"), col("city")}, false);
         },
         false},
        {"sort",
         [&](SQLRSNetFetch *f) {
             // Fifty customers share each city, so the second key is what makes the order
             // complete; without it the two lists could differ in the order within a city.
             return sort(project(f, {col("cusno"), col("city")}, false), {{1, true}, {0, false}});
         },
         true},
        {"group",
         [&](SQLRSNetFetch *f) {
             // Groups by column 1 of the projection, the city, and gives the city, the number of
             // rows and the sum of the customer numbers: four groups of 50 customers.
             auto *columns = new List<SQLRSGroupCol>;
             columns->Append(SQLRSGroupCol(1, -1));
             auto *specs = new List<SQLRSGroupSpec>;
             specs->Append(SQLRSGroupSpec(1, -1));
             specs->Append(SQLRSGroupSpec(SQL_SF_COUNT));
             SQLColumnDescriptor first = *column("cusno");
             // The group reads the projected row, where cusno stands at position 0. col would give
             // its position in the table instead.
             const RefPtr<SQLRSSCValueExpr> summed(new SQLRSSCColumnRef(0, 0, &first));
             specs->Append(SQLRSGroupSpec(SQL_SF_SUM, summed));
             return new SQLRSGroup(project(f, {col("cusno"), col("city")}, false), columns, specs);
         },
         false},
        {"distinct projection",
         [&](SQLRSNetFetch *f) {
             return project(f, {col("name"), col("city")}, true);
         },
         false},
        {"computed projection",
         [&](SQLRSNetFetch *f) {
             return project(f, {new SQLRSSCAdd(col("cusno"), new SQLRSSCIntegerConst(1)), col("name")}, false);
         },
         false},
        {"combined",
         [&](SQLRSNetFetch *f) {
             // Of customers 1 to 120, 30 are in Berlin, which leaves 90. The distinct drops none
             // of them, since cusno is part of the row; what counts is that filter, projection and
             // sort work together.
             SQLRowSource *filtered = new SQLRSFilter(
                 f,
                 new SQLRSSCAnd(compare(col("cusno"), SQL_COMP_LE, new SQLRSSCIntegerConst(120)),
                                compare(col("city"), SQL_COMP_NE,
                                        new SQLRSSCStringConst(reinterpret_cast<const unsigned char *>("Berlin"), 6))));
             return sort(project(filtered, {col("city"), col("cusno")}, true), {{0, false}, {1, true}});
         },
         true},
    };
    for (const Case &c : cases) {
        // The tree function is called once for each run and builds new nodes every time, since a
        // run uses its tree up.
        std::vector<std::string> pushed = rows<SQLRSNetFetch>(c.tree);
        std::vector<std::string> alone = rows<SQLRSRefusingNetFetch>(c.tree);
        if (!c.ordered) {
            std::sort(pushed.begin(), pushed.end());
            std::sort(alone.begin(), alone.end());
        }
        // Two empty lists would be equal and prove nothing, so the engine's side must have rows.
        EXPECT_FALSE(alone.empty()) << c.name;
        EXPECT_EQ(pushed, alone) << c.name;
    }
}

TEST_F(NetFetchAgainstMsqlite, AJoinOfTwoFetchesOfTheDriverRunsThere) {
    const char *lines = "pylin600";
    // Lines joined to the lines of the same quantity: a self-join the driver runs as one plan.
    auto joined = [&](auto leaf) {
        // leaf makes the right-hand fetch, so that both sides of the join are of the same kind. It
        // is captured by value because the returned function runs after this call has ended.
        return [&, leaf](SQLRSNetFetch *left) {
            SQLRSNetFetch *right = leaf();
            // In a joined row the right side's columns follow the left side's, so a right column
            // stands at the left width plus its own position.
            const int l = left->GetNumCols();
            SQLColumnDescriptor qty = *column("qty", lines), linno = *column("linno", lines);
            // Each quantity has five lines. Pairing a line with the later ones gives 4 + 3 + 2 + 1
            // = 10 rows, and the last line, which has no partner, adds one from the outer join: 11
            // for each quantity, 110 in all.
            auto *join = new SQLRSJoin(
                SQL_LEFT_OUTER_JOIN, left, right,
                new SQLRSSCAnd(
                    compare(col("qty", lines), SQL_COMP_EQ, new SQLRSSCColumnRef(0, l + id("qty", lines), &qty)),
                    compare(col("linno", lines), SQL_COMP_LT,
                            new SQLRSSCColumnRef(0, l + id("linno", lines), &linno))));
            return project(join, {col("linno", lines), new SQLRSSCColumnRef(0, l + id("linno", lines), &linno)}, false);
        };
    };
    auto pushed = rows<SQLRSNetFetch>(joined([&] { return new SQLRSNetFetch(lines, 1, nullptr); }), 1, lines);
    // Has to be checked before the refusing run below, which overwrites the flag.
    EXPECT_TRUE(wholeInDriver);
    auto alone =
        rows<SQLRSRefusingNetFetch>(joined([&] { return new SQLRSRefusingNetFetch(lines, 1, nullptr); }), 1, lines);
    std::sort(pushed.begin(), pushed.end());
    std::sort(alone.begin(), alone.end());
    // An outer join that matched nothing would still give the 50 left lines, so only a higher
    // number shows that pairs were found.
    EXPECT_GT(alone.size(), 50u);
    EXPECT_EQ(pushed, alone);
}

TEST_F(NetFetchAgainstMsqlite, AParameterIsBoundAgainAtEachExecution) {
    // The tree keeps a pointer to the parameter. Declared before the root, it is destroyed after
    // it.
    SQLParameter limit;
    limit.SetType(JSQL_INTEGER, 0, 1);
    std::unique_ptr<SQLRowSource> root(
        project(new SQLRSFilter(new SQLRSNetFetch("pxcus010", 1, nullptr),
                                compare(col("cusno"), SQL_COMP_GT, new SQLRSSCParameterRef(&limit))),
                {col("cusno")}, false));
    root.reset(root.release()->OptimizeRS());
    SQLRSPrepareContext context;
    root->Prepare(&context);
    root->Attach(static_cast<unsigned>(transaction));
    // A deadline far ahead travels as seconds left and stops nothing.
    HAL_clock now;
    ASSERT_EQ(HAL_getclock(&now), 0);
    root->SetTimeOut(now.seconds + 600);
    // The tree is prepared and attached once. Each round sets the value before Exec, and Break
    // ends the execution so that the next can start: 195 leaves customers 196 to 200, five rows,
    // and 198 leaves two.
    for (int bound : {195, 198}) {
        limit.BindInteger(bound);
        root->Exec();
        int n = 0;
        while (root->Fetch()) ++n;
        root->Break();
        EXPECT_EQ(n, 200 - bound);
    }
    root->Close();
}

TEST_F(NetFetchAgainstMsqlite, ADriverErrorLeavesTheStatementToRunAgain) {
    // 100 / (qty + :p) divides by zero on the lines of quantity 0 while :p is 0.
    const char *lines = "pylin600";
    SQLParameter shift;
    shift.SetType(JSQL_INTEGER, 0, 1);
    std::unique_ptr<SQLRowSource> root(project(
        new SQLRSFilter(new SQLRSNetFetch(lines, 1, nullptr),
                        compare(new SQLRSSCDivide(new SQLRSSCIntegerConst(100),
                                                  new SQLRSSCAdd(col("qty", lines), new SQLRSSCParameterRef(&shift))),
                                SQL_COMP_GE, new SQLRSSCIntegerConst(0))),
        {col("linno", lines)}, false));
    root.reset(root.release()->OptimizeRS());
    // If any node were left above the fetch, the engine might do the division, and the error would
    // not be the driver's.
    ASSERT_NE(dynamic_cast<SQLRSNetFetch *>(root.get()), nullptr);
    SQLRSPrepareContext context;
    root->Prepare(&context);
    root->Attach(static_cast<unsigned>(transaction));
    shift.BindInteger(0);
    // Exec stands outside the try block: the error is expected from a Fetch, possibly after some
    // rows have come.
    root->Exec();
    try {
        while (root->Fetch()) {
        }
        ADD_FAILURE() << "no division by zero";
    } catch (const SQLException &e) {
        // 22012 is the standard SQL state for division by zero.
        EXPECT_STREQ(e.GetSQLState(), "22012") << e.GetMessageText()->GetString();
    }
    // The failed execution is ended like a finished one. The same prepared tree then runs again
    // with the new value.
    root->Break();
    shift.BindInteger(1);
    root->Exec();
    int n = 0;
    while (root->Fetch()) ++n;
    // With 1 added the divisor runs from 1 to 10, so nothing fails and each quotient is at least
    // 0: all 50 lines pass.
    EXPECT_EQ(n, 50);
    root->Break();
    root->Close();
}

TEST_F(NetFetchAgainstMsqlite, APushedReadSeesItsOwnSessionsChangesAndNoOthers) {
    const char *lines = "pylin600";
    const int writer = kfx_start_session("t2");
    ASSERT_GT(writer, 0);
    load(lines, 1, 5, writer, 51);
    // The new rows are flushed but not committed, so the writer's own read must find them and the
    // other session's must not.
    ASSERT_EQ(kfx_flush(writer), 0) << kfx_errno << log();
    auto count = [&](int in) {
        // Makes rows attach its tree to the given session instead of the loading one.
        reader = in;
        return rows<SQLRSNetFetch>([&](SQLRSNetFetch *f) { return project(f, {col("linno", lines)}, false); }, 1, lines)
            .size();
    };
    EXPECT_EQ(count(writer), 55u);
    EXPECT_EQ(count(transaction), 50u);
    // Aborted, the rows are gone for the writer too.
    ASSERT_EQ(kfx_exec_db(KFX_ABORT_TRANS, writer), 0) << kfx_errno << log();
    const int again = kfx_start_session("t3");
    EXPECT_EQ(count(again), 50u);
}

TEST_F(NetFetchAgainstMsqlite, ASetValueOutsideItsDomainIsRefusedBeforeTheDriverRuns) {
    const char *lines = "pylin600";
    // This setting is global, not part of the fixture, so it is put back to 0 below before
    // anything else runs.
    user_info.domaincheck = 1;
    auto *values = new pSQLRSSCValueExprList;
    values->Append(new SQLRSSCIntegerConst(10000));  // pxqty: 0 to 9999
    auto *columns = new intList;
    columns->Append(id("qty", lines));
    // Without a condition the update is meant for all lines, so a refusal that came too late would
    // leave 10000 in the table for the last check to find.
    SQLETNetUpdate update(lines, 1, columns, values, nullptr);
    SQLRSPrepareContext context;
    update.Prepare(&context);
    update.Attach(static_cast<unsigned>(transaction));
    try {
        update.Exec();
        ADD_FAILURE() << "the domain let 10000 through";
    } catch (const SQLException &e) {
        EXPECT_STREQ(e.GetSQLState(), "23000");
        EXPECT_EQ(e.GetKFXError(), 205);
        EXPECT_STREQ(e.GetMessageText()->GetString(), "Domain contraint on column qty violated");
    }
    user_info.domaincheck = 0;
    update.Close();
    // Read in the transaction the update was attached to, which would see its change even without
    // a commit.
    const auto qty =
        rows<SQLRSNetFetch>([&](SQLRSNetFetch *f) { return project(f, {col("qty", lines)}, false); }, 1, lines);
    EXPECT_EQ(std::count(qty.begin(), qty.end(), "10000"), 0);
}

TEST_F(NetFetchAgainstMsqlite, TheLogicalCompanyOfAPlanIsMappedByTheDriver) {
    // Company 002 of the px package lives in company 001.
    const auto one = rows<SQLRSNetFetch>([&](SQLRSNetFetch *f) { return project(f, {col("cusno")}, false); }, 1);
    // Only company 1 was loaded, so the 200 rows for company 2 can come only through the company
    // map that SetUp asks for.
    const auto two = rows<SQLRSNetFetch>([&](SQLRSNetFetch *f) { return project(f, {col("cusno")}, false); }, 2);
    EXPECT_EQ(one.size(), 200u);
    EXPECT_EQ(one, two);
}

TEST_F(NetFetchAgainstMsqlite, SearchedDeleteAndUpdateAnswerTheirCounts) {
    const char *lines = "pylin600";
    try {
        SQLRSPrepareContext context;
        auto *values = new pSQLRSSCValueExprList;
        values->Append(new SQLRSSCIntegerConst(77));
        auto *columns = new intList;
        columns->Append(id("qty", lines));
        SQLETNetUpdate update(lines, 1, columns, values,
                              compare(col("linno", lines), SQL_COMP_LE, new SQLRSSCIntegerConst(10)));
        update.Prepare(&context);
        update.Attach(static_cast<unsigned>(transaction));
        EXPECT_EQ(update.Exec(), 10);
        SQLETNetDelete del(lines, 1, compare(col("linno", lines), SQL_COMP_GT, new SQLRSSCIntegerConst(40)));
        del.Prepare(&context);
        del.Attach(static_cast<unsigned>(transaction));
        EXPECT_EQ(del.Exec(), 10);
        // The same prepared delete runs again and finds its ten lines already gone.
        EXPECT_EQ(del.Exec(), 0);
        update.Close();
        del.Close();
    } catch (const SQLException &e) {
        FAIL() << e.GetSQLState() << " " << e.GetKFXError() << " " << e.GetMessageText()->GetString();
    }
    const auto qty =
        rows<SQLRSNetFetch>([&](SQLRSNetFetch *f) { return project(f, {col("qty", lines)}, false); }, 1, lines);
    // 50 lines less the ten deleted.
    EXPECT_EQ(qty.size(), 40u);
    // The loaded quantities go no higher than 9, so each 77 comes from the update.
    EXPECT_EQ(std::count(qty.begin(), qty.end(), "77"), 10);
}

}  // namespace
