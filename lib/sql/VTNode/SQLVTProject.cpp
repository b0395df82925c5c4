// Projection node: ownership and trace.
#include "sql/VTNode/SQLVTProject.h"

#include <algorithm>

#include "sql/Logger/SQLLogger.h"
#include "sql/VTNode/SQLVTSelectList.h"

SQLVTProject::SQLVTProject(SQLVTNode *child, SQLVTSelectList *l, Bool d) : SQLVTSingleChild(child), list(l), distinct(d) {
    SetDepth(std::max(GetDepth(), l->GetDepth() + 1));
}

SQLVTProject::~SQLVTProject() { delete list; }

int SQLVTProject::GetNumCols() const { return list->NrItems(); }

void SQLVTProject::Log() const {
    if (!treeTraceOn()) return;
    SQLLogger &log = *SQLLogger::Instance();
    log << "VTProject(" << endl << incind;
    if (distinct) log << "distinct" << endl;
    for (int i = 0; i < list->NrItems(); ++i) {
        if (i) log << "," << endl;
        list->GetItem(i)->Log();
    }
    log << endl;
    logChild();
    logHints();
    log << decind << ")" << endl;
}
