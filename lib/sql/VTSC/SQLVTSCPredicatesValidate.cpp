// Array and type checks of the predicates: every side is cast to the common type that the
// comparison rules give for it.
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/VTSC/SQLVTSCComparisonTypeRules.h"
#include "sql/VTSC/SQLVTSCLogical.h"
#include "sql/VTSC/SQLVTSCPredicates.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"
#include "sql/VTSC/SQLVTSCTypeError.h"

namespace {

const char *const kArrayDepthMismatch =
    "Cannot compare array values with non-array values or array values of different depth";
const char *const kArrayOnlyEquality = "Array values can only be compared for equality";

// Validates the element under the row's cursor and returns its possible types.
SQLTypeSet CheckedTypes(SQLVTSCRowValueConstr *row) {
    // The element is validated before its types are read. The row's cursor must stand on an
    // element, which the callers' loops ensure.
    row->GetCurrent()->ValidateTypes();
    return row->GetCurrent()->GetPossibleTypeSet();
}

// Cast may return a different node, so the result is stored back at the cursor; dropping it would
// leave the uncast element in the row.
void CastCurrent(SQLVTSCRowValueConstr *row, SQLType type) { row->SetCurrent(row->GetCurrent()->Cast(type, true)); }

// Checks every element of row (may be null) and requires single values.
void RequireSingleValues(SQLVTSCRowValueConstr *row, int line) {
    // A null row passes as having nothing to check.
    if (row == nullptr) return;
    for (Bool more = row->First(); more; more = row->Next()) {
        row->GetCurrent()->ValidateArrayUsage();
        // Depth 1 means a single value here, so an element of depth 2 is refused.
        if (row->GetCurrent()->GetArrayDepth() != 1) SQLVTSCThrowSyntax("42I49", kArrayOnlyEquality, line);
    }
}

}  // namespace

// Unlike the table used by the trace, this one checks the range: 5 gives ">=" and 10 gives "?".
// Both tables follow the enum order and must change together with it.
const char *SQLVTSCComparison::GetCompOperatorSymbol(SQLVTSCCompOperator op) {
    static const char *const symbols[] = {"=", "<>", "<", ">", "<=", ">=", "#<", "#>", "#<=", "#>="};
    return op >= 0 && op < 10 ? symbols[op] : "?";
}

// Walks both rows in step and stops at the shorter one. Each element's own array use is checked
// before its depth is read.
void SQLVTSCComparison::ValidateArrayUsage() {
    for (Bool l = left->First(), r = right->First(); l && r; l = left->Next(), r = right->Next()) {
        SQLVTSCValueExpr *a = left->GetCurrent();
        SQLVTSCValueExpr *b = right->GetCurrent();
        a->ValidateArrayUsage();
        b->ValidateArrayUsage();
        if (op == SQL_OP_EQ || op == SQL_OP_NE) {
            // Equality accepts arrays of equal depth: 2 against 2 passes, 1 against 2 raises
            // 42I48.
            if (a->GetArrayDepth() != b->GetArrayDepth())
                SQLVTSCThrowSyntax("42I48", kArrayDepthMismatch, GetLineNumber());
        } else if (a->GetArrayDepth() != 1 || b->GetArrayDepth() != 1) {
            // Ordering operators need single values on both sides, so even 2 against 2 raises
            // 42I49.
            SQLVTSCThrowSyntax("42I49", kArrayOnlyEquality, GetLineNumber());
        }
    }
}

// Types are settled pair by pair, so different positions of a row may end up with different common
// types.
void SQLVTSCComparison::ValidateTypes() {
    for (Bool l = left->First(), r = right->First(); l && r; l = left->Next(), r = right->Next()) {
        SQLTypeSet a = CheckedTypes(left);
        SQLTypeSet b = CheckedTypes(right);
        SQLType type;
        // The rule scan fills type only for use after SQL_SCAN_FOUND; any other result is reported
        // with the operator's symbol.
        if (ScanComparisonRules(&a, &b, &type) != SQL_SCAN_FOUND)
            throw SQLExSyntaxError("42T01",
                                   SQLString("Incompatible types for comparison operator '") +
                                       SQLString(GetCompOperatorSymbol(op)) + SQLString("'"),
                                   GetLineNumber());
        // Both elements get the same type, so the comparison works on like values.
        CastCurrent(left, type);
        CastCurrent(right, type);
    }
}

void SQLVTSCBetween::ValidateArrayUsage() {
    RequireSingleValues(value, GetLineNumber());
    RequireSingleValues(lower, GetLineNumber());
    RequireSingleValues(upper, GetLineNumber());
}

