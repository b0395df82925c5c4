// The multi-language functions over ML_STRING, ARRAY and STRING values, text_content up to
// its read, pass-through functions, and the visits that reach them.
#include <gtest/gtest.h>

#include "al_1/data_langs.h"
#include "sql/NetWork/tests/SQLTestServerSpecs.h"
#include "sql/NetWork/SQLDatabaseInstance.h"
#include "sql/RowSource/SC/SQLRSSCMLFunctions.h"
#include "sql/RowSource/SC/SQLRSSCPTFunc.h"
#include "sql/RowSource/SC/SQLRSSCTextContent.h"
#include "sql/RowSource/SC/tests/SQLRSSCExprHarness.h"
#include "sql/Visitors/SQLDBInstanceVisitors.h"
#include "sql/Visitors/SQLSessionVisitors.h"
#include "sql/Visitors/SQLSimplifyTreeVisitor.h"

using namespace rstest;

namespace {
// Language codes are five bytes, padded with blanks. A code of blanks only marks a value that is
// in the language asked for, so the functions must replace it with the real code when they report
// the language.
const unsigned char kBlank[] = "     ";
const unsigned char kGerman[] = "deu  ";

// Row 0: an ML_STRING found in German; row 1: one in the asked language; row 2: a plain
// STRING; row 3: NULL. Column 1: an array of two languages, the second NULL.
std::shared_ptr<SQLMemTable> mlTable() {
    auto t = std::make_shared<SQLMemTable>();
    // The two columns differ in depth, 1 against 2, so the same functions can be run on a single
    // value and on an array.
    t->columns = {SQLColumnDescriptor("ml", JSQL_ML_STRING, 10, false, SQL_VARIANCE_VARIABLE, TV_TRUE, 1),
                  SQLColumnDescriptor("arr", JSQL_ML_STRING, 10, false, SQL_VARIANCE_VARIABLE, TV_TRUE, 2)};
    // Each row gets the same array and differs only in column 0. This is why results over column 1
    // repeat one value four times.
    auto fill = [&](std::function<void(SQLValueStore &)> first) {
        t->AddRow([&](SQLValueStore *v) {
            first(v[0]);
            // The dimension is set before the elements are filled, as the elements exist only
            // within it.
            v[1].SetDimension(2);
            v[1].Element(0).SetMLString(kBlank, reinterpret_cast<const unsigned char *>("zero"), 4);
            v[1].Element(1).SetNull();
        });
    };
    fill([](SQLValueStore &v) { v.SetMLString(kGerman, reinterpret_cast<const unsigned char *>("Haus"), 4); });
    fill([](SQLValueStore &v) { v.SetMLString(kBlank, reinterpret_cast<const unsigned char *>("house"), 5); });
    // The column is declared ML_STRING but holds a STRING here, so the functions have to look at
    // the type of the value in each row and not at the descriptor.
    fill([](SQLValueStore &v) { v.SetString(reinterpret_cast<const unsigned char *>("plain"), 5); });
    fill([](SQLValueStore &v) { v.SetNull(); });
    return t;
}

// F can be any class with a constructor taking the language and an AppendArgument method. Each
// call of the maker builds a new function over the given column of table 0.
template <class F>
ExprMaker ml(int language, int column) {
    return [=] {
        auto *f = new F(language);
        f->AppendArgument(new SQLRSSCColumnRef(0, column, &mlTable()->columns[column]));
        return f;
    };
}
}  // namespace

TEST(SQLRSSCMultiLanguage, ValuesOfOneLanguage) {
    const auto table = mlTable();
    // The text is returned whatever language it was found in: Haus comes back although it is
    // stored as German.
    EXPECT_EQ(Value(ml<SQLRSSCMLOneLang>(0, 0), table), "S:Haus;S:house;S:plain;N");
    // The length 5 is explicit because the code is compared with its padding.
    const std::string asked(get_data_lang(0), 5);
    EXPECT_EQ(Value(ml<SQLRSSCMLLangOf>(0, 0), table), "S:deu  ;S:" + asked + ";S:und  ;N");
    // Only the row with the blank code counts as being in the language asked for. Haus and the
    // plain string give 0, and NULL stays NULL instead of becoming 0.
    EXPECT_EQ(Value(ml<SQLRSSCMLCheckInLang>(0, 0), table), "I:0;I:1;I:0;N");
    // The array is read at the language's element; a NULL element and a language beyond
    // the array give NULL.
    EXPECT_EQ(Value(ml<SQLRSSCMLOneLang>(0, 1), table), "S:zero;S:zero;S:zero;S:zero");
    EXPECT_EQ(Value(ml<SQLRSSCMLOneLang>(1, 1), table), "N;N;N;N");
    // Language 5 lies past the two elements, and the check answers NULL, not 0 or an error.
    EXPECT_EQ(Value(ml<SQLRSSCMLCheckInLang>(5, 1), table), "N;N;N;N");
    // A driver's value of another type.
    EXPECT_EQ(Value([] {
                  auto *f = new SQLRSSCMLOneLang(0);
                  f->AppendArgument(Int(1));
                  return f;
              }),
              "E:QP999/215");
}

