// Equality and trace of a group node's output columns.
#include "sql/VTNode/SQLVTGroupSpec.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/Parameter/SQLIntegerParameter.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"

namespace {

// Two resolved arguments read the same value: the same object or the same column.
Bool SameArgument(const SQLVTSCValueExpr *a, const SQLVTSCValueExpr *b) {
    // Also covers two null arguments.
    if (a == b) return true;
    // Two separate objects that are not both column references count as different, even if they
    // were written alike, so SUM over the same sum of columns gives two unequal specs. The check
    // also makes the casts below valid.
    if (a == nullptr || b == nullptr || !a->IsColumnRef() || !b->IsColumnRef()) return false;
    const auto *x = static_cast<const SQLVTSCColumnRef *>(a);
    const auto *y = static_cast<const SQLVTSCColumnRef *>(b);
    // Column 3 of one level is not column 3 of another, so both numbers must agree.
    return x->GetLevel() == y->GetLevel() && x->GetColumn() == y->GetColumn();
}

}  // namespace

Bool SQLVTGroupSpec::Equals(const SQLVTGroupSpec &other) const {
    if (kind != other.kind) return false;
    switch (kind) {
        case SQL_GS_COLUMN:
            // The language takes no part in the comparison.
            return column == other.column;
        case SQL_GS_COUNT_STAR:
            return true;
        case SQL_GS_SET_FUNCTION:
            return function == other.function && SameArgument(argument.Get(), other.argument.Get());
    }
    return false;
}

void SQLVTGroupSpec::Log() const {
    SQLLogger &out = *SQLLogger::Instance();
    out << "GroupSpec(";
    switch (kind) {
        case SQL_GS_COLUMN:
            out << column;
            if (language) {
                out << ", language: ";
                language->Log();
            }
            break;
        case SQL_GS_SET_FUNCTION: {
            // Indexed by the function's own value, so the order must follow the enum, with
            // SQL_SF_MIN at 0.
            static const char *const names[] = {"MIN(", "MAX(", "SUM(", "AVG(", "COUNT("};
            out << (function >= SQL_SF_MIN && function <= SQL_SF_COUNT ? names[function] : "?(");
            // Needs an argument; GetAggregateInfo builds a COUNT(*) spec when there is none.
            argument->Log();
            out << ")";
            break;
        }
        case SQL_GS_COUNT_STAR:
            out << "COUNT(*)";
            break;
    }
    out << ")";
}
