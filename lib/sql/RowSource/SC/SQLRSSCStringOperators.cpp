// || and array indexing: visits, descriptors and the index checks.
#include "sql/RowSource/SC/SQLRSSCStringOperators.h"

#include <algorithm>
#include <string>

#include "sql/Exception/SQLExKFXError.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/Type/SQLTruthValueLogic.h"
#include "sql/Visitors/SQLVisitor.h"

// Describes and evaluates string concatenation and array indexing on top of the shared two-operand
// base. A visitor reaches the operands before the operator itself. Descriptors are derived from
// the operands' descriptors on each call. Indexing looks at the index before the array, so a NULL
// or too small index settles the outcome without evaluating the array.
void SQLRSSCConcatenate::AcceptVisit(SQLVisitor &visitor) {
    acceptOperands(visitor);
    visitor.VisitSQLRSSCConcatenate(this);
}

SQLColumnDescriptor SQLRSSCConcatenate::GetColumnDescriptor() const {
    const SQLColumnDescriptor l = left->GetColumnDescriptor();
    const SQLColumnDescriptor r = right->GetColumnDescriptor();
    const unsigned unbounded = 0xFFFFFFFFu;
    // The unbounded mark must not enter the sum: lengths 10 and 20 give 30, but the mark plus 5
    // would wrap around to 4.
    const unsigned length = l.length == unbounded || r.length == unbounded ? unbounded : l.length + r.length;
    return SQLColumnDescriptor("", l.type, length, l.mb || r.mb, std::max(l.variance, r.variance),
                               TVOr(l.nullable, r.nullable), 1);
}

void SQLRSSCIndexing::AcceptVisit(SQLVisitor &visitor) {
    acceptOperands(visitor);
    visitor.VisitSQLRSSCIndexing(this);
}

SQLColumnDescriptor SQLRSSCIndexing::GetColumnDescriptor() const {
    const SQLColumnDescriptor a = left->GetColumnDescriptor();
    return SQLColumnDescriptor("", a.type, a.length, a.mb, a.variance, a.nullable, 1);
}

SQLTruthValue SQLRSSCIndexing::NullValueOnNullifiedCols(int level, IntervalList *columns) {
    // A NULL index makes the result NULL whatever the array holds.
    if (right->NullValueOnNullifiedCols(level, columns) == TV_TRUE) return TV_TRUE;
    if (!left->IsColumnRef()) return TV_UNKNOWN;
    const auto *array = static_cast<const SQLRSSCColumnRef *>(left);
    // A reference's level cancels the nesting depth when it points at the nullified row: at depth
    // 1 that is a column with level -1. UNKNOWN here means that nothing can be concluded.
    if (array->GetLevel() + level != 0 || !columns) return TV_UNKNOWN;
    for (Bool more = columns->First(); more; more = columns->Next())
        if (columns->GetCurrent().Contains(array->GetColumnId())) return TV_TRUE;
    return TV_UNKNOWN;
}

void SQLRSSCIndexing::Evaluate() {
    right->Evaluate();
    if (rightStore->IsNull()) {
        result.SetNull();
        return;
    }
    const int index = rightStore->value.i;
    if (index < 1) throw SQLExKFXError(308);
    left->Evaluate();
    // Must come before ElementCount and Element, which make sense for an array value only.
    if (leftStore->type != JSQL_ARRAY)
        throw SQLException("QP999", 215, SQLString(("Unexpected type " + std::to_string(leftStore->type)).c_str()));
    // With three elements, index 3 reads Element(2) and index 4 raises the same error as index 0.
    if (index > leftStore->ElementCount()) throw SQLExKFXError(308);
    const SQLValueStore &element = leftStore->Element(index - 1);
    if (element.IsNull())
        result.SetNull();
    else
        result.Copy(&element);
}
