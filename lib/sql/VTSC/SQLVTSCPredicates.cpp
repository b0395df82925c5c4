// Predicates: ownership, depth and traces.
#include "sql/VTSC/SQLVTSCPredicates.h"

#include <algorithm>

#include "sql/Logger/SQLLogger.h"
#include "sql/VTNode/SQLVTNode.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"
#include "sql/VTSC/SQLVTSCValueExpr.h"

namespace {
SQLLogger &out() { return *SQLLogger::Instance(); }
// One more than the deepest part: depths 3 and 5 give 6. Null parts are skipped, so an optional
// operand can be passed as it is.
int depthOf(std::initializer_list<const SQLVTObject *> parts) {
    int d = 0;
    for (const SQLVTObject *o : parts)
        if (o) d = std::max(d, o->GetDepth());
    return d + 1;
}
// Indexed by the enum value, so the table must keep the order of SQLVTSCCompOperator: SQL_OP_LE is
// 4 and gives "<=".
const char *operatorSymbol(SQLVTSCCompOperator op) {
    static const char *const symbols[] = {"=", "<>", "<", ">", "<=", ">=", "#<", "#>", "#<=", "#>="};
    return symbols[op];
}
}  // namespace

// Takes both rows over; the destructor deletes them. The predicate reports errors at the line of
// its left row.
SQLVTSCComparison::SQLVTSCComparison(SQLVTSCRowValueConstr *l, SQLVTSCCompOperator o, SQLVTSCRowValueConstr *r)
    : left(l), op(o), right(r) {
    SetLineNumber(l->GetLineNumber());
    SetDepth(depthOf({l, r}));
}

SQLVTSCComparison::~SQLVTSCComparison() {
    delete left;
    delete right;
}

void SQLVTSCComparison::Log() const {
    // The indent opened here must be closed by the decind below, or everything traced afterwards
    // stays shifted.
    out() << "Comparison(" << endl << incind;
    left->Log();
    out() << endl << operatorSymbol(op) << endl;
    right->Log();
    out() << endl << decind << ")" << endl;
}

SQLVTSCBetween::SQLVTSCBetween(SQLVTSCRowValueConstr *v, SQLVTSCRowValueConstr *l, SQLVTSCRowValueConstr *u)
    : value(v), lower(l), upper(u) {
    SetLineNumber(v->GetLineNumber());
    SetDepth(depthOf({v, l, u}));
}

SQLVTSCBetween::~SQLVTSCBetween() {
    delete value;
    delete lower;
    delete upper;
}

void SQLVTSCBetween::Log() const {
    // The virtual name() supplies the opening parenthesis too, so INRANGE shares this trace and
    // only the closing one is written below.
    out() << name() << "expr: ";
    value->Log();
    out() << " lower: ";
    lower->Log();
    out() << " upper: ";
    upper->Log();
    out() << ")";
}

// A missing escape is null: depthOf skips it here and the destructor's delete ignores it.
SQLVTSCLike::SQLVTSCLike(SQLVTSCValueExpr *v, SQLVTSCValueExpr *p, SQLVTSCValueExpr *e, Bool ansi)
    : value(v), pattern(p), escape(e), ansiPattern(ansi) {
    SetLineNumber(v->GetLineNumber());
    SetDepth(depthOf({v, p, e}));
}

SQLVTSCLike::~SQLVTSCLike() {
    delete value;
    delete pattern;
    delete escape;
}

void SQLVTSCLike::Log() const {
    out() << "Like("
          << "mode: " << (ansiPattern ? "ansi " : "regexp ") << "string: ";
    value->Log();
    out() << " pattern: ";
    pattern->Log();
    out() << " escape: ";
    // Goes through the helper because escape may be null, unlike the value and pattern, which are
    // dereferenced directly.
    SQLVTSCLogOrNull(escape);
    out() << ")";
}

// With no value operand, the line number has to come from the subquery.
SQLVTSCExists::SQLVTSCExists(SQLVTNode *q) : query(q) {
    SetLineNumber(q->GetLineNumber());
    SetDepth(depthOf({q}));
}

SQLVTSCExists::~SQLVTSCExists() { delete query; }

void SQLVTSCExists::Log() const {
    out() << "Exists("
          << "subquery: ";
    query->Log();
    out() << ")";
}

SQLVTSCInSubquery::SQLVTSCInSubquery(SQLVTSCValueExpr *v, SQLVTNode *q) : value(v), query(q) {
    SetLineNumber(v->GetLineNumber());
    // The subquery counts towards the depth: a value of depth 1 and a query of depth 4 give 5.
    SetDepth(depthOf({v, q}));
}

SQLVTSCInSubquery::~SQLVTSCInSubquery() {
    delete value;
    delete query;
}

void SQLVTSCInSubquery::Log() const {
    out() << "InSubquery("
          << "expr: ";
    value->Log();
    out() << " subquery: ";
    query->Log();
    out() << ")";
}

SQLVTSCInSet::SQLVTSCInSet(SQLVTSCValueExpr *v, SQLVTSCRowValueConstr *s) : value(v), set(s) {
    SetLineNumber(v->GetLineNumber());
    SetDepth(depthOf({v, s}));
}

// The set is a row of its own, and deleting it is separate from deleting the value it is tested
// against.
SQLVTSCInSet::~SQLVTSCInSet() {
    delete value;
    delete set;
}

void SQLVTSCInSet::Log() const {
    out() << "InSet(" << endl << incind << "expr: ";
    value->Log();
    out() << endl << "set: ";
    set->Log();
    out() << endl << decind << ")" << endl;
}

SQLVTSCIsNull::SQLVTSCIsNull(SQLVTSCValueExpr *v) : value(v) {
    SetLineNumber(v->GetLineNumber());
    // A single operand still adds a level, so a value of depth 2 gives a predicate of depth 3.
    SetDepth(depthOf({v}));
}

SQLVTSCIsNull::~SQLVTSCIsNull() { delete value; }

void SQLVTSCIsNull::Log() const {
    out() << "IsNull(";
    value->Log();
    out() << ")";
}
