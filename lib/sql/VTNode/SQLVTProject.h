// The select-list projection above a query specification.
#pragma once

#include "sql/VTNode/SQLVTSingleChild.h"

class SQLVTSelectList;

class SQLVTProject : public SQLVTSingleChild {
public:
    // Takes child and list.
    SQLVTProject(SQLVTNode *child, SQLVTSelectList *list, Bool distinct);
    ~SQLVTProject() override;
    const SQLVTSelectList *GetSelectList() const { return list; }
    // One column per item until "*" items are expanded by name resolution.
    int GetNumCols() const override;
    const SQLColumnDescriptor *GetColumnDescriptor(int) const override { return nullptr; }
    void Log() const override;

private:
    SQLVTSelectList *list;
    Bool distinct;
};
