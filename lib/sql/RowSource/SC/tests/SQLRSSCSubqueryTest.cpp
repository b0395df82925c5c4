// EXISTS, IN and scalar subqueries over leaves that count their executions: uncorrelated
// ones run once per execution, correlated ones once per row; IN's NULL rules and equality;
// 21000; failures leave every leaf broken; kept trees follow new parameters; outer columns
// survive simplification.
#include <gtest/gtest.h>

#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCScalarSubquery.h"
#include "sql/RowSource/SC/SQLRSSCSubstr.h"
#include "sql/RowSource/SQLRSKeyLimit.h"
#include "sql/RowSource/SC/SQLRSSCSubqueryPredicates.h"
#include "sql/RowSource/SC/tests/SQLRSSCExprHarness.h"
#include "sql/Visitors/SQLExprPropertyVisitors.h"

using namespace rstest;

namespace {
// Tests loop over both modes because a leaf that accepts a pushed condition takes the place of the
// filter above it, while one that refuses leaves the filter standing. Results and execution counts
// must be the same either way.
const SQLRSMemFetch::Mode kModes[] = {SQLRSMemFetch::RefuseAll, SQLRSMemFetch::AcceptAndEvaluate};

// n rows (i, i mod 7, "s<i>").
std::shared_ptr<SQLMemTable> numbers(int n) {
    auto t = std::make_shared<SQLMemTable>();
    t->columns = {IntColumn("a"), IntColumn("b"), StrColumn("s")};
    for (int i = 0; i < n; ++i)
        t->AddRow([&](SQLValueStore *v) {
            v[0].SetInteger(i);
            // Column b cycles through 0..6, and the expected counts rest on that: with n = 10 it
            // holds 0,1,2,3,4,5,6,0,1,2, so as a set it is just {0..6}.
            v[1].SetInteger(i % 7);
            const std::string s = "s" + std::to_string(i);
            v[2].SetString(reinterpret_cast<const unsigned char *>(s.data()), static_cast<unsigned>(s.size()));
        });
    return t;
}

// A one-column table of the given values ("N" NULL, "r:1.0" a REAL, "'a  '" a string).
std::shared_ptr<SQLMemTable> column(const std::vector<std::string> &values, SQLColumnDescriptor d = IntColumn("v")) {
    auto t = std::make_shared<SQLMemTable>();
    t->columns = {d};
    for (const std::string &v : values)
        t->AddRow([&](SQLValueStore *s) {
            // The order of the tests matters: whatever is not "N", "r:" or quoted falls through to
            // std::stoi, which throws on text that is no number. Blanks inside the quotes survive,
            // since only the two quote characters are cut off: "'a  '" has five characters and
            // stores three.
            if (v == "N")
                s[0].SetNull();
            else if (v.rfind("r:", 0) == 0)
                s[0].SetReal(std::stod(v.substr(2)));
            else if (v[0] == '\'')
                s[0].SetString(reinterpret_cast<const unsigned char *>(v.data() + 1),
                               static_cast<unsigned>(v.size() - 2));
            else
                s[0].SetInteger(std::stoi(v));
        });
    return t;
}

// Scope level -1 means the row one query further out, so inside a subquery this names a column of
// the row being filtered, not one of the subquery's own row.
SQLRSSCColumnRef *Outer(int column, SQLColumnDescriptor d = IntColumn()) {
    return new SQLRSSCColumnRef(-1, column, &d);
}

// A condition always TRUE that reads the outer row: makes a subquery correlated.
SQLRSSCSearchCond *ReadsOuter() {
    // IS NULL answers TRUE or FALSE but not UNKNOWN, so one side of the OR holds for any outer
    // value, NULL included. A test such as x = x would turn UNKNOWN on NULL and lose rows.
    return new SQLRSSCOr(new SQLRSSCIsNull(Outer(0)), new SQLRSSCNot(new SQLRSSCIsNull(Outer(0))));
}

// Rows of a filter over the outer table whose condition make builds with the inner leaf.
struct FilterRun {
    std::string rows;
    // Exec calls that reached the inner leaf during the whole run; this is what tells one run per
    // execution from one run per outer row.
    int innerExecs;
};
FilterRun filterRows(const std::shared_ptr<SQLMemTable> &outer, const std::shared_ptr<SQLMemTable> &inner,
                     SQLRSMemFetch::Mode mode,
                     const std::function<SQLRSSCSearchCond *(SQLRSMemFetch *innerLeaf)> &make) {
    // The leaf is made before the tree so that make can nest it wherever it likes in the
    // condition, while this function keeps a pointer for reading its counter.
    auto *leaf = new SQLRSMemFetch(inner, mode);
    auto *root = new SQLRSFilter(new SQLRSMemFetch(outer, mode), make(leaf));
    int execs = 0;
    // The counter is copied inside the callback because the leaf belongs to the tree handed to
    // RunText; once that call returns, neither root nor leaf may be touched.
    const std::string rows = RunText(root, [&] { execs = leaf->execCalls; });
    return {rows, execs};
}
}  // namespace

