// The test factory and fixture.
#include "sql/RowSource/Native/tests/SQLRSNatTestSupport.h"

#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/RowSource/SQLRowSource.h"
#include "sql/Type/SQLDataType.h"

// Builds native nodes that print as short, readable SQL, so that a test can compare a translation
// with a plain string. The factory translates the run-time operands through the map it is given,
// then wraps the results in a function call, a binary expression or a condition with fixed prefix
// and suffix. A refusal thrown while an operand is translated passes through to the caller. The
// fixture puts this factory, two data languages and a zeroed property block into process-wide
// state before a test and takes them out afterwards.
uint32_t SQLRSNatTestCapabilities::block[64];

namespace {

using ValueRef = RefPtr<SQLRSNatValueExpr>;
using CondRef = RefPtr<SQLRSNatSearchCond>;

class TestLiteral : public SQLRSNatValueExpr {
public:
    explicit TestLiteral(std::string text) : text(std::move(text)) {}
    void print(Printer &printer, SQLRSNatPrintCtxt &) override {
        // The text is held without quotes and quoted while printing: it's comes out as 'it''s'.
        // The size is passed along, so the length does not depend on a terminator.
        SQLRSNatAppendQuoted(printer, text.data(), static_cast<int>(text.size()));
    }
    std::string text;
};

// prefix, the operands with separator between them, suffix.
class TestCondition : public SQLRSNatSearchCond {
public:
    TestCondition(std::string prefix, std::string separator, std::string suffix)
        : prefix(std::move(prefix)), separator(std::move(separator)), suffix(std::move(suffix)) {}
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override {
        printer.Append(prefix.c_str());
        // Separators go between values only. The conditions and the query follow with nothing in
        // front of them, which is why an IN subquery prints as INQ(t1.aSELECT t2.k FROM sub t2).
        Bool first = true;
        for (Bool more = values.First(); more; more = values.Next()) {
            if (!first) printer.Append(separator.c_str());
            first = false;
            values.GetCurrent()->print(printer, ctxt);
        }
        for (Bool more = conditions.First(); more; more = conditions.Next())
            conditions.GetCurrent()->print(printer, ctxt);
        if (query.Get()) query->print(printer, ctxt);
        printer.Append(suffix.c_str());
    }
    std::string prefix, separator, suffix;
    SQLRSNatValueExprList values;
    SQLRSNatSearchCondList conditions;
    RefPtr<SQLRSNatQuery> query;
};

ValueRef translated(SQLColumnRef2NatValueExprMap *map, const SQLRSSCValueExpr *e) {
    return e->createNatValueExpr(map, nullptr);
}

// Empty references are skipped, so an optional operand that is absent leaves no stray comma. The
// arguments are translated before the call, so a refusal among them comes before the list is
// allocated.
ValueRef function(const char *name, std::initializer_list<ValueRef> arguments) {
    auto *list = new SQLRSNatValueExprList;
    for (const ValueRef &a : arguments)
        if (a.Get()) list->Append(a);
    return ValueRef(new SQLRSNatPTFunc(name, list));
}

// Appends without clearing target, which lets CreateBetween collect three lists in one. The
// position is kept in list itself, so the same list must not be walked by an outer loop at the
// same time.
void translateInto(SQLRSNatValueExprList &target, SQLColumnRef2NatValueExprMap *map, pSQLRSSCValueExprList *list) {
    for (Bool more = list->First(); more; more = list->Next()) target.Append(translated(map, list->GetCurrent()));
}

// Returns a new list in operand order, which the callers hand straight to the AND or OR node.
SQLRSNatSearchCondList *translatedConditions(SQLColumnRef2NatValueExprMap *map, pSQLRSSCSearchCondList *list) {
    auto *out = new SQLRSNatSearchCondList;
    for (Bool more = list->First(); more; more = list->Next())
        out->Append(list->GetCurrent()->createNatSearchCond(map, nullptr));
    return out;
}

SQLRSNatTestFactory *installed() { return &SQLRSNatTestFactory::Installed(); }

}  // namespace

// One factory, built at the first call, serves the whole test program. It has no data members of
// its own, so nothing carries over from one test to the next through it.
SQLRSNatTestFactory &SQLRSNatTestFactory::Installed() {
    static SQLRSNatTestFactory factory;
    return factory;
}

SQLRSNatDerivedTable *SQLRSNatTestFactory::CreateDerivedTable() { return new SQLRSNatDerivedTable; }

SQLRSNatValueExpr *SQLRSNatTestFactory::CreateStringConst(const char *text, int length) {
    return new TestLiteral(std::string(text, length));
}

// Both operands are translated as constructor arguments, whose order C++ leaves open. When both
// would refuse, a test cannot rely on which message appears.
ValueRef SQLRSNatTestFactory::binary(Map *map, SQLRSSCValueExpr *l, SQLRSSCValueExpr *r, int op) {
    return ValueRef(new SQLRSNatBinaryExpr(translated(map, l), translated(map, r), op));
}