TEST(SQLRSSCMultiLanguage, LangOfAPlainStringIsUnd) {
    SQLRSSCMLLangOf f(0);
    f.AppendArgument(Str("x"));
    SQLRSPrepareContext context;
    // Prepare hands out the store that Evaluate later fills, so v is read only after both calls.
    const SQLValueStore *v = f.Prepare(&context);
    f.Evaluate();
    EXPECT_EQ(Typed(v), "S:und  ");
}

TEST(SQLRSSCMultiLanguage, SamenessDescriptorsAndSimplification) {
    auto make = [](int language, SQLRSSCMLFunction *f) {
        f->AppendArgument(new SQLRSSCColumnRef(0, 0, &mlTable()->columns[0]));
        (void)language;
        return f;
    };
    // Only a and b agree in everything. c differs from a in the language alone and d in the class
    // alone, so each must be enough to make two functions differ.
    std::unique_ptr<SQLRSSCMLFunction> a(make(0, new SQLRSSCMLOneLang(0))), b(make(0, new SQLRSSCMLOneLang(0))),
        c(make(1, new SQLRSSCMLOneLang(1))), d(make(0, new SQLRSSCMLLangOf(0)));
    EXPECT_TRUE(a->IsSameValueExpr(b.get()));
    EXPECT_FALSE(a->IsSameValueExpr(c.get()));
    EXPECT_FALSE(a->IsSameValueExpr(d.get()));
    // The result of the language function is a code, so its length is 5 and not the 10 of the
    // column it reads.
    EXPECT_EQ(d->GetColumnDescriptor().length, 5u);
    EXPECT_EQ(a->GetColumnDescriptor().type, JSQL_STRING);

    SQLRSSimplifyInfo::ColumnUsageInfo usage;
    // The 3 has one bit for each of the two languages. A function of language 1 marks its column
    // with 2 and one of language 0 marks it with 1, which is 1 shifted left by the language.
    SQLSimplifyTreeVisitor visitor(&usage, 3);  // two data languages
    c->AcceptVisit(visitor);
    EXPECT_EQ(usage.GetLanguageUsage(0), SQLRSSimplifyInfo::UsedLangs{2});
    // A second usage object keeps the mark of c from mixing with that of d.
    SQLRSSimplifyInfo::ColumnUsageInfo usage2;
    SQLSimplifyTreeVisitor visitor2(&usage2, 3);
    d->AcceptVisit(visitor2);
    EXPECT_EQ(usage2.GetLanguageUsage(0), SQLRSSimplifyInfo::UsedLangs{1});
}

TEST(SQLRSSCTextContent, NullShortCutsCompanyNumbersAndCost) {
    // A NULL number or language gives NULL without reading; without a text table the read
    // fails with 513.
    EXPECT_EQ(Value([] { return new SQLRSSCTextContent(Null(), Str("e"), 100); }), "N");
    EXPECT_EQ(Value([] { return new SQLRSSCTextContent(Int(5), Null(), 100); }), "N");
    EXPECT_EQ(Value([] { return new SQLRSSCTextContent(Int(5), Str("e"), 100); }), "E:QP999/513");
    SQLRSSCTextContent t(Col(0), Str("e"), 100);
    double s = -1, o = -1;
    t.Cost(s, o);
    EXPECT_EQ(s, 100);
    EXPECT_EQ(o, 3);
    // The largest unsigned value stands for a length without a bound.
    EXPECT_EQ(t.GetColumnDescriptor().length, 0xFFFFFFFFu);
    EXPECT_EQ(t.GetColumnDescriptor().nullable, TV_TRUE);
    std::unique_ptr<SQLRSSCValueExpr> copy(t.Clone(nullptr));
    // Even a direct copy is not the same value expression, so two such nodes cannot be replaced by
    // one.
    EXPECT_FALSE(copy->IsSameValueExpr(&t));
}