TEST(SQLRSSCSubquery, UncorrelatedRunsOncePerExecutionCorrelatedOncePerRow) {
    auto outer = numbers(1000), inner = numbers(10);
    for (SQLRSMemFetch::Mode mode : kModes) {
        // Nothing in this subquery reads the outer row, so the answer found for the first of the
        // 1000 rows has to serve the other 999.
        FilterRun exists = filterRows(outer, inner, mode, [](SQLRSMemFetch *leaf) { return new SQLRSSCExists(leaf); });
        EXPECT_EQ(exists.innerExecs, 1);
        FilterRun in = filterRows(outer, inner, mode, [](SQLRSMemFetch *leaf) {
            return new SQLRSSCInSubquery(Col(0), new SQLRSProject(
                                                     leaf,
                                                     [] {
                                                         auto *l = new SQLRSSCValueExprRefPtrList;
                                                         l->Append(RefPtr<SQLRSSCValueExpr>(Col(1)));
                                                         return l;
                                                     }(),
                                                     false));
        });
        EXPECT_EQ(in.innerExecs, 1);
        // Semicolons stand between rows, so the seven matching rows show six of them. Duplicates
        // in the inner column (0, 1 and 2 come twice) do not repeat an outer row.
        EXPECT_EQ(std::count(in.rows.begin(), in.rows.end(), ';'), 6);  // 0..6 are in {0..6}
        // Here inner a = outer b. Outer b lies in 0..6 and inner a covers 0..9, so each outer row
        // finds its match and all 1000 pass, giving 999 separators; the leaf must run anew for
        // each of them.
        FilterRun correlated = filterRows(outer, inner, mode, [](SQLRSMemFetch *leaf) {
            return new SQLRSSCExists(new SQLRSFilter(leaf, Cmp(Col(0), SQL_COMP_EQ, Outer(1))));
        });
        EXPECT_EQ(correlated.innerExecs, 1000);
        EXPECT_EQ(std::count(correlated.rows.begin(), correlated.rows.end(), ';'), 999);
        // ReadsOuter filters nothing out; it only ties the subquery to the outer row. The answers
        // stay those of a plain IN over 0..9, ten rows and nine separators, but the leaf is
        // executed 1000 times.
        FilterRun correlatedIn = filterRows(outer, inner, mode, [](SQLRSMemFetch *leaf) {
            return new SQLRSSCInSubquery(Col(0), new SQLRSFilter(leaf, ReadsOuter()));
        });
        EXPECT_EQ(correlatedIn.innerExecs, 1000);
        EXPECT_EQ(std::count(correlatedIn.rows.begin(), correlatedIn.rows.end(), ';'), 9);
    }
}

TEST(SQLRSSCSubquery, TheLeafThatTookTheOuterReferenceIsVariable) {
    auto inner = numbers(3);
    for (SQLRSMemFetch::Mode mode : kModes) {
        auto *leaf = new SQLRSMemFetch(inner, mode);
        // OptimizeRS may hand back a different node than it was called on, so only the returned
        // pointer may be used. In the accepting mode the filter is gone and the leaf itself
        // carries the condition.
        SQLRowSource *subquery = (new SQLRSFilter(leaf, Cmp(Col(0), SQL_COMP_EQ, Outer(1))))->OptimizeRS();
        if (mode == SQLRSMemFetch::AcceptAndEvaluate) {
            EXPECT_EQ(subquery, leaf);
        }
        // The visitor has to find the outer reference even when it sits inside the leaf. Were it
        // missed, the subquery would pass for uncorrelated and the answer for one outer row would
        // be reused for the next.
        SQLRSSCExists exists(subquery);
        SQLIsVariableVisitor visitor;
        exists.AcceptVisit(visitor);
        EXPECT_TRUE(visitor.GetResult());
    }
}