// The value must fit an int because it is narrowed for the constant: 86400 prints as TS(86400).
ValueRef SQLRSNatTestFactory::named(const char *name, long long value) {
    return function(name, {ValueRef(new SQLRSNatIntConst(static_cast<int>(value)))});
}

ValueRef SQLRSNatTestFactory::CreateModulo(Map *map, SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) {
    return function("MOD", {translated(map, l), translated(map, r)});
}

// Only a real target changes the name, to CAST_REAL; the other types print as CAST, so the text
// does not tell them apart.
ValueRef SQLRSNatTestFactory::CreateCast(Map *map, SQLRSSCValueExpr *operand, const SQLDataType *target) {
    return function(target->type == JSQL_REAL ? "CAST_REAL" : "CAST", {translated(map, operand)});
}

ValueRef SQLRSNatTestFactory::CreateExtract(Map *map, SQLRSSCValueExpr *operand, int field) {
    return function("EXTRACT", {ValueRef(new SQLRSNatIntConst(field)), translated(map, operand)});
}

ValueRef SQLRSNatTestFactory::CreateFold(Map *map, SQLRSSCValueExpr *operand, int upper) {
    return function(upper ? "UPPER" : "LOWER", {translated(map, operand)});
}

// A null start or length becomes an empty reference that function() drops: with start 2 and no
// length the text is SUBSTR(t1.s,2).
ValueRef SQLRSNatTestFactory::CreateSubstr(Map *map, SQLRSSCValueExpr *s, SQLRSSCValueExpr *start,
                                           SQLRSSCValueExpr *length) {
    return function("SUBSTR", {translated(map, s), start ? translated(map, start) : ValueRef(),
                               length ? translated(map, length) : ValueRef()});
}

// The clauses and the else expression are neither translated nor printed, so a refusal inside them
// does not show up here.
ValueRef SQLRSNatTestFactory::CreateSimpleCase(Map *map, SQLRSSCValueExpr *operand, const SQLRSSCCase::WhenClauseList *,
                                               SQLRSSCValueExpr *) {
    return function("SIMPLECASE", {translated(map, operand)});
}

// Prints the number of clauses in place of their contents: two clauses give SEARCHEDCASE(2).
ValueRef SQLRSNatTestFactory::CreateSearchedCase(Map *, const SQLRSSCCase::WhenClauseList *whens, SQLRSSCValueExpr *) {
    return named("SEARCHEDCASE", whens->NrElements());
}

ValueRef SQLRSNatTestFactory::CreateCoalesce(Map *, const SQLRSSCCase::WhenClauseList *operands) {
    return named("COALESCE", operands->NrElements());
}

// Both pointers must be non-null, but the reference behind character may be empty and is then left
// out, as in TRIM(2,t1.s).
ValueRef SQLRSNatTestFactory::CreateTrim(Map *map, int spec, RefPtr<SQLRSSCValueExpr> *character,
                                         RefPtr<SQLRSSCValueExpr> *source) {
    return function(
        "TRIM", {ValueRef(new SQLRSNatIntConst(spec)),
                 character->Get() ? translated(map, character->Get()) : ValueRef(), translated(map, source->Get())});
}

ValueRef SQLRSNatTestFactory::CreateSetFunction(DynamicArray<ValueRef> *inputs, int fn,
                                                RefPtr<SQLRSSCValueExpr> argument) {
    // Indexed by fn without a check, so fn must be 0 to 4 and the order of the names must match
    // the function codes.
    static const char *const names[] = {"MIN", "MAX", "SUM", "AVG", "COUNT"};
    SQLColumnRef2NatValueExprMap map;
    // The argument is resolved against inputs alone, through a map made for this call, and not
    // against the columns of an enclosing query.
    map.Push(inputs);
    ValueRef result;
    try {
        result = function(names[fn], {translated(&map, argument.Get())});
    } catch (...) {
        // The array is the caller's, so it is taken off the map both here and on the normal path
        // before the local map is destroyed.
        map.Pop();
        throw;
    }
    map.Pop();
    return result;
}

ValueRef SQLRSNatTestFactory::CreateParameterRef(Map *, SQLParameter *parameter) {
    return ValueRef(new SQLRSNatParameterRef(parameter, 0, nullptr));
}

// The node gets its own copy of the descriptor and does not depend on how long the caller's lives.
ValueRef SQLRSNatTestFactory::CreateOuterColumnRef(Map *, int level, int, const SQLColumnDescriptor *descriptor) {
    return ValueRef(new SQLRSNatParameterRef(nullptr, level, new SQLColumnDescriptor(*descriptor)));
}

