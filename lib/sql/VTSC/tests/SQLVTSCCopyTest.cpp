// Deep copies of value expressions, conditions and row value constructors: the copy is a new
// object that traces and types like the original and survives it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "sql/Logger/tests/SQLTraceCapture.h"
#include "sql/Schema/tests/SQLDictionaryDouble.h"
#include "sql/Statement/SQLParse.h"
#include "sql/Statement/tests/SQLPrepareTreeFixture.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/VTNode/SQLVTProject.h"
#include "sql/VTNode/SQLVTSelectList.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTSC/SQLVTSCArithmetic.h"
#include "sql/VTSC/SQLVTSCCase.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"
#include "sql/VTSC/SQLVTSCPredicates.h"
#include "sql/VTSC/SQLVTSCPseudoColumnRef.h"
#include "sql/VTSC/SQLVTSCRefers.h"
#include "sql/VTSC/SQLVTSCReinterpretCast.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"
#include "sql/VTSC/SQLVTSCScalarSubquery.h"
#include "sql/VTSC/SQLVTSCSharedQuery.h"
#include "sql/VTSC/SQLVTSCStringFunctions.h"
#include "sql/VTSC/pSQLVTSCIdentifierDelArray.h"
#include "sql/VTSC/tests/SQLVTSCTypingFixture.h"

