// Name resolution of an explicit join: both sides side by side, then the ON condition and
// its company-number predicates.
#include <memory>

#include "sql/PTNode/SQLPTCompnrJoinPredicates.h"
#include "sql/PTNode/SQLPTJoin.h"
#include "sql/VTNode/SQLVTJoin.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"

namespace {

// Resolves one side and takes its scope level off the stack.
std::unique_ptr<SQLVTNode> resolveSide(SQLPTTableReference *side, SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                       SQLVTWhereUsedMgr *whereUsed, std::unique_ptr<SQLVTScopeLevel> *level) {
    std::unique_ptr<SQLVTNode> node(side->MapColumnNamesToIds(scope, treeData, flags, whereUsed));
    // Taking the level off here keeps the left side's columns from being on the stack while the
    // right side is resolved, and leaves both levels free to be paired.
    level->reset(scope->Pop());
    return node;
}

}  // namespace

SQLVTNode *SQLPTJoin::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                          SQLVTWhereUsedMgr *whereUsed) {
    std::unique_ptr<SQLVTScopeLevel> leftLevel, rightLevel;
    std::unique_ptr<SQLVTNode> leftNode = resolveSide(left, scope, treeData, flags, whereUsed, &leftLevel);
    std::unique_ptr<SQLVTNode> rightNode = resolveSide(right, scope, treeData, flags, whereUsed, &rightLevel);
    // Must be read before the next statement, which releases leftLevel and leaves it null.
    const int leftCols = leftLevel->GetNumCols();
    // The pair level takes over both side levels and stays pushed after the return, as the one
    // level the caller expects for this join.
    scope->Push(new SQLVTPairScopeLevel(leftLevel.release(), rightLevel.release()));
    if (!on) return new SQLVTJoin(joinType, leftNode.release(), rightNode.release(), nullptr);

    SQLVTCompnrRestrictionMap restrictions;
    // The mapped condition may be a different node, so it is stored back in on. The mapping also
    // fills restrictions, which Apply consumes next while the pair level is still on top.
    on = on->MapColumnNamesToIds(scope, treeData, flags & ~(SQL_MAP_ML_WHOLE | SQL_MAP_BLOB), &restrictions, whereUsed);
    SQLPTCompnrJoinPredicates predicates(joinType, leftCols, GetLineNumber(), (flags & SQL_MAP_ANSI) != 0);
    predicates.Apply(&restrictions, scope, treeData);
    SQLVTSCSearchCond *condition = on;
    // Cleared only after Apply has returned: if Apply throws, on still belongs to this element and
    // its destructor deletes it. From here the new node owns the condition, and a pointer left in
    // place would be deleted twice.
    on = nullptr;
    if (!predicates.IsCompnrJoin()) return new SQLVTJoin(joinType, leftNode.release(), rightNode.release(), condition);
    return new SQLVTCompnrJoin(joinType, leftNode.release(), rightNode.release(), condition, predicates.GetColumnIds(),
                               predicates.GetParameters(), treeData->GetDefaultDataLanguageParameter());
}
