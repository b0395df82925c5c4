// The translation context of column references: per level the native expressions of one
// row source's output columns by column number, at most ten levels.
#pragma once

#include "sql/RowSource/Native/SQLRSNatValueExpr.h"

class SQLRSNatValueExprAlias;

class SQLColumnRef2NatValueExprMap {
public:
    using Level = DynamicArray<RefPtr<SQLRSNatValueExpr>>;
    static constexpr int kMaxLevels = 10;

    SQLColumnRef2NatValueExprMap() = default;
    SQLColumnRef2NatValueExprMap(const SQLColumnRef2NatValueExprMap &) = delete;
    SQLColumnRef2NatValueExprMap &operator=(const SQLColumnRef2NatValueExprMap &) = delete;

    // A level more than ten is refused with SQLExUnsupported, the map unchanged.
    void Push(Level *level);
    void Pop() { levels[top--] = nullptr; }
    // The level of a reference relative to the top one, or null outside the map.
    Level *At(int relativeLevel) const {
        const int absolute = top + relativeLevel;
        return absolute >= 0 && absolute <= top ? levels[absolute] : nullptr;
    }
    int Top() const { return top; }

    Level *levels[kMaxLevels] = {};
    int top = -1;
};

// One level for the length of a scope: the expressions of a select list pushed on a map
// (the caller's, or an own one when it has none) and popped again on every way out.
class SQLRSNatMapLevel {
public:
    SQLRSNatMapLevel(SQLColumnRef2NatValueExprMap *map, List<RefPtr<SQLRSNatValueExprAlias>> &select);
    ~SQLRSNatMapLevel();
    SQLRSNatMapLevel(const SQLRSNatMapLevel &) = delete;
    SQLRSNatMapLevel &operator=(const SQLRSNatMapLevel &) = delete;

    SQLColumnRef2NatValueExprMap *Map() { return map; }
    SQLColumnRef2NatValueExprMap::Level &Expressions() { return expressions; }

private:
    SQLColumnRef2NatValueExprMap ownMap;
    SQLColumnRef2NatValueExprMap *map;
    SQLColumnRef2NatValueExprMap::Level expressions;
};
