// Projection node: ownership and trace.
#include "sql/VTNode/SQLVTProject.h"

#include <algorithm>

#include "sql/Abort/SQLAbort.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/VTNode/SQLVTSelectList.h"
#include "sql/VTSC/SQLVTSCValueExpr.h"

// The depth set by the base constructor is raised when the select list is the deeper side: a base
// depth of 4 and a list of depth 6 give 7. The list must not be null here.
SQLVTProject::SQLVTProject(SQLVTNode *child, SQLVTSelectList *l, Bool d)
    : SQLVTSingleChild(child), list(l), distinct(d) {
    SetDepth(std::max(GetDepth(), l->GetDepth() + 1));
}

// Name resolution deletes the list and sets it to null, so after it this delete does nothing.
SQLVTProject::~SQLVTProject() { delete list; }

// A non-null list means the names are not resolved yet; from then on the projected items count,
// hidden key columns included.
int SQLVTProject::GetNumCols() const { return list ? list->NrItems() : projected.NrItems(); }

const SQLColumnDescriptor *SQLVTProject::GetColumnDescriptor(int column) const {
    // While the list exists the answer stays null, even if some result columns have already been
    // added.
    if (list || column < 0 || column >= projected.NrItems()) return nullptr;
    return &projected.GetDescriptor(column);
}

void SQLVTProject::Log() const {
    if (!treeTraceOn()) return;
    SQLLogger &log = *SQLLogger::Instance();
    log << "VTProject(" << endl << incind;
    if (distinct) log << "distinct" << endl;
    for (int i = 0; list && i < list->NrItems(); ++i) {
        if (i) log << "," << endl;
        list->GetItem(i)->Log();
    }
    log << endl;
    if (!list && projected.NrItems() > 0) {
        log << "Projection:" << endl << incind;
        for (int i = 0; i < projected.NrItems(); ++i) {
            if (i) log << "," << endl;
            const SQLVTProjectItem &item = projected.GetItem(i);
            switch (item.kind) {
                case SQL_PI_VALUE_EXPR:
                    item.expr->Log();
                    break;
                case SQL_PI_COLUMN:
                    log << "ColumnRef(0," << item.column << ")";
                    break;
                default:
                    SQL_ABORT("Unknown project item type: %d", static_cast<int>(item.kind));
            }
        }
        log << endl << decind;
    }
    logChild();
    logHints();
    log << decind << ")" << endl;
}
