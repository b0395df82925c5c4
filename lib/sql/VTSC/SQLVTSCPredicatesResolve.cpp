// Name resolution of the predicates and their rows: a combined column that stands alone in a
// row becomes the row of its member columns.
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTSC/SQLVTSCCompnrPredicates.h"
#include "sql/VTSC/SQLVTSCPredicates.h"
#include "sql/VTSC/SQLVTSCPseudoColumnRef.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"

namespace {

// Resolves one operand; a combined column of exactly one member stands for that member, one
// of more members raises the predicate's own error at the operand's line.
void ResolveSingle(SQLVTSCValueExpr *&operand, SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                   SQLVTWhereUsedMgr *whereUsed, const char *state, const char *message) {
    // Resolution may hand back another node, so the result replaces the caller's operand through
    // the reference.
    operand = operand->MapColumnNamesToIds(scope, treeData, flags, whereUsed, false);
    if (!operand->IsPseudoColumnRef()) return;
    auto *combined = static_cast<SQLVTSCPseudoColumnRef *>(operand);
    // Exactly one member is accepted: two members raise the error, and so would none. The line is
    // read while the combined reference still exists.
    if (combined->NrElements() != 1) throw SQLExSyntaxError(state, SQLString(message), combined->GetLineNumber());
    // The conversion deletes the combined reference, so combined must not be used after this step.
    operand = combined->ConvertToValueExpr();
}

}  // namespace

SQLVTSCSearchCond *SQLVTSCComparison::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                          SQLVTCompnrRestrictionMap *restrictions,
                                                          SQLVTWhereUsedMgr *whereUsed) {
    // Both rows are resolved before their lengths are compared, because a combined column can turn
    // into several elements and change the count.
    left->MapColumnNamesToIds(scope, treeData, flags, whereUsed);
    right->MapColumnNamesToIds(scope, treeData, flags, whereUsed);
    const int shorter = left->NrElements() < right->NrElements() ? left->NrElements() : right->NrElements();
    // The longer row loses its tail: three elements against two leaves two pairs, and the third is
    // not compared.
    left->Truncate(shorter);
    right->Truncate(shorter);
    Bool more = left->First() && right->First();
    for (; more; more = left->Next() && right->Next()) {
        // Each surviving pair is offered in both orders, since either side may hold the column.
        // Truncating first keeps dropped elements from restricting anything.
        RestrictCompnrSetOfCompnrColumnRef(treeData, left->GetCurrent(), op, right->GetCurrent(), restrictions);
        RestrictCompnrSetOfCompnrColumnRef(treeData, right->GetCurrent(), op, left->GetCurrent(), restrictions);
    }
    return this;
}

// The restrictions parameter is unnamed because a BETWEEN or INRANGE adds nothing to the map. The
// rows resolve in place, so there is no result to store, and their lengths may still differ
// afterwards; ValidateTypes copes with that.
SQLVTSCSearchCond *SQLVTSCBetween::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                       SQLVTCompnrRestrictionMap *, SQLVTWhereUsedMgr *whereUsed) {
    value->MapColumnNamesToIds(scope, treeData, flags, whereUsed);
    lower->MapColumnNamesToIds(scope, treeData, flags, whereUsed);
    upper->MapColumnNamesToIds(scope, treeData, flags, whereUsed);
    return this;
}

SQLVTSCSearchCond *SQLVTSCLike::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                    SQLVTCompnrRestrictionMap *, SQLVTWhereUsedMgr *whereUsed) {
    // A combined column of one member is matched as that member; with two members the predicate is
    // refused with 42I08.
    ResolveSingle(value, scope, treeData, flags, whereUsed, "42I08", "Combined expression in LIKE predicate");
    // A combined pattern or escape stays as it is: having no type, it fails the type check.
    pattern = pattern->MapColumnNamesToIds(scope, treeData, flags, whereUsed, false);
    if (escape) escape = escape->MapColumnNamesToIds(scope, treeData, flags, whereUsed, false);
    return this;
}

SQLVTSCSearchCond *SQLVTSCInSet::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                     SQLVTCompnrRestrictionMap *restrictions,
                                                     SQLVTWhereUsedMgr *whereUsed) {
    // The value is reduced to one expression first, because the restriction step below needs its
    // final form.
    ResolveSingle(value, scope, treeData, flags, whereUsed, "42I26", "Combined expression in IN predicate");
    for (Bool more = set->First(); more; more = set->Next())
        set->SetCurrent(set->GetCurrent()->MapColumnNamesToIds(scope, treeData, flags, whereUsed, true));
    // Runs last so that it sees the resolved value and list. The ANSI bit of flags is passed on as
    // a plain yes or no.
    RestrictCompnrSetByInList(value, set, (flags & SQL_MAP_ANSI) != 0, GetLineNumber(), restrictions);
    return this;
}

SQLVTSCSearchCond *SQLVTSCIsNull::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                      SQLVTCompnrRestrictionMap *, SQLVTWhereUsedMgr *whereUsed) {
    // A combined column of one member is tested as that member, while a longer one raises 42I81 at
    // the operand's line.
    ResolveSingle(value, scope, treeData, flags, whereUsed, "42I81", "Row value constructor in IS NULL predicate");
    return this;
}
