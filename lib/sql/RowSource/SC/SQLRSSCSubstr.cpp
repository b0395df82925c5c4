// SUBSTR: byte positions, the empty cases and the trace.
#include "sql/RowSource/SC/SQLRSSCSubstr.h"

#include <algorithm>
#include <cstdint>

#include "sql/Exception/SQLExDataException.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Type/SQLTruthValueLogic.h"
#include "sql/Visitors/SQLVisitor.h"

// Computes SUBSTR on bytes as one node of an expression tree, handing costing, visiting,
// optimizing and resetting on to its operands. Prepare must come before Evaluate: it keeps the
// operands' stores, and Evaluate reads them after evaluating each operand and fills the one result
// store whose address Prepare gave out. A missing length is an empty pointer in the tree and a
// null store in Evaluate, and both mean up to the end of the source.
void SQLRSSCSubstr::Cost(double &subqueryCost, double &operationCost) const {
    subqueryCost = 0;
    operationCost = 10;
    forEach([&](const RefPtr<SQLRSSCValueExpr> &e) { AddCost(e.Get(), subqueryCost, operationCost); });
}

void SQLRSSCSubstr::AcceptVisit(SQLVisitor &visitor) {
    forEach([&](const RefPtr<SQLRSSCValueExpr> &e) { e->AcceptVisit(visitor); });
    visitor.VisitSQLRSSCSubstr(this);
}

void SQLRSSCSubstr::GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) {
    forEach([&](const RefPtr<SQLRSSCValueExpr> &e) { e->GetColumnRefs(level, type, list); });
}

SQLColumnDescriptor SQLRSSCSubstr::GetColumnDescriptor() const {
    const SQLColumnDescriptor s = source->GetColumnDescriptor();
    SQLTruthValue nullable = TVOr(s.nullable, start->GetColumnDescriptor().nullable);
    if (!RefPtrIsNull(length)) nullable = TVOr(nullable, length->GetColumnDescriptor().nullable);
    // The source's length stays a valid upper bound, because a substring cannot be longer.
    return SQLColumnDescriptor("", s.type, s.length, s.mb, SQL_VARIANCE_VARIABLE, nullable, 1);
}

SQLTruthValue SQLRSSCSubstr::NullValueOnNullifiedCols(int level, IntervalList *columns) {
    SQLTruthValue answer = TV_FALSE;
    forEach([&](const RefPtr<SQLRSSCValueExpr> &e) {
        // One operand that is certainly NULL makes the result NULL, so after TV_TRUE the rest are
        // not asked.
        if (answer != TV_TRUE) answer = TVOr(answer, e->NullValueOnNullifiedCols(level, columns));
    });
    return answer;
}

void SQLRSSCSubstr::Optimize() {
    forEach([](const RefPtr<SQLRSSCValueExpr> &e) { e->Optimize(); });
}

void SQLRSSCSubstr::Reset() {
    forEach([](const RefPtr<SQLRSSCValueExpr> &e) { e->Reset(); });
}

const SQLValueStore *SQLRSSCSubstr::Prepare(SQLRSPrepareContext *context) {
    sourceStore = source->Prepare(context);
    startStore = start->Prepare(context);
    lengthStore = RefPtrIsNull(length) ? nullptr : length->Prepare(context);
    return &result;
}

void SQLRSSCSubstr::Evaluate() {
    source->Evaluate();
    // A NULL source or start returns early, so a negative length raises nothing for such a row.
    if (sourceStore->IsNull()) return result.SetNull();
    start->Evaluate();
    if (startStore->IsNull()) return result.SetNull();
    const int64_t n = sourceStore->Length();
    const int64_t s = startStore->value.i;
    // e is the position just after the last wanted byte; without a length it is one past the
    // source.
    int64_t e = n + 1;
    if (lengthStore) {
        length->Evaluate();
        if (lengthStore->IsNull()) return result.SetNull();
        if (lengthStore->value.i < 0) throw SQLExDESubstringError();
        e = s + lengthStore->value.i;  // in 64 bits: no overflow near the 32-bit limits
    }
    if (s > n || e < 1) return result.SetString(nullptr, 0);
    // Positions outside the source use up length but yield no bytes. For a 5-byte source, start -1
    // and length 3 give e = 2, from = 1 and to = 2, so one byte; start 4 and length 10 give to =
    // 6, so two bytes.
    const int64_t from = std::max<int64_t>(s, 1), to = std::min(e, n + 1);
    const unsigned char *bytes = sourceStore->Bytes() + (from - 1);
    const auto count = static_cast<unsigned>(std::max<int64_t>(to - from, 0));
    if (sourceStore->type == JSQL_STRING)
        result.SetString(bytes, count);
    else
        result.SetRaw(bytes, count);
}

Bool SQLRSSCSubstr::IsSameSubstr(const SQLRSSCSubstr *other) const {
    if (!source->IsSameValueExpr(other->source.Get()) || !start->IsSameValueExpr(other->start.Get())) return false;
    // A missing length equals only another missing one, even if a given length would reach the end
    // as well.
    if (RefPtrIsNull(length) || RefPtrIsNull(other->length)) return RefPtrIsNull(length) && RefPtrIsNull(other->length);
    return length->IsSameValueExpr(other->length.Get());
}

SQLRSSCValueExpr *SQLRSSCSubstr::CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) {
    // Takes the member by reference, since an operand may answer with another node that has to be
    // stored in its place.
    auto replace = [&](RefPtr<SQLRSSCValueExpr> &e) {
        e.ReplaceShared(e->CRefs2ParameterRefs(level, columns, parameters));
    };
    replace(source);
    replace(start);
    if (!RefPtrIsNull(length)) replace(length);
    return this;
}

void SQLRSSCSubstr::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "Substr(" << endl << incind << "expr: ";
    source->Log();
    log << endl << "start: ";
    start->Log();
    log << endl;
    if (RefPtrIsNull(length)) {
        log << "length unspecified";
    } else {
        log << "length: ";
        length->Log();
    }
    log << endl << decind << ")";
}

SQLRSSCValueExpr *SQLRSSCSubstr::Clone(const List<SQLParameter *> *parameters) const {
    const RefPtr<SQLRSSCValueExpr> s(source->Clone(parameters)), b(start->Clone(parameters)),
        l(RefPtrIsNull(length) ? nullptr : length->Clone(parameters));
    return new SQLRSSCSubstr(s, b, l);
}
