// Subqueries inside conditions and values: EXISTS, IN with a subquery and the scalar
// subquery resolve their query below the enclosing query's levels and type against the
// query's one result column.
#include "sql/VTSC/SQLVTSCSubqueryResolve.h"

#include "sql/Common/SQLEnumNames.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTNode.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTSC/SQLVTSCComparisonTypeRules.h"
#include "sql/VTSC/SQLVTSCPredicates.h"
#include "sql/VTSC/SQLVTSCPseudoColumnRef.h"
#include "sql/VTSC/SQLVTSCScalarSubquery.h"
#include "sql/VTSC/SQLVTSCTypeError.h"

namespace {

// A multi-language column counts as one value, like a column reference does.
int DepthOf(const SQLColumnDescriptor *column) { return column->type == JSQL_ML_STRING ? 1 : column->depth; }

// Raises 42I90 at the query's line when the flags say that the surrounding expression is the
// argument of a set function.
void RefuseInSetFunction(int flags, const SQLVTNode *query) {
    if (flags & SQL_MAP_IN_SET_FUNCTION)
        SQLVTSCThrowSyntax("42I90", "Subquery used in set function specification", query->GetLineNumber());
}

}  // namespace

SQLVTNode *SQLVTSCResolveSubquery(SQLVTNode *query, SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                  SQLVTWhereUsedMgr *whereUsed) {
    // Tested on the full flags, before they are reduced to SQL_MAP_SUBQUERY_MASK for the inner
    // query.
    RefuseInSetFunction(flags, query);
    // The level count on entry marks what belongs to the enclosing query. With 2 levels on entry
    // and 3 after resolving, one level is popped and deleted, and the outer 2 stay.
    const int levels = scope->NrLevels();
    // The subquery leaves its own level on top of the enclosing ones, also when it fails.
    auto dropInnerLevels = [&] {
        while (scope->NrLevels() > levels) delete scope->Pop();
    };
    try {
        // If this throws, the assignment does not happen and the caller's own pointer still refers
        // to the old node. The inner levels are removed before the exception travels on, so the
        // scope is balanced on both paths.
        query = query->MapColumnNamesToIds(scope, treeData, flags & SQL_MAP_SUBQUERY_MASK, whereUsed);
    } catch (...) {
        dropInnerLevels();
        throw;
    }
    dropInnerLevels();
    return query;
}

// Unlike IN and the scalar subquery, EXISTS puts no limit on the number of result columns.
SQLVTSCSearchCond *SQLVTSCExists::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                      SQLVTCompnrRestrictionMap *, SQLVTWhereUsedMgr *whereUsed) {
    query = SQLVTSCResolveSubquery(query, scope, treeData, flags, whereUsed);
    return this;
}

void SQLVTSCExists::ValidateArrayUsage() { query->ValidateArrayUsage(); }

void SQLVTSCExists::ValidateTypes() { query->ValidateTypes(); }

SQLVTSCSearchCond *SQLVTSCInSubquery::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                          SQLVTCompnrRestrictionMap *, SQLVTWhereUsedMgr *whereUsed) {
    // SQLVTSCResolveSubquery repeats this test, but doing it here first makes 42I90 win over any
    // error from resolving the value.
    RefuseInSetFunction(flags, query);
    // Passing false for inExpression lets a combined column come back as a pseudo column
    // reference, which is examined below instead of being refused at once.
    value = value->MapColumnNamesToIds(scope, treeData, flags, whereUsed, false);
    query = SQLVTSCResolveSubquery(query, scope, treeData, flags, whereUsed);
    if (value->IsPseudoColumnRef()) {
        auto *combined = static_cast<SQLVTSCPseudoColumnRef *>(value);
        // A combined column with exactly one element is acceptable and is turned into an ordinary
        // value expression; any other count raises 42I26.
        if (combined->NrElements() != 1)
            SQLVTSCThrowSyntax("42I26", "Combined expression in IN predicate", combined->GetLineNumber());
        value = combined->ConvertToValueExpr();
    }
    // The later checks read column descriptor 0 only, so they depend on the query having exactly
    // one column.
    if (query->GetNumCols() != 1)
        SQLVTSCThrowSyntax("42I25", "Select clause of subquery in IN predicate contains more than 1 item",
                           query->GetLineNumber());
    return this;
}

void SQLVTSCInSubquery::ValidateArrayUsage() {
    value->ValidateArrayUsage();
    query->ValidateArrayUsage();
    // Both sides need equal depth: 3 against 3 passes, 3 against 1 raises 42I48. A multi-language
    // column counts as 1 whatever depth its descriptor holds.
    if (DepthOf(query->GetColumnDescriptor(0)) != value->GetArrayDepth())
        SQLVTSCThrowSyntax("42I48",
                           "Cannot compare array values with non-array values or array values of different depth",
                           GetLineNumber());
}

void SQLVTSCInSubquery::ValidateTypes() {
    value->ValidateTypes();
    query->ValidateTypes();
    SQLTypeSet valueTypes = value->GetPossibleTypeSet();
    SQLTypeSet columnType;
    // The column has one fixed type, while the value may offer several; the comparison rules look
    // for a type that suits both.
    columnType.Insert(query->GetColumnDescriptor(0)->type);
    SQLType type;
    if (ScanComparisonRules(&valueTypes, &columnType, &type) != SQL_SCAN_FOUND)
        SQLVTSCThrowSyntax("42T04", "Incompatible types for IN operator", GetLineNumber());
    // Only the value is cast to the type found. The result is stored because Cast may return a
    // different node.
    value = value->Cast(type, true);
}

// Checks the single column once here; the type, depth and cast methods below then read descriptor
// 0 without testing the count again.
SQLVTSCValueExpr *SQLVTSCScalarSubquery::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                             SQLVTWhereUsedMgr *whereUsed, Bool) {
    query = SQLVTSCResolveSubquery(query, scope, treeData, flags, whereUsed);
    if (query->GetNumCols() != 1)
        SQLVTSCThrowSyntax("42I25", "SELECT clause of scalar subquery contains more than 1 item",
                           query->GetLineNumber());
    return this;
}

const SQLColumnDescriptor *SQLVTSCScalarSubquery::GetColumnDescriptor() const { return query->GetColumnDescriptor(0); }

void SQLVTSCScalarSubquery::ValidateTypes() const { query->ValidateTypes(); }

void SQLVTSCScalarSubquery::ValidateArrayUsage() const { query->ValidateArrayUsage(); }

void SQLVTSCScalarSubquery::GetPossibleTypes(SQLTypeSet *types) const { types->Insert(GetColumnDescriptor()->type); }

int SQLVTSCScalarSubquery::GetArrayDepth() const { return DepthOf(GetColumnDescriptor()); }

// A subquery's column type is fixed, so nothing is converted here. The column's own type is
// accepted, and REAL is accepted for an INTEGER column, with the node returned unchanged; any
// other request raises 42T19. The promote flag plays no part.
SQLVTSCValueExpr *SQLVTSCScalarSubquery::Cast(SQLType type, Bool) {
    const SQLType own = GetColumnDescriptor()->type;
    if (type == own || (type == JSQL_REAL && own == JSQL_INTEGER)) return this;
    throw SQLExSyntaxError(
        "42T19", SQLString("Invalid type ") + SQLString(SQLGetTypeName(type)) + SQLString(" for scalar subquery"),
        GetLineNumber());
}
