// The row sources of the levels around the node a visitor is at: the last pushed one is
// level 0, the one before it level -1.
#pragma once

#include "sql/Exception/SQLException.h"

class SQLRowSource;

class SQLRowSourceScope {
public:
    static constexpr int kMaxLevels = 64;

    // Raises SQLException QP999 when the walk nests deeper than kMaxLevels.
    void PushRowSource(SQLRowSource *rowSource) {
        if (count >= kMaxLevels) throw SQLException("QP999", 215, "Row source scope: too many nested levels");
        entries[count++] = rowSource;
    }
    void PopRowSource() {
        if (count > 0) --count;
    }
    // Null for a level that is not in the scope.
    SQLRowSource *GetRowSource(int level) const {
        const int index = count - 1 + level;
        return level <= 0 && index >= 0 ? entries[index] : nullptr;
    }
    int Count() const { return count; }

private:
    SQLRowSource *entries[kMaxLevels] = {};
    int count = 0;
};