// Level -1 sets this node apart from a parameter reference, which is made with level 0.
ValueRef SQLRSNatTestFactory::CreateValueParameter(Map *, const SQLValueStore *value) {
    auto *parameter = new SQLRSNatParameterRef(nullptr, -1, nullptr);
    parameter->value.Copy(value);
    return ValueRef(parameter);
}

CondRef SQLRSNatTestFactory::CreateAnd(Map *map, pSQLRSSCSearchCondList *operands) {
    return CondRef(new SQLRSNatAnd(translatedConditions(map, operands)));
}

CondRef SQLRSNatTestFactory::CreateOr(Map *map, pSQLRSSCSearchCondList *operands) {
    return CondRef(new SQLRSNatOr(translatedConditions(map, operands)));
}

CondRef SQLRSNatTestFactory::CreateNot(Map *map, SQLRSSCSearchCond *operand) {
    auto *node = new TestCondition("NOT(", "", ")");
    // The reference takes the node before the operand is translated, so a refusal thrown there
    // still releases it. The other conditions built here keep the same order.
    CondRef result(node);
    node->conditions.Append(operand->createNatSearchCond(map, nullptr));
    return result;
}

CondRef SQLRSNatTestFactory::CreateComparison(Map *map, SQLCompOperator op, pSQLRSSCValueExprList *left,
                                              pSQLRSSCValueExprList *right) {
    // Operators beyond SQL_COMP_GE are refused before anything is allocated; the value 6 is such a
    // case.
    if (op > SQL_COMP_GE) throw SQLExUnsupported("Comparison operator not supported");
    auto *node = new SQLRSNatComparison(op);
    CondRef result(node);
    translateInto(node->left, map, left);
    translateInto(node->right, map, right);
    return result;
}

CondRef SQLRSNatTestFactory::CreateBetween(Map *map, pSQLRSSCValueExprList *values, pSQLRSSCValueExprList *low,
                                           pSQLRSSCValueExprList *high) {
    // The three lists end up in one, in printing order: t1.a, 1 and 2 give BETWEEN(t1.a,1,2).
    auto *node = new TestCondition("BETWEEN(", ",", ")");
    CondRef result(node);
    translateInto(node->values, map, values);
    translateInto(node->values, map, low);
    translateInto(node->values, map, high);
    return result;
}

CondRef SQLRSNatTestFactory::CreateInSet(Map *map, SQLRSSCValueExpr *value, pSQLRSSCValueExprList *set) {
    auto *node = new TestCondition("IN(", ",", ")");
    CondRef result(node);
    node->values.Append(translated(map, value));
    translateInto(node->values, map, set);
    return result;
}

CondRef SQLRSNatTestFactory::CreateInSubquery(Map *map, SQLRSSCValueExpr *value, SQLRowSource *subquery) {
    SQLRSNatCursorSpec *spec = subquery->createNatSubquery(map);
    // A null spec means that the subquery has no native form, which is turned into a refusal.
    if (!spec) throw SQLExUnsupported("IN subquery not supported");
    // Tables still held by the spec are built into a query first, because only spec->query is
    // taken over below.
    if (spec->tables) spec->CreateQuerySpec();
    auto *node = new TestCondition("INQ(", "", ")");
    CondRef result(node);
    node->values.Append(translated(map, value));
    // The node's own reference keeps the query alive when the spec is deleted on the next line.
    node->query = spec->query;
    delete spec;
    return result;
}

CondRef SQLRSNatTestFactory::CreateLike(Map *map, SQLRSSCValueExpr *value, SQLRSSCValueExpr *pattern,
                                        SQLRSSCValueExpr *escape) {
    auto *node = new TestCondition("LIKE(", ",", ")");
    CondRef result(node);
    node->values.Append(translated(map, value));
    node->values.Append(translated(map, pattern));
    if (escape) node->values.Append(translated(map, escape));
    return result;
}

namespace {
SQLRSNatStatementFactory *testFactoryEntry() { return installed(); }
}  // namespace

void SQLRSNatTest::SetUp() {
    // A failed assertion leaves SetUp at once and the test body is not run, though TearDown still
    // is. The order of the lines gives the language numbers: en_US is 0 and nl_NL is 1.
    ASSERT_EQ(read_data_langs_from_buffer("en_US:b\nnl_NL:a\n"), 0);
    // Must follow the load, since the count is taken from the languages just read.
    SQLRuntime::SetDataLanguageCount(get_no_data_langs());
    SQLRSNatTestCapabilities::Reset();
    ComboGetSQLRSNatStatementFactory = testFactoryEntry;
}

void SQLRSNatTest::TearDown() {
    // These settings outlive the test object, so each one made in SetUp is undone here; otherwise
    // a later test in the same process would still see this factory and driver library.
    ComboGetSQLRSNatStatementFactory = nullptr;
    SQLDatabase::SetDriverLibrary(SQLDriverLibraryHooks());
    read_data_langs_from_buffer("");
    SQLRuntime::SetDataLanguageCount(1);
}
