// Run right after a tree is built: every column reference takes the descriptor of the
// column it reads from the row source of its level.
#pragma once

#include "sql/Visitors/SQLVisitor.h"

class SQLRSLookupColDescsVisitor : public SQLVisitor {
public:
    void VisitSQLRSSCColumnRef(SQLRSSCColumnRef *ref) override;
    void VisitSQLRSCloner(SQLRSCloner *cloner) override;
};
