// String and language functions: ownership, depth and traces.
#include "sql/VTSC/SQLVTSCStringFunctions.h"

#include <algorithm>

#include "sql/Common/SQLEnumNames.h"
#include "sql/Logger/SQLLogger.h"

namespace {
// Builds, frees and prints the string and language function nodes. A constructor stores its
// operands and takes its depth from depthOf, one more than the deepest operand; the destructors
// here delete those operands. Log writes a node by name and recurses into the operands through the
// shared logger, so the output nests as the expression does.
int depthOf(const SQLVTObject *a, const SQLVTObject *b = nullptr, const SQLVTObject *c = nullptr) {
    int d = 0;
    // Absent operands are skipped: depths 1 and 3 with a null third operand give 4.
    for (const SQLVTObject *o : {a, b, c})
        if (o) d = std::max(d, o->GetDepth());
    return d + 1;
}
SQLLogger &out() { return *SQLLogger::Instance(); }
}  // namespace

SQLVTSCCast::SQLVTSCCast(SQLVTSCValueExpr *op, SQLType type, int length, Bool fixed) : operand(op) {
    target.type = type;
    target.length = length;
    target.fixed = fixed;
    // The cast reports its operand's line, so the operand must not be null.
    SetLineNumber(op->GetLineNumber());
    SetDepth(depthOf(op));
}

void SQLVTSCCast::Log() const {
    out() << "CAST(";
    operand->Log();
    out() << " AS ";
    target.Log();
    out() << ")";
}

SQLVTSCSubstr::SQLVTSCSubstr(SQLVTSCValueExpr *s, SQLVTSCValueExpr *b, SQLVTSCValueExpr *l)
    : string(s), start(b), length(l) {
    SetLineNumber(s->GetLineNumber());
    SetDepth(depthOf(s, b, l));
}

SQLVTSCSubstr::~SQLVTSCSubstr() {
    delete string;
    delete start;
    // May be null when no length was written; delete then does nothing.
    delete length;
}

void SQLVTSCSubstr::Log() const {
    out() << "Substr(";
    string->Log();
    out() << ",";
    start->Log();
    out() << ",";
    // The length is the one operand here that can be absent, so it does not go through a direct
    // Log call.
    SQLVTSCLogOrNull(length);
    out() << ")";
}

SQLVTSCIndexing::SQLVTSCIndexing(SQLVTSCValueExpr *a, SQLVTSCValueExpr *i) : array(a), index(i) {
    SetLineNumber(a->GetLineNumber());
    SetDepth(depthOf(a, i));
}

SQLVTSCIndexing::~SQLVTSCIndexing() {
    delete array;
    delete index;
}

void SQLVTSCIndexing::Log() const {
    out() << "Indexing(";
    array->Log();
    out() << ",";
    index->Log();
    out() << ")";
}

SQLVTSCSubstrOrIndexing::SQLVTSCSubstrOrIndexing(SQLVTSCValueExpr *s, SQLVTSCValueExpr *n) : subject(s), second(n) {
    // The line comes from the subject, the x of x(n); both operands are required, as Log calls
    // them unchecked.
    SetLineNumber(s->GetLineNumber());
    SetDepth(depthOf(s, n));
}

SQLVTSCSubstrOrIndexing::~SQLVTSCSubstrOrIndexing() {
    delete subject;
    delete second;
}

void SQLVTSCSubstrOrIndexing::Log() const {
    out() << "SubstrOrIndexing(";
    subject->Log();
    out() << ",";
    second->Log();
    out() << ")";
}

SQLVTSCTrim::SQLVTSCTrim(SQLTrimSpec s, SQLVTSCValueExpr *c, SQLVTSCValueExpr *src)
    : trimSide(s), character(c), source(src) {
    SetDepth(depthOf(c, src));
}

SQLVTSCTrim::~SQLVTSCTrim() {
    delete character;
    delete source;
}

void SQLVTSCTrim::Log() const {
    out() << "Trim(" << SQLGetTrimSpecName(trimSide);
    // The trim character is optional, unlike the source, which is printed directly.
    SQLVTSCLogOrNull(character);
    out() << ",";
    source->Log();
    out() << ")";
}

SQLVTSCMLFunction::SQLVTSCMLFunction(Kind k, SQLVTSCValueExpr *lang, SQLVTSCValueExpr *col)
    : kind(k), language(lang), column(col) {
    // The line is taken from the column because the language may be null.
    SetLineNumber(col->GetLineNumber());
    SetDepth(depthOf(lang, col));
}

SQLVTSCMLFunction::~SQLVTSCMLFunction() {
    delete language;
    delete column;
}

void SQLVTSCMLFunction::Log() const {
    // Indexed by Kind, so the order must follow its values 0 to 2.
    static const char *const names[] = {"MLOneLang(", "MLLangOf(", "MLCheckInLang("};
    out() << names[kind];
    // Without a language the comma is dropped too, leaving the column as the only operand printed.
    if (language) {
        language->Log();
        out() << ",";
    }
    column->Log();
    out() << ")";
}