TEST(SQLRSSCTextContent, SessionAndInstanceVisits) {
    SQLRSSCTextContent fixed(Int(1), Str("e"), 100);
    // The company number is the constant 100 in the first node and a column in this one, which
    // matters for the instance visits below.
    SQLRSSCTextContent byColumn(Int(1), Str("e"), Col(0), "t");
    SQLAttachVisitor attach(7);
    // Attaching stores the visitor's session number in the node and detaching sets it back to 0.
    fixed.AcceptVisit(attach);
    EXPECT_EQ(fixed.Session(), 7u);
    SQLDetachVisitor detach;
    fixed.AcceptVisit(detach);
    EXPECT_EQ(fixed.Session(), 0u);

    SQLDatabaseInstance here(TestServerSpec("server-a"));
    // Without driver access no driver serves the text table: 505.
    SQLOperatesOnThisDBInstanceVisitor noDriver(&here);
    try {
        // This visit must run before the hook below is replaced, since it depends on no driver
        // being found.
        fixed.AcceptVisit(noDriver);
        FAIL();
    } catch (const SQLException &e) {
        EXPECT_EQ(e.GetKFXError(), 505);
    }
    // The hook is a static member shared by all nodes, so the old value is kept and put back at
    // the end for the tests that follow.
    const auto previous = SQLRSSCTextContent::sInstanceOf;
    SQLRSSCTextContent::sInstanceOf = [](const char *, int compnr) {
        return new SQLDatabaseInstance(TestServerSpec(compnr == 100 ? "server-a" : "server-b"));
    };
    // Each expression gets its own visitor, so an earlier result cannot carry over into the next
    // check.
    SQLOperatesOnThisDBInstanceVisitor same(&here);
    fixed.AcceptVisit(same);
    EXPECT_TRUE(same.GetResult());
    SQLRSSCTextContent other(Int(1), Str("e"), 200);
    SQLOperatesOnThisDBInstanceVisitor differs(&here);
    other.AcceptVisit(differs);
    EXPECT_FALSE(differs.GetResult());
    SQLOperatesOnThisDBInstanceVisitor column(&here);
    // With the number in a column there is no single company to look up, so the visitor cannot
    // confirm this instance and answers false.
    byColumn.AcceptVisit(column);
    EXPECT_FALSE(column.GetResult());
    SQLRSSCTextContent::sInstanceOf = previous;
}

// The node can be built, cloned, prepared, costed and traced like other expressions, and only
// Evaluate refuses.
TEST(SQLRSSCPTFunc, CarriedNotEvaluated) {
    auto make = [] { return new SQLRSSCPTFunc("soundex", Exprs({Col(0), Int(2)})); };
    EXPECT_EQ(Value(make), "E:QP999/333");
    std::unique_ptr<SQLRSSCPTFunc> f(make()), g(make());
    try {
        // Evaluate throws even without a Prepare before it, and the message must name the
        // function.
        f->Evaluate();
        FAIL();
    } catch (const SQLException &e) {
        EXPECT_STREQ(e.GetMessageText()->GetString(), "Cannot evaluate pass-through function 'soundex'");
    }
    // Equal names and arguments are not enough: two calls of a function whose behaviour is unknown
    // here are not taken as one value.
    EXPECT_FALSE(f->IsSameValueExpr(g.get()));
    std::unique_ptr<SQLRSSCValueExpr> copy(f->Clone(nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(static_cast<SQLRSSCPTFunc *>(copy.get())->GetName(), "soundex");
    SQLRSPrepareContext context;
    // Prepare succeeds and gives a store that is typed as STRING and holds NULL, so a parent can
    // be prepared on top of it.
    const SQLValueStore *v = copy->Prepare(&context);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->IsNull());
    EXPECT_EQ(v->type, JSQL_STRING);
    double s = -1, o = -1;
    f->Cost(s, o);
    EXPECT_EQ(o, 12);
    // The constructor is given no length, so this one comes from the class and not from the
    // arguments.
    EXPECT_EQ(f->GetColumnDescriptor().length, 1234u);
    TraceCapture capture(SQLLogger::Tree::Rs);
    f->Log();
    EXPECT_EQ(capture.Text(),
              "PTFunc(soundex(ColumnRef(0,0,ColumnDescriptor(\"\",JSQL_INTEGER,length=0,depth=1,nullable)),"
              "IntegerConst(Int:2)))");
}
