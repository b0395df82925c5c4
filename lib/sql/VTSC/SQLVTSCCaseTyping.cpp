// CASE and COALESCE in name resolution and type inference: the results share one
// comparable type, and a simple CASE compares its operand with every WHEN operand in one type.
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/VTNode/SQLVTCompnrRestrictions.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTSC/SQLVTSCCase.h"
#include "sql/VTSC/SQLVTSCComparisonTypeRules.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"

namespace {

// Resolves, checks and casts CASE and COALESCE. forEachResult passes each non-null result to a
// visitor by reference, which lets resolution and Cast replace results in place. GetPossibleTypes
// narrows the results to a common type set, and Cast pushes one type into each of them. A simple
// CASE settles a separate type for its operand and WHEN operands at the end of ValidateTypes. This
// mask clears SQL_MAP_ML_WHOLE and SQL_MAP_BLOB for operands and conditions, while results are
// resolved with the caller's flags unchanged.
constexpr int kSingleValueFlags = ~(SQL_MAP_ML_WHOLE | SQL_MAP_BLOB);

List<SQLVTSCCaseWhenClause *> &ClausesOf(SQLVTSCCaseWhenClauseList *clauses) { return clauses->Clauses(); }

[[noreturn]] void Throw(const char *state, const SQLString &message, int line) {
    throw SQLExSyntaxError(state, message, line);
}

}  // namespace

const char *SQLVTSCCase::GetName() const {
    switch (kind) {
        case Simple:
            return "SIMPLE CASE";
        case Searched:
            return "SEARCHED CASE";
        default:
            return "COALESCE";
    }
}

template <class Visit>
void SQLVTSCCase::forEachResult(Visit visit) const {
    // The walk uses the clause list's own cursor, so a visitor must not walk the same clauses.
    // NULL results are skipped, which lets visitors use the pointer unchecked.
    List<SQLVTSCCaseWhenClause *> &list = ClausesOf(clauses);
    for (Bool more = list.First(); more; more = list.Next())
        if (list.GetCurrent()->Result()) visit(list.GetCurrent()->Result(), list.GetCurrent()->GetLineNumber());
    // The cast gives visitors a writable reference although this method is const; without it a
    // replaced ELSE could not be stored.
    if (elseValue) visit(const_cast<SQLVTSCValueExpr *&>(elseValue), elseValue->GetLineNumber());
}

SQLVTSCValueExpr *SQLVTSCCase::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                   SQLVTWhereUsedMgr *whereUsed, Bool) {
    const int single = flags & kSingleValueFlags;
    if (operand) operand = operand->MapColumnNamesToIds(scope, treeData, single, whereUsed, true);
    List<SQLVTSCCaseWhenClause *> &list = ClausesOf(clauses);
    for (Bool more = list.First(); more; more = list.Next()) {
        SQLVTSCCaseWhenClause *clause = list.GetCurrent();
        // A clause with neither value nor condition, as in COALESCE, passes through here and has
        // only its result resolved below.
        if (clause->Value())
            clause->Value() = clause->Value()->MapColumnNamesToIds(scope, treeData, single, whereUsed, true);
        else if (clause->Condition()) {
            SQLVTCompnrRestrictionMap discarded;  // a condition inside a CASE restricts no table
            clause->Condition() =
                clause->Condition()->MapColumnNamesToIds(scope, treeData, single, &discarded, whereUsed);
        }
    }
    forEachResult([&](SQLVTSCValueExpr *&result, int) {
        result = result->MapColumnNamesToIds(scope, treeData, flags, whereUsed, true);
    });
    return this;
}

void SQLVTSCCase::ValidateTypes() const {
    if (operand) operand->ValidateTypes();
    List<SQLVTSCCaseWhenClause *> &list = ClausesOf(clauses);
    for (Bool more = list.First(); more; more = list.Next()) {
        SQLVTSCCaseWhenClause *clause = list.GetCurrent();
        if (clause->Value())
            clause->Value()->ValidateTypes();
        else if (clause->Condition())
            clause->Condition()->ValidateTypes();
        if (clause->Result()) clause->Result()->ValidateTypes();
    }
    if (elseValue) elseValue->ValidateTypes();
    // The interface checks a value without changing it; only the comparison operands of a
    // simple CASE take their casts here, as a comparison's operands do in its own check.
    if (kind == Simple) const_cast<SQLVTSCCase *>(this)->settleComparisonType();
}

