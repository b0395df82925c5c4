// Name resolution of the composite value expressions: operands are resolved in order, and
// a combined column, which stands for several values, is refused where one value is needed.
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTSC/SQLVTSCArithmetic.h"
#include "sql/VTSC/SQLVTSCFunction.h"
#include "sql/VTSC/SQLVTSCPseudoColumnRef.h"
#include "sql/VTSC/SQLVTSCStringFunctions.h"

namespace {

// Resolves operand in place with the Bool false; raises state with before + the combined
// column's name + after when it names a combined column.
void ResolveOperand(SQLVTSCValueExpr *&operand, SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                    SQLVTWhereUsedMgr *whereUsed, const char *state, const char *before, const SQLString &after) {
    // The result must be stored, because resolution can delete the operand and return another
    // node, as enum_description does with its CASE. Storing it before the check also means the
    // owner holds the live node when the exception is thrown.
    operand = operand->MapColumnNamesToIds(scope, treeData, flags, whereUsed, false);
    if (!operand->IsPseudoColumnRef()) return;
    auto *combined = static_cast<SQLVTSCPseudoColumnRef *>(operand);
    // The three pieces form one sentence, for example "Combined column 'c' used in expression".
    // The quote that opens in before is closed by the start of after.
    throw SQLExSyntaxError(state, SQLString(before) + SQLString(combined->GetName()) + after,
                           combined->GetLineNumber());
}

// A mask that clears two flags and lets all others through. Operands resolved with it do not
// inherit a permission that was meant for the enclosing expression.
constexpr int kSingleValueFlags = ~(SQL_MAP_ML_WHOLE | SQL_MAP_BLOB);
const char *const kCombined = "Combined column '";

}  // namespace

// The left operand is resolved first, so when both sides are at fault the error reported is that
// of the left one. The node itself stays in place.
SQLVTSCValueExpr *SQLVTSCBinaryOperator::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                             SQLVTWhereUsedMgr *whereUsed, Bool) {
    const SQLString after("' used in expression");
    ResolveOperand(left, scope, treeData, flags & kSingleValueFlags, whereUsed, "42I10", kCombined, after);
    ResolveOperand(right, scope, treeData, flags & kSingleValueFlags, whereUsed, "42I10", kCombined, after);
    return this;
}

SQLVTSCValueExpr *SQLVTSCFunction::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                       SQLVTWhereUsedMgr *whereUsed, Bool) {
    // The message names the function through the virtual GetName, so UPPER over a combined column
    // c gives "Combined column 'c' used in function UPPER".
    const SQLString after = SQLString("' used in function ") + SQLString(GetName());
    for (int i = 0; i < arguments.NrElements(); ++i)
        ResolveOperand(arguments[i], scope, treeData, flags & kSingleValueFlags, whereUsed, "42I10", kCombined, after);
    return this;
}

SQLVTSCValueExpr *SQLVTSCSubstr::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                     SQLVTWhereUsedMgr *whereUsed, Bool) {
    const SQLString after("' used in expression");
    ResolveOperand(string, scope, treeData, flags & kSingleValueFlags, whereUsed, "42I10", kCombined, after);
    ResolveOperand(start, scope, treeData, flags & kSingleValueFlags, whereUsed, "42I10", kCombined, after);
    // The length is optional and stays null when absent; ResolveOperand would dereference it.
    if (length)
        ResolveOperand(length, scope, treeData, flags & kSingleValueFlags, whereUsed, "42I10", kCombined, after);
    return this;
}

// Passes the flags on unmasked to both operands, unlike the arithmetic and function cases, and
// reports a combined column under 42I09 instead of 42I10.
SQLVTSCValueExpr *SQLVTSCIndexing::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                       SQLVTWhereUsedMgr *whereUsed, Bool) {
    const SQLString after("' in indexing expression");
    ResolveOperand(array, scope, treeData, flags, whereUsed, "42I09", kCombined, after);
    ResolveOperand(index, scope, treeData, flags, whereUsed, "42I09", kCombined, after);
    return this;
}

SQLVTSCValueExpr *SQLVTSCCast::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                   SQLVTWhereUsedMgr *whereUsed, Bool) {
    // A combined operand is left for type inference, which finds it has no type.
    operand = operand->MapColumnNamesToIds(scope, treeData, flags, whereUsed, false);
    return this;
}

SQLVTSCValueExpr *SQLVTSCSubstrOrIndexing::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                               SQLVTWhereUsedMgr *whereUsed, Bool) {
    const SQLString after("' in indexing or substring expression");
    // The two operands get different flags: the subject loses the two masked ones, while the
    // second operand receives them as they came in.
    ResolveOperand(subject, scope, treeData, flags & kSingleValueFlags, whereUsed, "42I09", kCombined, after);
    ResolveOperand(second, scope, treeData, flags, whereUsed, "42I09", kCombined, after);
    return this;
}
