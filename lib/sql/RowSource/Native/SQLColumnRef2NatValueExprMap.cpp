// The translation map's levels.
#include "sql/RowSource/Native/SQLColumnRef2NatValueExprMap.h"

#include "sql/Exception/SQLExEngineCondition.h"

// Keeps the stack of select-list expressions used to translate column references; a
// SQLRSNatMapLevel pushes its list when built and pops it when destroyed, so nested levels must
// end in reverse order.
void SQLColumnRef2NatValueExprMap::Push(Level *level) {
    if (top + 1 >= kMaxLevels) throw SQLExUnsupported("Native statement nested deeper than ten levels not supported");
    levels[++top] = level;
}

SQLRSNatMapLevel::SQLRSNatMapLevel(SQLColumnRef2NatValueExprMap *given, List<RefPtr<SQLRSNatValueExprAlias>> &select)
    : map(given ? given : &ownMap), expressions(select.NrElements() > 0 ? select.NrElements() : 1) {
    for (Bool more = select.First(); more; more = select.Next()) expressions.Insert(select.GetCurrent()->expression);
    // Comes last, so a refused Push leaves nothing to pop.
    map->Push(&expressions);
}

SQLRSNatMapLevel::~SQLRSNatMapLevel() { map->Pop(); }