TEST(SQLRSSCSubquery, InAnswers) {
    struct Case {
        const char *what;
        // A factory rather than a node, because each case is built twice, uncorrelated and
        // correlated, and each tree needs an operand of its own.
        std::function<SQLRSSCValueExpr *()> tested;
        std::vector<std::string> values;
        SQLColumnDescriptor column;
        const char *expected;
    };
    // An equal value gives TRUE even beside a NULL; without one, a NULL on either side gives
    // UNKNOWN, so 1 in (2, NULL) is "U". An empty subquery gives FALSE even for a NULL operand, as
    // there is nothing to compare with. Trailing blanks do not count in strings, and INTEGER meets
    // REAL by value: 1 equals 1.0 but not 1.5.
    const Case cases[] = {
        {"1 in (2, NULL)", [] { return Int(1); }, {"2", "N"}, IntColumn(), "U"},
        {"1 in (NULL, 1)", [] { return Int(1); }, {"N", "1"}, IntColumn(), "T"},
        {"1 in ()", [] { return Int(1); }, {}, IntColumn(), "F"},
        {"NULL in ()", [] { return Null(); }, {}, IntColumn(), "F"},
        {"NULL in (1)", [] { return Null(); }, {"1"}, IntColumn(), "U"},
        {"1 in (2, 3)", [] { return Int(1); }, {"2", "3"}, IntColumn(), "F"},
        {"'a' in ('a  ')", [] { return Str("a"); }, {"'a  '"}, StrColumn(), "T"},
        {"'a' in ('b')", [] { return Str("a"); }, {"'b'"}, StrColumn(), "F"},
        {"1 in (1.0)", [] { return Int(1); }, {"r:1.0"}, SQLColumnDescriptor("v", JSQL_REAL, TV_TRUE, 1), "T"},
        {"1 in (1.5)", [] { return Int(1); }, {"r:1.5"}, SQLColumnDescriptor("v", JSQL_REAL, TV_TRUE, 1), "F"},
    };
    for (const Case &c : cases) {
        auto inner = column(c.values, c.column);
        // Uncorrelated: the values kept for the execution.
        EXPECT_EQ(Truth([&] {
                      return new SQLRSSCInSubquery(c.tested(), new SQLRSMemFetch(inner, SQLRSMemFetch::RefuseAll));
                  }),
                  c.expected)
            << c.what;
        // Correlated: the subquery walked for the row.
        EXPECT_EQ(Truth([&] {
                      return new SQLRSSCInSubquery(
                          c.tested(),
                          new SQLRSFilter(new SQLRSMemFetch(inner, SQLRSMemFetch::RefuseAll), ReadsOuter()));
                  }),
                  c.expected)
            << c.what << " correlated";
    }
}

TEST(SQLRSSCSubquery, InStopsAtTheFirstEqualRow) {
    auto inner = column({"5", "1", "2", "3"});
    auto *leaf = new SQLRSMemFetch(inner, SQLRSMemFetch::RefuseAll);
    SQLRSSCInSubquery in(Int(1), new SQLRSFilter(leaf, ReadsOuter()));
    auto outer = numbers(1);
    SQLRSMemFetch outerLeaf(outer, SQLRSMemFetch::RefuseAll);
    // The filter gets a clone, so the predicate on the stack stays outside the tree and is
    // destroyed separately from it.
    SQLRSFilter *f = new SQLRSFilter(new SQLRSMemFetch(outer, SQLRSMemFetch::RefuseAll), in.Clone(nullptr));
    // The single outer row is (0, 0, "s0"); it passes because 1 is the second of the inner values.
    EXPECT_EQ(RunText(f), "I:0,I:0,S:s0");
    SQLRSSCInSubquery direct(Int(1), leaf = new SQLRSMemFetch(inner, SQLRSMemFetch::RefuseAll));
    SQLRSPrepareContext context;
    // Prepare has to come before Evaluate. With a constant operand and a bare leaf there is no
    // outer column to read, so the predicate must report itself uncorrelated.
    direct.Prepare(&context);
    EXPECT_TRUE(direct.IsUncorrelated());
    EXPECT_EQ(direct.Evaluate(), TV_TRUE);
    // Four rows and the call that reports the end make five fetches, although the match is already
    // the second row: the whole set is gathered so that later operands can be answered from it.
    EXPECT_EQ(leaf->fetchCalls, 5);  // the kept values are read whole, once
    EXPECT_EQ(direct.Evaluate(), TV_TRUE);
    EXPECT_EQ(leaf->execCalls, 1);
    // Reset drops the kept values. The Evaluate before it was answered without touching the leaf;
    // the one after it must execute the leaf a second time.
    direct.Reset();
    EXPECT_EQ(direct.Evaluate(), TV_TRUE);
    EXPECT_EQ(leaf->execCalls, 2);
}