// Needs a non-null operand and a non-null value in each WHEN, so it is called for the simple kind
// only.
void SQLVTSCCase::settleComparisonType() {
    SQLTypeSet operandTypes = operand->GetPossibleTypeSet();
    SQLTypeSet whenTypes;
    // Starting from all types lets the first WHEN operand do the first narrowing without a special
    // case.
    whenTypes.InsertAllTypes();
    List<SQLVTSCCaseWhenClause *> &list = ClausesOf(clauses);
    for (Bool more = list.First(); more; more = list.Next()) {
        SQLVTSCValueExpr *value = list.GetCurrent()->Value();
        SQLTypeSet types = value->GetPossibleTypeSet();
        // This must come before types is narrowed by the operand on the next line. whenTypes
        // collects what the WHEN operands share among themselves, while the narrowed local copy
        // only tells whether this one WHEN fits the operand, so that the error can name its line.
        whenTypes.IntersectComparable(types);
        types.IntersectComparable(operandTypes);
        if (types.IsEmpty())
            Throw("42T27", "When operand is not comparable with case operand in case expression",
                  value->GetLineNumber());
    }
    SQLType type;
    // Each WHEN operand can fit the case operand by itself and still share no type with the other
    // WHEN operands. That conflict belongs to no single WHEN, so the error carries the operand's
    // line.
    if (ScanComparisonRules(&operandTypes, &whenTypes, &type) != SQL_SCAN_FOUND)
        Throw("42T27", "Case operand is not comparable with each when operand in case expression",
              operand->GetLineNumber());
    // Casting waits until one type is found, so both 42T27 errors above leave the operands as they
    // were.
    for (Bool more = list.First(); more; more = list.Next())
        list.GetCurrent()->Value() = list.GetCurrent()->Value()->Cast(type, true);
    operand = operand->Cast(type, true);
}

void SQLVTSCCase::ValidateArrayUsage() const {
    if (operand) operand->ValidateArrayUsage();
    // Without an operand the depth is 0, and it is compared only with clauses that carry a value.
    const int operandDepth = operand ? operand->GetArrayDepth() : 0;
    const SQLString name(GetName());
    List<SQLVTSCCaseWhenClause *> &list = ClausesOf(clauses);
    for (Bool more = list.First(); more; more = list.Next()) {
        SQLVTSCCaseWhenClause *clause = list.GetCurrent();
        if (clause->Value()) {
            clause->Value()->ValidateArrayUsage();
            if (clause->Value()->GetArrayDepth() != operandDepth)
                Throw("42I48",
                      SQLString("The CASE operand of a ") + name +
                          SQLString(" expression and all WHEN operands must be non-array values or array values "
                                    "of the same depth"),
                      clause->GetLineNumber());
        } else if (clause->Condition()) {
            clause->Condition()->ValidateArrayUsage();
        }
    }
    // The first non-null result sets the depth for the rest: with depths 1, 1 and 2 the third
    // result raises 42I48 on its own line. NULL results take no part.
    int resultDepth = 0;
    Bool first = true;
    forEachResult([&](SQLVTSCValueExpr *&result, int line) {
        result->ValidateArrayUsage();
        if (first) {
            resultDepth = result->GetArrayDepth();
            first = false;
        } else if (result->GetArrayDepth() != resultDepth) {
            Throw("42I48",
                  SQLString("All result expressions of a ") + name +
                      SQLString(" expression must be non-array values or array values of the same depth"),
                  line);
        }
    });
}

// The ELSE can answer for all results because ValidateArrayUsage demands one depth. With no ELSE
// and results NULL, depth 1, the loop skips the NULL and returns 1.
int SQLVTSCCase::GetArrayDepth() const {
    if (elseValue) return elseValue->GetArrayDepth();
    int depth = -1;
    forEachResult([&](SQLVTSCValueExpr *&result, int) {
        if (depth == -1) depth = result->GetArrayDepth();
    });
    return depth;
}

void SQLVTSCCase::GetPossibleTypes(SQLTypeSet *types) const {
    SQLTypeSet common;
    Bool first = true;
    forEachResult([&](SQLVTSCValueExpr *&result, int) {
        if (first)
            common = result->GetPossibleTypeSet();
        else
            common.IntersectComparable(result->GetPossibleTypeSet());
        first = false;
    });
    // The check precedes the assignment, so a conflict leaves the caller's set untouched; on
    // success the set is overwritten, not added to.
    if (common.IsEmpty())
        Throw("42T27",
              SQLString("Type conflict on result expressions of ") + SQLString(GetName()) + SQLString(" expression"),
              GetLineNumber());
    *types = common;
}

// Only results take this type; the operand and WHEN operands keep the comparison type they got in
// ValidateTypes.
SQLVTSCValueExpr *SQLVTSCCase::Cast(SQLType type, Bool) {
    forEachResult([&](SQLVTSCValueExpr *&result, int) { result = result->Cast(type, true); });
    return this;
}
