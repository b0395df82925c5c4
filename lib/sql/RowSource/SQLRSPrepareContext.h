// What a tree is prepared with: the prepare-mode word (0x10 in ANSI mode) and the
// column-reference scope, empty at the start of each preparation.
#pragma once

#include "sql/RowSource/SQLRSColumnRefScope.h"

class SQLRSPrepareContext {
public:
    explicit SQLRSPrepareContext(int mode = 0) : prepareMode(mode) {}

    SQLRSColumnRefScope *Scope() { return &scope; }
    // A new copy with the scope, owned by the caller.
    SQLRSPrepareContext *Clone() const { return new SQLRSPrepareContext(*this); }

    int prepareMode;

private:
    SQLRSColumnRefScope scope;
};