TEST(SQLRSSCSubquery, ExistsAnswers) {
    EXPECT_EQ(Truth([] { return new SQLRSSCExists(new SQLRSMemFetch(column({}), SQLRSMemFetch::RefuseAll)); }), "F");
    EXPECT_EQ(Truth([] {
                  // EXISTS asks for rows, not values, so a first row holding NULL is enough for
                  // TRUE; the answer is not UNKNOWN.
                  return new SQLRSSCExists(new SQLRSMemFetch(column({"N", "1"}), SQLRSMemFetch::RefuseAll));
              }),
              "T");
    auto *leaf = new SQLRSMemFetch(column({"1", "2", "3"}), SQLRSMemFetch::RefuseAll);
    SQLRSSCExists e(leaf);
    SQLRSPrepareContext context;
    e.Prepare(&context);
    EXPECT_EQ(e.Evaluate(), TV_TRUE);
    EXPECT_EQ(leaf->fetchCalls, 1);  // one row is enough
    EXPECT_EQ(leaf->GetState(), 3);  // and the subquery is broken
}

TEST(SQLRSSCSubquery, ScalarSubquery) {
    auto value = [](std::vector<std::string> rows, bool correlated) {
        return Value([=] {
            SQLRowSource *sq = new SQLRSMemFetch(column(rows), SQLRSMemFetch::RefuseAll);
            // The added filter keeps all rows, so both forms must give the same answers; only the
            // way the subquery is run differs.
            if (correlated) sq = new SQLRSFilter(sq, ReadsOuter());
            return new SQLRSSCScalarSubquery(sq);
        });
    };
    // No row gives NULL, one row gives its value, which may itself be NULL, and a second row is an
    // error with SQLSTATE 21000, whatever the values are.
    for (bool correlated : {false, true}) {
        EXPECT_EQ(value({}, correlated), "N");
        EXPECT_EQ(value({"4"}, correlated), "I:4");
        EXPECT_EQ(value({"N"}, correlated), "N");
        EXPECT_EQ(value({"4", "5"}, correlated), "E:21000/310");
    }
    // An array column without a row gives an array of NULLs, never NULL itself.
    auto arrays = std::make_shared<SQLMemTable>();
    arrays->columns = {SQLColumnDescriptor("arr", JSQL_INTEGER, TV_FALSE, 3)};
    EXPECT_EQ(Value([&] { return new SQLRSSCScalarSubquery(new SQLRSMemFetch(arrays, SQLRSMemFetch::RefuseAll)); }),
              "A[N,N,N]");
    // The column itself is declared NOT NULL, yet the scalar subquery over it must be nullable,
    // because an empty subquery yields NULL. Copying the column's descriptor unchanged would let a
    // caller drop a needed NULL check.
    SQLRSSCScalarSubquery s(new SQLRSMemFetch(column({"1"}, SQLColumnDescriptor("v", JSQL_INTEGER, TV_FALSE, 1)),
                                              SQLRSMemFetch::RefuseAll));
    EXPECT_EQ(s.GetColumnDescriptor().nullable, TV_TRUE);
}

TEST(SQLRSSCSubquery, CardinalityViolationRepeatedWithoutARun) {
    auto *leaf = new SQLRSMemFetch(column({"1", "2"}), SQLRSMemFetch::RefuseAll);
    SQLRSSCScalarSubquery s(leaf);
    SQLRSPrepareContext context;
    s.Prepare(&context);
    // The first call runs the subquery and meets the second row; the next two must raise the same
    // error from what was remembered, which the single execution counted below proves.
    for (int i = 0; i < 3; ++i) {
        try {
            s.Evaluate();
            // Reached only if Evaluate returns normally, so a missing exception cannot slip
            // through as a pass.
            FAIL();
        } catch (const SQLException &e) {
            EXPECT_STREQ(e.GetSQLState(), "21000");
            EXPECT_EQ(e.GetKFXError(), 310);
        }
    }
    EXPECT_EQ(leaf->execCalls, 1);
    EXPECT_EQ(s.State(), 2);
    // Reset forgets the remembered error as well as a value. The table still has two rows, so the
    // next call fails again, but this time after a real second execution.
    s.Reset();
    EXPECT_THROW(s.Evaluate(), SQLException);
    EXPECT_EQ(leaf->execCalls, 2);
}