void SQLVTSCBetween::ValidateTypes() {
    // INRANGE shares this check; the distinction only selects its own error, 42T23 instead of
    // 42T02.
    Bool inRange = dynamic_cast<const SQLVTSCInRange *>(this) != nullptr;
    Bool l = lower->First();
    Bool u = upper->First();
    // The bounds may be shorter than the value row. With three values, two lower and one upper
    // bound, the first value is checked against both, the second against the lower alone, and the
    // third is not reached.
    for (Bool v = value->First(); v && (l || u); v = value->Next()) {
        SQLTypeSet valueTypes = CheckedTypes(value);
        SQLTypeSet bounds;
        if (l && u) {
            bounds = CheckedTypes(lower);
            // Keeps the types of the lower bound that are comparable with the upper, so that one
            // type can serve the value and both bounds.
            bounds.IntersectComparable(CheckedTypes(upper));
        } else {
            bounds = CheckedTypes(l ? lower : upper);
        }
        SQLType type;
        if (ScanComparisonRules(&valueTypes, &bounds, &type) != SQL_SCAN_FOUND) {
            if (inRange) SQLVTSCThrowSyntax("42T23", "Incompatible types for INRANGE operator", GetLineNumber());
            SQLVTSCThrowSyntax("42T02", "Incompatible types for BETWEEN operator", GetLineNumber());
        }
        CastCurrent(value, type);
        if (l) CastCurrent(lower, type);
        if (u) CastCurrent(upper, type);
        // Each bound moves on only while it has elements, so one that has run out stays out while
        // the other continues.
        if (l) l = lower->Next();
        if (u) u = upper->Next();
    }
}

void SQLVTSCLike::ValidateArrayUsage() {
    value->ValidateArrayUsage();
    if (value->GetArrayDepth() > 1) SQLVTSCThrowSyntax("42I48", kArrayDepthMismatch, GetLineNumber());
}

// LIKE works on strings alone, so each operand must have STRING among its possible types and is
// then cast to it. There is no common type to search for, unlike in the other predicates.
void SQLVTSCLike::ValidateTypes() {
    value->ValidateTypes();
    if (!value->GetPossibleTypeSet().Contains(JSQL_STRING))
        SQLVTSCThrowSyntax("42T05", "Invalid type for left operand of LIKE operator. Type STRING expected",
                           GetLineNumber());
    pattern->ValidateTypes();
    if (!pattern->GetPossibleTypeSet().Contains(JSQL_STRING))
        SQLVTSCThrowSyntax("42T05", "Invalid type for right operand of LIKE operator. Type STRING expected",
                           GetLineNumber());
    value = value->Cast(JSQL_STRING, true);
    pattern = pattern->Cast(JSQL_STRING, true);
    // Without an escape the check is complete once value and pattern are cast.
    if (escape == nullptr) return;
    escape->ValidateTypes();
    if (!escape->GetPossibleTypeSet().Contains(JSQL_STRING))
        SQLVTSCThrowSyntax("42T05", "Invalid type for escape character of LIKE operator. Type STRING expected",
                           GetLineNumber());
    escape = escape->Cast(JSQL_STRING, true);
}

void SQLVTSCInSet::ValidateArrayUsage() {
    value->ValidateArrayUsage();
    for (Bool more = set->First(); more; more = set->Next()) {
        set->GetCurrent()->ValidateArrayUsage();
        // Every list element must have the value's depth: a value of depth 1 refuses an element of
        // depth 2.
        if (set->GetCurrent()->GetArrayDepth() != value->GetArrayDepth())
            SQLVTSCThrowSyntax("42I48", kArrayDepthMismatch, GetLineNumber());
    }
}

void SQLVTSCInSet::ValidateTypes() {
    value->ValidateTypes();
    SQLTypeSet valueTypes = value->GetPossibleTypeSet();
    SQLTypeSet common;
    // Starting from all types lets the first element narrow the set like any later one.
    common.InsertAllTypes();
    for (Bool more = set->First(); more; more = set->Next()) {
        SQLTypeSet element = CheckedTypes(set);
        // Must come before the next step, which cuts element down to what suits the value; common
        // has to be narrowed by the element's full types.
        common.IntersectComparable(element);
        element.IntersectComparable(valueTypes);
        // Catches an element that cannot match the value at all, whatever the rest of the list
        // holds.
        if (element.IsEmpty()) SQLVTSCThrowSyntax("42T03", "Incompatible types for IN operator", GetLineNumber());
    }
    SQLType type;
    // Still needed after the loop: each element may suit the value on its own while no single type
    // suits the whole list.
    if (ScanComparisonRules(&valueTypes, &common, &type) != SQL_SCAN_FOUND)
        SQLVTSCThrowSyntax("42T03", "Incompatible types for IN operator", GetLineNumber());
    value = value->Cast(type, true);
    // A second pass is needed because the type is known only after every element has been seen.
    for (Bool more = set->First(); more; more = set->Next()) CastCurrent(set, type);
}

// Arrays of any depth may be tested for null, so only the operand's own use of arrays is checked.
void SQLVTSCIsNull::ValidateArrayUsage() { value->ValidateArrayUsage(); }

// No second operand helps to choose a type, so the value's own candidates must yield one.
// Downcastable types are removed first, and if the rest have no common supertype, 42T26 is raised
// at the value's line.
void SQLVTSCIsNull::ValidateTypes() {
    value->ValidateTypes();
    SQLTypeSet types = value->GetPossibleTypeSet();
    types.EliminateDowncastableTypes();
    SQLType type;
    if (!types.GetSuperType(type))
        SQLVTSCThrowSyntax("42T26", "Value expression in IS NULL predicate has ambiguous type", value->GetLineNumber());
    value = value->Cast(type, true);
}

// Leaves the work to the operands in list order. They are conditions, not values, so nothing has
// to be cast or stored back.
void SQLVTSCLogical::ValidateArrayUsage() {
    for (Bool more = operands.First(); more; more = operands.Next()) operands.GetCurrent()->ValidateArrayUsage();
}

void SQLVTSCLogical::ValidateTypes() {
    for (Bool more = operands.First(); more; more = operands.Next()) operands.GetCurrent()->ValidateTypes();
}
