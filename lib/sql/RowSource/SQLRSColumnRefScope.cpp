// Map and row-source stacks of the preparation scope.
#include "sql/RowSource/SQLRSColumnRefScope.h"

#include "sql/Exception/SQLException.h"

namespace {
[[noreturn]] void outOfScope(const char *what) {
    throw SQLException("QP999", 215, SQLString("Column reference scope: ") + what);
}
}  // namespace

SQLRSColumnRefScope::SQLRSColumnRefScope(const SQLRSColumnRefScope &other) { copyFrom(other); }

// The self-assignment test matters because freeMaps would otherwise delete the very arrays about
// to be copied.
SQLRSColumnRefScope &SQLRSColumnRefScope::operator=(const SQLRSColumnRefScope &other) {
    if (this != &other) {
        freeMaps();
        copyFrom(other);
    }
    return *this;
}

SQLRSColumnRefScope::~SQLRSColumnRefScope() { freeMaps(); }

// Duplicates the address arrays, while the value stores and row sources they point to stay shared.
// Expects a scope that holds no maps, since existing entries are overwritten without being freed.
void SQLRSColumnRefScope::copyFrom(const SQLRSColumnRefScope &other) {
    for (int i = 0; i <= other.topMap; ++i) {
        counts[i] = other.counts[i];
        maps[i] = new const SQLValueStore *[counts[i] > 0 ? counts[i] : 1];
        for (int c = 0; c < counts[i]; ++c) maps[i][c] = other.maps[i][c];
    }
    for (int i = 0; i <= other.topRowSource; ++i) rowSources[i] = other.rowSources[i];
    topMap = other.topMap;
    topRowSource = other.topRowSource;
}

// Resets only the map stack; in an assignment copyFrom then sets the row-source top.
void SQLRSColumnRefScope::freeMaps() {
    for (int i = 0; i <= topMap; ++i) {
        delete[] maps[i];
        maps[i] = nullptr;
    }
    topMap = -1;
}

// Owns the array even on failure, so it is deleted before the throw. With kMaxLevels 10 the tenth
// push lands at index 9 and the eleventh raises.
void SQLRSColumnRefScope::PushMap(int count, const SQLValueStore **addresses) {
    if (topMap + 1 >= kMaxLevels) {
        delete[] addresses;
        outOfScope("too many nested levels");
    }
    ++topMap;
    maps[topMap] = addresses;
    counts[topMap] = count;
}

// Popping an empty stack does nothing.
void SQLRSColumnRefScope::PopMap() {
    if (topMap < 0) return;
    delete[] maps[topMap];
    maps[topMap] = nullptr;
    --topMap;
}

// Tests before incrementing, so a refused push leaves the stack unchanged.
void SQLRSColumnRefScope::PushRowSource(SQLRowSource *rowSource) {
    if (topRowSource + 1 >= kMaxLevels) outOfScope("too many nested levels");
    rowSources[++topRowSource] = rowSource;
}

void SQLRSColumnRefScope::PopRowSource() {
    if (topRowSource >= 0) --topRowSource;
}

// Levels count down from the top: with topMap 2, level 0 reads index 2 and level -1 index 1, while
// -3 gives -1 and raises. Positive levels are refused as they would point above the top.
const SQLValueStore *SQLRSColumnRefScope::GetValueStoreAddr(int level, int column) const {
    const int index = topMap + level;
    if (level > 0 || index < 0) outOfScope("level not in scope");
    if (column < 0 || column >= counts[index]) outOfScope("column not in scope");
    return maps[index][column];
}

// Uses the row-source stack's own top, which moves independently of the map stack.
SQLRowSource *SQLRSColumnRefScope::GetRowSource(int level) const {
    const int index = topRowSource + level;
    if (level > 0 || index < 0) outOfScope("level not in scope");
    return rowSources[index];
}