TEST(SQLRSSCSubquery, FailureAtTheSecondFetchLeavesEveryLeafBroken) {
    auto inner = column({"1", "2", "3"});
    struct Case {
        const char *what;
        std::function<SQLRSSCSearchCond *(SQLRowSource *)> make;
    };
    // The operand 9 is in none of the rows, so IN cannot finish before the failing second fetch.
    // The scalar case gets there too, as it must look for a second row after reading the first.
    const Case cases[] = {
        {"in", [](SQLRowSource *sq) { return new SQLRSSCInSubquery(Int(9), sq); }},
        {"scalar", [](SQLRowSource *sq) { return Cmp(new SQLRSSCScalarSubquery(sq), SQL_COMP_EQ, Int(1)); }},
        {"correlated in",
         [](SQLRowSource *sq) { return new SQLRSSCInSubquery(Int(9), new SQLRSFilter(sq, ReadsOuter())); }},
    };
    for (const Case &c : cases)
        for (SQLRSMemFetch::Mode mode : kModes) {
            auto *leaf = new SQLRSMemFetch(inner, mode);
            leaf->failAtFetch = 2;
            auto *outerLeaf = new SQLRSMemFetch(numbers(3), mode);
            // The leaf's own error has to come out at the top unchanged, not turned into UNKNOWN
            // or into a row that merely fails the filter.
            EXPECT_EQ(RunText(new SQLRSFilter(outerLeaf, c.make(leaf))), "E:HY000/999") << c.what;
        }
    // The leaves' states, read before the tree goes.
    auto *leaf = new SQLRSMemFetch(inner, SQLRSMemFetch::RefuseAll);
    leaf->failAtFetch = 2;
    SQLRSSCInSubquery in(Int(9), leaf);
    SQLRSPrepareContext context;
    in.Prepare(&context);
    EXPECT_THROW(in.Evaluate(), SQLException);
    EXPECT_EQ(leaf->GetState(), 3);
}

TEST(SQLRSSCSubquery, AKeptTreeFollowsANewParameter) {
    SQLParameter p;
    p.SetType(JSQL_INTEGER, 0, 1);
    p.GetValueStore()->SetInteger(2);
    auto inner = numbers(5), outer = numbers(3);
    for (SQLRSMemFetch::Mode mode : kModes) {
        auto *leaf = new SQLRSMemFetch(inner, mode);
        // The inner condition reads a parameter but no outer column, so the subquery counts as
        // uncorrelated: its answer may be kept within one execution but not carried into the next.
        SQLRowSource *root = new SQLRSFilter(
            new SQLRSMemFetch(outer, mode),
            new SQLRSSCExists(new SQLRSFilter(leaf, Cmp(Col(0), SQL_COMP_EQ, new SQLRSSCParameterRef(&p)))));
        root = root->OptimizeRS();
        SQLRSPrepareContext context;
        // Prepared once for the three runs below; a new parameter value must take effect without
        // another Prepare.
        root->Prepare(&context);
        // One full execution: Exec, fetch to the end, then Break, which puts the tree in a state
        // where Exec may be called again.
        auto count = [&] {
            root->Exec();
            int n = 0;
            while (root->Fetch()) ++n;
            root->Break();
            return n;
        };
        // Inner a covers 0..4. With 2 or 4 a row exists and all three outer rows pass; with 9 none
        // exists and nothing passes.
        p.GetValueStore()->SetInteger(2);
        EXPECT_EQ(count(), 3);
        p.GetValueStore()->SetInteger(9);
        EXPECT_EQ(count(), 0);
        p.GetValueStore()->SetInteger(4);
        EXPECT_EQ(count(), 3);
        // One leaf execution for each of the three runs: fewer would mean a stale answer was
        // reused, nine would mean the subquery ran for each outer row.
        EXPECT_EQ(leaf->execCalls, 3);
        delete root;
    }
}