namespace {
// Copies expressions, conditions and row constructors, destroys the source and looks at what is
// left. Most tests go through checkCopySurvives(), which uses the trace text as its yardstick: it
// is recorded first, then compared with the copy before and after the source is gone. The
// expressions come from parsed text, from fully prepared statements and from nodes built by hand.
// Two things are shared by the copies instead of duplicated, parameters and the query nodes of
// subqueries, and these have tests of their own.
template <class T>
std::string traceOf(const T &object) {
    return SQLCapturedTrace(SQLLogger::Tree::Vt, [&] { object.Log(); });
}

// The types an expression can deliver, or the error it raises when asked.
std::string typesOf(const SQLVTSCValueExpr &expr) {
    // An error is turned into text and compared like a result, so an expression whose types cannot
    // be settled must have a copy that fails with the same state and message.
    try {
        return std::to_string(expr.GetPossibleTypeSet().Mask());
    } catch (const SQLException &e) {
        return std::string(e.GetSQLState()) + " " + e.GetMessageText()->GetString();
    }
}

// The expression of select item i of the query under root (null for a column passed through).
SQLVTSCValueExpr *selectItem(SQLVTNode *root, int i) {
    // Goes down through nodes with a single child until it meets the project. Another kind of node
    // ends the walk with null, which the callers check. The expression returned still belongs to
    // the tree and dies with root.
    for (SQLVTNode *node = root; node;) {
        if (auto *project = dynamic_cast<SQLVTProject *>(node)) {
            // The project's own items come first; the select list is used when the project has no
            // item i.
            if (project->GetProjectItems().NrItems() > i) return project->GetProjectItems().GetItem(i).expr;
            return project->GetSelectList()->GetItem(i)->GetValueExpr();
        }
        auto *single = dynamic_cast<SQLVTSingleChild *>(node);
        node = single ? single->GetChild() : nullptr;
    }
    return nullptr;
}

// Copies expr, checks the copy against it, deletes the original through dropOriginal and
// checks that the copy still traces the same; returns the original's trace.
// Types and array depths are compared only where the expression is resolved, as they are asked
// for only then.
std::string checkCopySurvives(SQLVTSCValueExpr *expr, const std::function<void()> &dropOriginal, bool resolved = true) {
    // Kept as strings, since the original no longer exists when the last comparisons are made. For
    // an unresolved expression types stays empty and is not compared.
    const std::string trace = traceOf(*expr), types = resolved ? typesOf(*expr) : "";
    std::unique_ptr<SQLVTSCValueExpr> copy(expr->Copy());
    EXPECT_NE(copy.get(), nullptr);
    // EXPECT_NE records the failure but goes on, and an ASSERT cannot be used in a function that
    // returns a value. The empty string also makes the parsed test fail.
    if (!copy) return "";
    EXPECT_NE(copy.get(), expr);
    const SQLVTSCValueExpr &copied = *copy;
    // Compares the classes of the objects themselves, not of the pointers. A class that merely
    // inherited Copy() from its base would give a node of the base class, and that shows here.
    EXPECT_EQ(typeid(copied), typeid(*expr));
    EXPECT_EQ(traceOf(*copy), trace);
    if (resolved) {
        EXPECT_EQ(typesOf(*copy), types);
        EXPECT_EQ(copy->GetArrayDepth(), expr->GetArrayDepth());
    }
    // Unlike the array depth, this depth is compared for unresolved expressions as well.
    EXPECT_EQ(copy->GetDepth(), expr->GetDepth());
    // From here on expr points to freed memory; only the copies and the saved strings may be used.
    // A copy that still shared a node with the original would read freed memory in the next trace.
    dropOriginal();
    EXPECT_EQ(traceOf(*copy), trace);
    // A copy of the copy, outliving the copy.
    std::unique_ptr<SQLVTSCValueExpr> second(copy->Copy());
    // The second copy was made while the first was alive and is traced after its end, so that
    // copies of copies are shown to be independent too.
    copy.reset();
    EXPECT_EQ(traceOf(*second), trace);
    return trace;
}

const SQLDDColumn colA{"a", 1, 4, 1, 0, 0, nullptr};
const SQLDDColumn colB{"b", 6, 10, 1, 0, 4, nullptr};
const SQLDDColumn *const cols[] = {&colB, &colA};
const SQLDDTable tableT{"t", cols, 2, {nullptr, nullptr}, nullptr};
const SQLDDTable tableU{"u", cols, 2, {nullptr, nullptr}, nullptr};

struct ParsedCase {
    const char *expression;
    int mode;  // 0x10: ANSI
};

// GoogleTest finds this function by argument-dependent lookup and prints the expression as the
// test's parameter, where it would otherwise dump the bytes of the struct.
void PrintTo(const ParsedCase &c, std::ostream *out) { *out << c.expression; }

class ParsedCopyTest : public testing::TestWithParam<ParsedCase> {
protected:
    // The statements select from t, and their subqueries from u, so both tables are registered
    // before a test body runs.
    ParsedCopyTest() { dictionary.Table(tableT).Table(tableU); }
    SQLDictionaryDouble dictionary;
    // Handed to the parser by pointer. As a member it outlives the tree, which is local to the
    // test body.
    SQLVTreeData data;
};

// Every kind of expression the grammar builds, before names are resolved.
TEST_P(ParsedCopyTest, CopyIsIndependentAndTracesTheSame) {
    const std::string text = std::string("SELECT ") + GetParam().expression + " FROM t";
    std::unique_ptr<SQLVTNode> root;
    try {
        root.reset(SQLParse(text.c_str(), GetParam().mode, &data));
    } catch (const SQLException &e) {
        FAIL() << e.GetSQLState() << " " << e.GetMessageText()->GetString();
    }
    SQLVTSCValueExpr *expr = selectItem(root.get(), 0);
    ASSERT_NE(expr, nullptr);
    // Resetting the root destroys the whole statement, the expression included. The false leaves
    // out types and array depth, as names are not resolved yet. The trace must not be empty: two
    // empty traces would be equal and the comparison would prove nothing.
    EXPECT_FALSE(checkCopySurvives(
                     expr, [&] { root.reset(); }, false)
                     .empty());
}

constexpr int kAnsi = 0x10;

// Each value becomes a test with its own fixture. A condition cannot be a select item by itself,
// so predicates are wrapped in CASE WHEN ... THEN 1 END and copied along with the CASE. Mode 0
// covers forms such as a(2; 3), while SUBSTRING(b FROM 2 FOR 3) and COALESCE are parsed with
// kAnsi.
INSTANTIATE_TEST_SUITE_P(
    EveryParsedKind, ParsedCopyTest,
    testing::Values(
        ParsedCase{"'abc' & t.b", 0}, ParsedCase{"x'0aff' & x'01'", 0}, ParsedCase{"DATE '2001-02-03' - 1", 0},
        ParsedCase{"TIMESTAMP '2001-02-03 04:05:06' + 0", 0}, ParsedCase{"1 + 2 * 3 - 4 / 5 \\ 6", 0},
        ParsedCase{"1.5 + a", 0}, ParsedCase{"INTERVAL '5' DAY + INTERVAL - '5' SECOND", kAnsi},
        ParsedCase{"? + :p", 0}, ParsedCase{"a(2; 3)", 0}, ParsedCase{"a(2)", 0}, ParsedCase{"a[3]", 0},
        ParsedCase{"'abc'(2; 1)", 0}, ParsedCase{"SUBSTRING(b FROM 2 FOR 3)", kAnsi},
        ParsedCase{"SUBSTRING(b FROM 2)", kAnsi}, ParsedCase{"TRIM(LEADING 'x' FROM b)", 0}, ParsedCase{"TRIM(b)", 0},
        ParsedCase{"CAST(a AS VARCHAR(5))", kAnsi}, ParsedCase{"CAST(? AS INTEGER)", 0},
        ParsedCase{"UPPER(b) & LOWER(b)", 0}, ParsedCase{"EXTRACT(YEAR FROM a)", kAnsi},
        ParsedCase{"CONVERT_TZ(a, 'UTC', 'CET')", 0}, ParsedCase{"ML_ONE_LANG(t.b, '2')", 0},
        ParsedCase{"ML_LANG_OF(b)", 0}, ParsedCase{"ML_CHECK_IN_LANG(b, 'en')", 0}, ParsedCase{"CURRENT_DATE", 0},
        ParsedCase{"CASE a WHEN 1 THEN 'x' WHEN 2 THEN NULL ELSE 'z' END", 0},
        ParsedCase{"CASE WHEN a = 1 THEN NULL ELSE 2 END", 0},
        ParsedCase{"CASE WHEN a = 1 AND b <> 'x' OR NOT a < 3 AND a > 4 THEN 1 END", 0},
        ParsedCase{"CASE WHEN a BETWEEN 1 AND 2 OR a NOT BETWEEN 3 AND 4 THEN 1 END", 0},
        ParsedCase{"CASE WHEN b LIKE 'a%' ESCAPE '\\' THEN 1 END", kAnsi},
        ParsedCase{"CASE WHEN b ALIKE 'a%' THEN 1 END", 0},
        ParsedCase{"CASE WHEN {a, b} = {1, 2} OR a IN (1, 2, 3) OR b IS NOT NULL OR b IS NULL THEN 1 END", 0},
        ParsedCase{"CASE WHEN EXISTS (SELECT a FROM u) OR a IN (SELECT a FROM u) THEN 1 END", 0},
        ParsedCase{"(SELECT a FROM u)", 0}, ParsedCase{"COALESCE(a, 1, 2)", kAnsi},
        ParsedCase{"ENUM_DESCRIPTION(a, 'e')", 0}, ParsedCase{"TEXT_CONTENT(t.a)", 0}, ParsedCase{"SUM(a + 1)", 0},
        ParsedCase{"COUNT(*)", 0}, ParsedCase{"MAX(a) + MIN(b)", 0}));

class ResolvedCopyTest : public PrepareTreeTest {};

// Resolved and typed select items: operators over typed operands and column references, the
// reinterpreting casts type inference puts in (a bare column is passed through, no expression).
// One test: the sample dictionary is set up once.
TEST_F(ResolvedCopyTest, CopyIsIndependentAndTracesTheSame) {
    // These are select items over pxcus010. Among them are a correlated subquery, which refers to
    // cusno of the outer table, and both kinds of parameter, ? and :name.
    const ParsedCase items[] = {{"cusno + 1", 0},
                                {"amount * 2", 0},
                                {"name & 'x'", 0},
                                {"cusno / 2", 0},
                                {"name(2)", 0},
                                {"code(1)", 0},
                                {"UPPER(name)", kAnsi},
                                {"CAST(cusno AS CHAR(5))", kAnsi},
                                {"name(2; 3)", 0},
                                {"CURRENT_DATE + 1", 0},
                                {"cusno \\ ?", 0},
                                {"'ab' & :name", 0},
                                {"CASE WHEN cusno = 1 AND name LIKE 'a%' THEN 'x' ELSE name END", 0},
                                {"CASE cusno WHEN 1 THEN 2.5 WHEN 2 THEN NULL END", 0},
                                {"COALESCE(amount, cusno, 0)", kAnsi},
                                {"(SELECT ordno FROM pxord400 o WHERE o.cusno = pxcus010.cusno)", 0},
                                {"CASE WHEN EXISTS (SELECT ordno FROM pxord400) THEN 1 END", 0},
                                {"CASE WHEN cusno IN (SELECT cusno FROM pxord400) THEN 1 END", 0}};
    for (const ParsedCase &item : items) {
        // All items run within one test, so this adds the expression to each failure, including
        // those reported inside checkCopySurvives().
        SCOPED_TRACE(item.expression);
        const std::string text = std::string("SELECT ") + item.expression + " FROM pxcus010";
        // Declared before the try block, as the tree is used after it.
        SQLPreparedTree tree;
        try {
            tree = SQLPrepareTree(text.c_str(), item.mode);
        } catch (const SQLException &e) {
            ADD_FAILURE() << e.GetSQLState() << " " << e.GetMessageText()->GetString();
            // Goes on with the next item, so one statement that fails to prepare does not hide the
            // results of the others.
            continue;
        }
        SQLVTSCValueExpr *expr = selectItem(tree.root.get(), 0);
        ASSERT_NE(expr, nullptr);
        // Only the root is dropped; the rest of the prepared tree stays until the end of the
        // round. Copies of ? and :name refer to the same parameters as the original and do not own
        // them, so they depend on something else keeping these alive.
        checkCopySurvives(expr, [&] { tree.root.reset(); });
    }
}

// Checks a directly built expression the way the tables above check parsed ones.
void checkBuilt(SQLVTSCValueExpr *built) {
    // Owns the expression from the start, so it is also freed when checkCopySurvives() returns
    // early and never calls the callback. Types are compared, which means the expression must be
    // built from typed operands.
    std::unique_ptr<SQLVTSCValueExpr> owned(built);
    checkCopySurvives(built, [&] { owned.reset(); });
}

TEST(SQLVTSCCopy, IntervalConstantsKeepTheirTypes) {
    // The two constants have different classes; the casts give the braced list one element type,
    // without which the loop would not compile.
    for (SQLVTSCValueExpr *interval : {static_cast<SQLVTSCValueExpr *>(new SQLVTSCIntervalDaysConst(5)),
                                       static_cast<SQLVTSCValueExpr *>(new SQLVTSCIntervalSecondsConst(7))}) {
        std::unique_ptr<SQLVTSCValueExpr> original(interval), copy(interval->Copy());
        const SQLVTSCValueExpr &copied = *copy, &kept = *original;
        // The class is compared as well as the mask, so a days constant copied as another kind of
        // constant with the same possible types would still be noticed.
        EXPECT_EQ(typeid(copied), typeid(kept));
        EXPECT_EQ(copy->GetPossibleTypeSet().Mask(), original->GetPossibleTypeSet().Mask());
    }
}

TEST(SQLVTSCCopy, ReinterpretCastAndTrimAreRealCopies) {
    checkBuilt(new SQLVTSCReinterpretCast(new SQLVTSCIntegerConst(3), JSQL_DATE));
    // The null is an absent trim character, and the copy has to come out without one too. The next
    // line covers a trim character that is present and must be copied.
    checkBuilt(new SQLVTSCTrim(SQL_TRIM_TRAILING, nullptr, MakeColumn(JSQL_STRING)));
    checkBuilt(new SQLVTSCTrim(SQL_TRIM_BOTH, new SQLVTSCStringConst("x", 1, SQLVTSCStringConst::AsIs),
                               MakeColumn(JSQL_STRING)));
}

TEST(SQLVTSCCopy, CompnrColumnCopyHasItsOwnGenerators) {
    SQLColumnDescriptor descriptor("compnr", JSQL_INTEGER, TV_TRUE, 1);
    List<SQLVTTable *> generators;
    auto *table = reinterpret_cast<SQLVTTable *>(&descriptor);  // never dereferenced
    generators.Append(table);
    auto original = std::make_unique<SQLVTSCCompnrColumnRef>(-1, 4, &descriptor, &generators);
    std::unique_ptr<SQLVTSCValueExpr> copy(original->Copy());
    // The copy's list of generators is read only after the original is gone, so a list borrowed
    // from the original would be noticed.
    original.reset();
    auto *compnr = dynamic_cast<SQLVTSCColumnRef *>(copy.get())->AsCompnrColumnRef();
    ASSERT_NE(compnr, nullptr);
    EXPECT_EQ(compnr->GetLevel(), -1);
    EXPECT_EQ(compnr->GetColumn(), 4);
    EXPECT_STREQ(compnr->GetColumnDescriptor()->name, "compnr");
    // Walking the list moves its current position, which is not possible through the const
    // reference the getter returns.
    auto &copied = const_cast<List<SQLVTTable *> &>(compnr->GetGenerators());
    ASSERT_EQ(copied.NrElements(), 1);
    copied.First();
    // The entries are plain pointers: the list is duplicated, the tables it names are not.
    EXPECT_EQ(copied.GetCurrent(), table);
}

// The copy is a second reference, not a second parameter. A cast writes the type into the
// SQLParameter, so with a duplicate a type given through one reference would be unknown to the
// other.
TEST(SQLVTSCCopy, ParameterCopyRefersToTheSameParameter) {
    SQLParameter parameter;
    SQLVTSCParameterRef original(&parameter);
    std::unique_ptr<SQLVTSCValueExpr> copy(original.Copy());
    EXPECT_EQ(copy->AsParameterRef()->GetParameter(), &parameter);
}

TEST(SQLVTSCCopy, IdentifierCopySplitsItsTextTheSameWay) {
    struct Case {
        const char *qualifier;  // null: one token
        const char *name;
        // False for "T.Col" as one token, since its dot leaves open whether T is a qualifier or
        // part of the name. With a separate qualifier the split is fixed, so "t" with "a.b" has a
        // single reading despite the dot in the name. The copy must not turn one situation into
        // the other.
        bool singleReading;
    } cases[] = {{nullptr, "T.Col", false}, {"T", "Col", true}, {nullptr, "col", true}, {"t", "a.b", true}};
    for (const Case &c : cases) {
        auto *name = new SQLVTSCIdentifier::String(c.name);
        // Set on the token before the identifier is built from it, because the form with one token
        // gets its line from there.
        name->SetLineNumber(7);
        auto original = c.qualifier
                            ? std::make_unique<SQLVTSCIdentifier>(new SQLVTSCIdentifier::String(c.qualifier), name)
                            : std::make_unique<SQLVTSCIdentifier>(name);
        // The form with a qualifier is given its line explicitly. The final check then expects 7
        // in both forms.
        if (c.qualifier) original->SetLineNumber(7);
        std::unique_ptr<SQLVTSCIdentifier> copy(original->Copy());
        EXPECT_STREQ(copy->GetText(), original->GetText());
        EXPECT_STREQ(copy->GetName(), original->GetName());
        // Compares first whether there is a qualifier at all: a copy that gained or lost one fails
        // here, and the texts are compared only when there is one.
        EXPECT_EQ(copy->GetQualifier() == nullptr, original->GetQualifier() == nullptr);
        if (copy->GetQualifier()) {
            EXPECT_STREQ(copy->GetQualifier(), original->GetQualifier());
        }
        EXPECT_EQ(copy->IsSingleReading(), c.singleReading);
        EXPECT_EQ(copy->GetLineNumber(), 7);
    }
}

TEST(SQLVTSCCopy, PseudoColumnCopyOwnsCopiesOfItsMembers) {
    auto *members = new pSQLVTSCValueExprList;
    members->Append(MakeColumn(JSQL_INTEGER));
    members->Append(MakeColumn(JSQL_STRING));
    // The reference takes over the list and the columns in it, so deleting the original below
    // frees both.
    auto original = std::make_unique<SQLVTSCPseudoColumnRef>("ckey", members);
    std::unique_ptr<SQLVTSCValueExpr> copy(original->Copy());
    original.reset();
    auto *pseudo = static_cast<SQLVTSCPseudoColumnRef *>(copy.get());
    EXPECT_STREQ(pseudo->GetName(), "ckey");
    ASSERT_EQ(pseudo->NrElements(), 2);
    // TakeFirst() hands the member over to the caller, so it needs an owner here. It has to be the
    // INTEGER column, which shows that the members kept their order.
    std::unique_ptr<SQLVTSCValueExpr> first(pseudo->TakeFirst());
    EXPECT_EQ(first->GetPossibleTypeSet().Mask(), static_cast<uint32_t>(JSQL_INTEGER));
}

// Operators and functions make their copies on line 0; the other kinds keep the line.
TEST(SQLVTSCCopy, LineNumbersOfCopies) {
    auto at = [](SQLVTSCValueExpr *e) {
        e->SetLineNumber(5);
        return e;
    };
    struct Case {
        SQLVTSCValueExpr *expr;
        int copyLine;
    } cases[] = {
        {at(new SQLVTSCAdd(MakeColumn(JSQL_INTEGER), MakeColumn(JSQL_INTEGER))), 0},
        {at(new SQLVTSCSubstr(MakeColumn(JSQL_STRING), new SQLVTSCIntegerConst(1), nullptr)), 0},
        {at(new SQLVTSCMLOneLang(nullptr, MakeColumn(JSQL_ML_STRING))), 0},
        {at(new SQLVTSCCast(MakeColumn(JSQL_INTEGER), JSQL_STRING, 0, false)), 5},
        {at(new SQLVTSCIndexing(MakeColumn(JSQL_INTEGER, 3), new SQLVTSCIntegerConst(1))), 5},
        {at(new SQLVTSCIntegerConst(1)), 5},
        {at(MakeColumn(JSQL_REAL)), 5},
    };
    for (const Case &c : cases) {
        // The table holds raw pointers; each expression gets its owner here. The original is
        // initialised before the copy and stays alive for the trace in the failure message.
        std::unique_ptr<SQLVTSCValueExpr> original(c.expr), copy(c.expr->Copy());
        EXPECT_EQ(copy->GetLineNumber(), c.copyLine) << traceOf(*original);
    }
}

TEST(SQLVTSCCopy, RowValueConstructorsKeepTheirKind) {
    auto generic = std::make_unique<SQLVTSCGenericRowValueConstr>();
    generic->Append(MakeColumn(JSQL_INTEGER));
    generic->Append(new SQLVTSCStringConst("ab", 2, SQLVTSCStringConst::AsIs));
    auto implicit = std::make_unique<SQLVTSCImplicitRowValueConstr>(MakeColumn(JSQL_REAL));
    // The loop borrows both rows through their base class; the unique pointers above stay the
    // owners.
    for (SQLVTSCRowValueConstr *row :
         {static_cast<SQLVTSCRowValueConstr *>(generic.get()), static_cast<SQLVTSCRowValueConstr *>(implicit.get())}) {
        const std::string trace = traceOf(*row);
        std::unique_ptr<SQLVTSCRowValueConstr> copy(row->Copy());
        // A row built from one value and a generic row have different types, so a copy made as the
        // other class fails here even if its elements match.
        EXPECT_EQ(copy->GetType(), row->GetType());
        EXPECT_EQ(copy->NrElements(), row->NrElements());
        EXPECT_EQ(traceOf(*copy), trace);
    }
    // The loop compared the copies while their originals were alive. Here the generic row is
    // destroyed first, which shows that the elements of the copy are its own.
    const std::string trace = traceOf(*generic);
    std::unique_ptr<SQLVTSCRowValueConstr> copy(generic->Copy());
    generic.reset();
    EXPECT_EQ(traceOf(*copy), trace);
}

TEST(SQLVTSCCopy, CombinedColumnRowKeepsItsNameAndMembers) {
    auto *members = new pSQLVTSCValueExprList;
    members->Append(MakeColumn(JSQL_INTEGER));
    members->Append(MakeColumn(JSQL_STRING));
    auto row = std::make_unique<SQLVTSCImplicitRowValueConstr>(new SQLVTSCPseudoColumnRef("ckey", members));
    row->MapColumnNamesToIds(nullptr, nullptr, 0, nullptr);  // the combined column becomes its members
    // Makes sure the mapping has taken place before the copy is made. Without it the row would
    // hold just the one combined column, and copying a name together with its members would not be
    // tested.
    ASSERT_EQ(row->GetType(), SQL_RVC_PSEUDO_COLUMN);
    const std::string trace = traceOf(*row);
    std::unique_ptr<SQLVTSCRowValueConstr> copy(row->Copy());
    row.reset();
    auto *implicit = dynamic_cast<SQLVTSCImplicitRowValueConstr *>(copy.get());
    ASSERT_NE(implicit, nullptr);
    EXPECT_EQ(implicit->GetType(), SQL_RVC_PSEUDO_COLUMN);
    // After the mapping the name is kept beside the members, so a copy made from the members alone
    // would lose it.
    EXPECT_STREQ(implicit->GetPseudoColumnName(), "ckey");
    EXPECT_EQ(implicit->NrElements(), 2);
    EXPECT_EQ(traceOf(*copy), trace);
}

TEST(SQLVTSCCopy, RefersCopyOwnsItsIdentifiersAndPath) {
    // Builds an identifier from one token, as "u.b" shows: its dot is part of the text passed in.
    auto identifier = [](const char *text) { return new SQLVTSCIdentifier(new SQLVTSCIdentifier::String(text)); };
    auto *path = new pSQLVTSCIdentifierDelArray;
    path->Insert(identifier("p1"));
    path->Insert(identifier("p2"));
    // The new object takes over the row, both identifiers and the path. Deleting it frees them
    // all, so a copy that shared the path would read freed memory in the trace below.
    auto original = std::make_unique<SQLVTSCRefers>(new SQLVTSCImplicitRowValueConstr(identifier("a")), identifier("t"),
                                                    identifier("u.b"), path, SQL_UNREF_CLEAR);
    const std::string trace = traceOf(*original);
    std::unique_ptr<SQLVTSCSearchCond> copy(original->Copy());
    original.reset();
    EXPECT_EQ(traceOf(*copy), trace);
    // Checked through the getter, in addition to the trace.
    EXPECT_EQ(static_cast<SQLVTSCRefers *>(copy.get())->GetUnrefMode(), SQL_UNREF_CLEAR);
}

// A subquery's node is shared by the copies, and lives until the last of them is deleted.
TEST(SQLVTSCCopy, SubqueryCopiesShareTheQueryNode) {
    // The dictionary and the tree data are declared before the root and so are destroyed after it.
    SQLDictionaryDouble dictionary;
    dictionary.Table(tableT).Table(tableU);
    SQLVTreeData data;
    std::unique_ptr<SQLVTNode> root(SQLParse("SELECT (SELECT a FROM u) FROM t", 0, &data));
    auto *subquery = dynamic_cast<SQLVTSCScalarSubquery *>(selectItem(root.get(), 0));
    ASSERT_NE(subquery, nullptr);
    const std::string trace = traceOf(*subquery);
    const SQLVTNode *query = subquery->GetQuery();
    std::unique_ptr<SQLVTSCValueExpr> first(subquery->Copy()), second(subquery->Copy());
    // Copying must leave the original's node where it is: the pointer taken before the copies were
    // made is still the one in the original, and the first copy has the same.
    EXPECT_EQ(subquery->GetQuery(), query);
    EXPECT_EQ(static_cast<SQLVTSCScalarSubquery *>(first.get())->GetQuery(), query);
    EXPECT_EQ(traceOf(*first), trace);
    EXPECT_EQ(traceOf(*subquery), trace);
    // The users of the node now go one by one: the original with its statement, then second, then
    // first. The third copy is made from a copy when the original is already gone, and it is the
    // last to hold the node when it is traced.
    root.reset();
    std::unique_ptr<SQLVTSCValueExpr> third(second->Copy());
    second.reset();
    EXPECT_EQ(traceOf(*first), trace);
    first.reset();
    EXPECT_EQ(traceOf(*third), trace);
}
TEST(SQLVTSCCopy, SharedQueryHandlesShowTheQueryAndItsHints) {
    SQLDictionaryDouble dictionary;
    dictionary.Table(tableU);
    SQLVTreeData data;
    // A raw pointer, because Share() takes its address and may put a handle in place of the node.
    // It gets an owner only after that call.
    SQLVTNode *holder = SQLParse("SELECT a FROM u HINT ORDERED", 0, &data);
    ASSERT_NE(holder->GetHints(), nullptr);
    const std::string trace = traceOf(*holder);
    const int columns = holder->GetNumCols();
    // After this, holder and the returned pointer are two handles on the same query.
    std::unique_ptr<SQLVTNode> second(SQLVTSCSharedQuery::Share(&holder));
    std::unique_ptr<SQLVTNode> first(holder);
    std::unique_ptr<SQLVTNode> third(SQLVTSCSharedQuery::Share(&holder));  // a handle is shared again
    // Sharing a handle adds a user and leaves the handle in place, so holder still equals first.
    // The count of 3 shows that no handle was wrapped in another.
    EXPECT_EQ(holder, first.get());
    EXPECT_EQ(static_cast<SQLVTSCSharedQuery *>(first.get())->UseCount(), 3);
    // A handle answers for the query behind it: hints, number of columns and trace are the same
    // through each of the three.
    for (SQLVTNode *handle : {first.get(), second.get(), third.get()}) {
        ASSERT_NE(handle->GetHints(), nullptr);
        EXPECT_TRUE(handle->GetHints()->GetOrdered());
        EXPECT_EQ(handle->GetNumCols(), columns);
        EXPECT_EQ(traceOf(*handle), trace);
    }
    first.reset();
    second.reset();
    // Two of three handles are gone, the very first among them, so the count falls from 3 to 1 and
    // the query must still be there for the last trace.
    EXPECT_EQ(static_cast<SQLVTSCSharedQuery *>(third.get())->UseCount(), 1);
    EXPECT_EQ(traceOf(*third), trace);
}
}  // namespace
