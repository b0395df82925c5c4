// The state of the running parse, shared by the grammar's actions and the builders.
#pragma once

#include "sql/Statement/pSQLVTObjectStack.h"
#include "sql/include/SQLBasicTypes.h"

class SQLVTreeData;
class SQLVTHints;

struct SQLParseState {
    static constexpr int kMaxNesting = 10;
    // Trees deeper than this are refused, so that destroying or tracing them stays safe.
    static constexpr int kMaxDepth = 1000;
    pSQLVTObjectStack *stack = nullptr;
    int prepareMode = 0;
    SQLVTreeData *treeData = nullptr;
    int nestingLevel = 1;
    struct {
        Bool containsSetFunction;
        Bool containsAvgMaxMinSum;
    } info[kMaxNesting + 1] = {};
    SQLVTHints *hints = nullptr;
    int nrIndexNrs = 0;
    unsigned char indexNrs[4] = {};
    int lineNumber = 0;
};

extern SQLParseState sqlParseState;

// Pushes object (null allowed) and returns it; on overflow object is deleted and the
// exception passes on.
template <class T>
T *SQLParsePush(T *object) {
    try {
        sqlParseState.stack->Push(object);
    } catch (...) {
        delete object;
        throw;
    }
    return object;
}
// Discards the top n entries and pushes object in their place (refusing too deep a tree).
SQLVTObject *SQLParseAdopt(int n, SQLVTObject *object);
// Index of the first of the top n entries.
inline int SQLParseBase(int n) { return sqlParseState.stack->NrElements() - n; }