TEST(SQLRSSCSubquery, AnOuterColumnReadByASubquerySurvivesSimplification) {
    auto outer = numbers(20), inner = numbers(3);
    for (SQLRSMemFetch::Mode mode : kModes) {
        // SELECT s FROM outer WHERE EXISTS (SELECT * FROM inner WHERE inner.a = outer.b)
        auto *list = new SQLRSSCValueExprRefPtrList;
        // The select list asks for s alone. Outer b is read only from inside the subquery, so
        // pruning by the list and the outer filter's own columns would take away a column that is
        // still needed.
        list->Append(RefPtr<SQLRSSCValueExpr>(Col(2, StrColumn())));
        auto *root = new SQLRSProject(
            new SQLRSFilter(
                new SQLRSMemFetch(outer, mode),
                new SQLRSSCExists(new SQLRSFilter(new SQLRSMemFetch(inner, mode), Cmp(Col(0), SQL_COMP_EQ, Outer(1))))),
            list, false);
        // Inner a is 0..2, so the outer rows with i mod 7 in 0..2 pass: 0-2, 7-9 and 14-16 out of
        // 20.
        EXPECT_EQ(RunText(root), "S:s0;S:s1;S:s2;S:s7;S:s8;S:s9;S:s14;S:s15;S:s16") << mode;
    }
}

TEST(SQLRSSCSubquery, CostsAndNullGenerators) {
    // Both start at a value no expectation below uses, so a Cost that failed to write its results
    // would show.
    double s = -1, o = -1;
    SQLRSSCExists constant(new SQLRSMemFetch(numbers(1), SQLRSMemFetch::RefuseAll));
    constant.Cost(s, o);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(o, 1);
    SQLRSSCExists correlated(new SQLRSFilter(new SQLRSMemFetch(numbers(1), SQLRSMemFetch::RefuseAll), ReadsOuter()));
    correlated.Cost(s, o);
    // The first figure rises from 1 to 100 once the subquery depends on the outer row; the same
    // step is checked for the scalar form further down.
    EXPECT_EQ(s, 100);
    SQLRSSCInSubquery in(Col(0), new SQLRSMemFetch(numbers(1), SQLRSMemFetch::RefuseAll));
    in.Cost(s, o);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(o, 1001);
    SQLRSSCScalarSubquery scalar(new SQLRSMemFetch(numbers(1), SQLRSMemFetch::RefuseAll));
    scalar.Cost(s, o);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(o, 0);
    SQLRSSCScalarSubquery correlatedScalar(
        new SQLRSFilter(new SQLRSMemFetch(numbers(1), SQLRSMemFetch::RefuseAll), ReadsOuter()));
    correlatedScalar.Cost(s, o);
    EXPECT_EQ(s, 100);
    EXPECT_FALSE(scalar.IsSameValueExpr(&correlatedScalar));
    EXPECT_TRUE(scalar.IsSameValueExpr(&scalar));

    // The null-generator visitor lists the scalar subquery itself, not what it holds.
    SQLGetNullGeneratorsVisitor visitor;
    // The filter inside holds references to an outer column, which must not be listed next to the
    // subquery that contains them.
    correlatedScalar.AcceptVisit(visitor);
    int n = 0;
    for (Bool more = visitor.First(); more; more = visitor.Next()) {
        EXPECT_EQ(visitor.GetCurrent(), &correlatedScalar);
        ++n;
    }
    EXPECT_EQ(n, 1);
    // Scopes entered while walking into the subquery must all have been left again.
    EXPECT_EQ(visitor.Scope().Count(), 0);
}

TEST(SQLRSSCSubquery, InSetAnswersAsTheWalkOnBothSidesOfTheKeyLimit) {
    // Values 0, 3, 6, ... as INTEGERs and strings with blanks, one NULL among them.
    std::vector<std::string> ints, strings;
    // Twenty values, 0 to 57, chosen to lie well above the limit of 5 used further down.
    for (int i = 0; i < 60; i += 3) {
        ints.push_back(std::to_string(i));
        strings.push_back("'" + std::to_string(i) + "   '");
    }
    ints.push_back("N");
    const auto intColumn = column(ints), stringColumn = column(strings, StrColumn());
    auto outer = numbers(40);
    // Answers three IN predicates under the given key limit and also tells whether the kept values
    // were held as a set. Its callers compare the two runs as text.
    auto answers = [&](std::size_t limit) {
        // The limit is a global setting, so it must be in place before any predicate runs, and it
        // is put back to 0 before returning so that other tests are not affected.
        SQLRSKeyLimit::SetForTests(limit);
        const std::string out =
            Truth([&] { return new SQLRSSCInSubquery(Col(0), new SQLRSMemFetch(intColumn, SQLRSMemFetch::RefuseAll)); },
                  outer) +
            "|" +
            Truth(
                [&] {
                    // "<a>" against "<a>   ": the row's number as text.
                    return new SQLRSSCInSubquery(
                        new SQLRSSCSubstr(RefPtr<SQLRSSCValueExpr>(Col(2, StrColumn())),
                                          RefPtr<SQLRSSCValueExpr>(Int(2)), RefPtr<SQLRSSCValueExpr>()),
                        new SQLRSMemFetch(stringColumn, SQLRSMemFetch::RefuseAll));
                },
                outer) +
            "|" +
            Truth(
                [&] {
                    // A REAL operand against INTEGER values: 9.0 has to find 9 in the set just as
                    // it does when the values are compared one by one.
                    return new SQLRSSCInSubquery(new SQLRSSCRealConst(9.0),
                                                 new SQLRSMemFetch(intColumn, SQLRSMemFetch::RefuseAll));
                },
                outer);
        // Evaluated by hand because the trees given to Truth are out of reach afterwards, while
        // Kept can be asked here directly.
        SQLRSSCInSubquery probe(Int(3), new SQLRSMemFetch(intColumn, SQLRSMemFetch::RefuseAll));
        SQLRSPrepareContext context;
        probe.Prepare(&context);
        EXPECT_EQ(probe.Evaluate(), TV_TRUE);
        const bool usedSet = probe.Kept()->UsesSet();
        SQLRSKeyLimit::SetForTests(0);
        return std::make_pair(out, usedSet);
    };
    // Passing 0 leaves the set in use for all 21 values, so it does not mean a limit of zero keys.
    // With 5 the values exceed the limit and the set is given up.
    const auto within = answers(0), beyond = answers(5);
    EXPECT_TRUE(within.second);
    EXPECT_FALSE(beyond.second);
    EXPECT_EQ(within.first, beyond.first);
    // 3 is in the column, 4 is not (UNKNOWN: the column holds a NULL); as text no NULL.
    EXPECT_EQ(within.first.substr(0, 10), "T;U;U;T;U;");
    // The operand is s from its second character on, so row 3 turns "s3" into "3", which equals "3
    // " as trailing blanks do not count. With no NULL in this column a miss is FALSE instead of
    // UNKNOWN.
    EXPECT_EQ(within.first.substr(within.first.find('|') + 1, 10), "T;F;F;T;F;");
    EXPECT_EQ(within.first.substr(within.first.rfind('|') + 1, 2), "T;");
}

TEST(SQLRSSCSubquery, SessionDeadlineAndBufferVisitsReachSubqueryLeaves) {
    auto *inExists = new SQLRSMemFetch(numbers(2), SQLRSMemFetch::RefuseAll);
    auto *inScalar = new SQLRSMemFetch(column({"1"}), SQLRSMemFetch::RefuseAll);
    auto *outer = new SQLRSMemFetch(numbers(2), SQLRSMemFetch::RefuseAll);
    SQLRowSource *root = new SQLRSFilter(
        outer,
        new SQLRSSCAnd(new SQLRSSCExists(inExists), Cmp(new SQLRSSCScalarSubquery(inScalar), SQL_COMP_EQ, Int(1))));
    // These settings are made on the root only. They have to pass through the filter's condition
    // into both subqueries as well as down to the outer leaf.
    root->Attach(5);
    root->SetTimeOut(1234);
    root->SetBufferSize(17);
    for (SQLRSMemFetch *leaf : {outer, inExists, inScalar}) {
        EXPECT_EQ(leaf->attachedSession, 5);
        EXPECT_EQ(leaf->cursorDeadline, 1234);
        EXPECT_EQ(leaf->bufferSize, 17);
    }
    // Closing must travel the same way; a leaf skipped here would keep its session. The tree is
    // deleted only after the leaves have been read.
    root->Close();
    for (SQLRSMemFetch *leaf : {outer, inExists, inScalar}) EXPECT_EQ(leaf->attachedSession, -1);
    delete root;
}
