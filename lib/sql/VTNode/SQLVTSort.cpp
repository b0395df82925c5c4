// Sort specifications and the sort node: ownership and traces.
#include "sql/VTNode/SQLVTSort.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"

SQLVTSortSpec::SQLVTSortSpec(SQLVTSCIdentifier *c, int n, Bool d) : column(c), columnNumber(n), descending(d) {}

SQLVTSortSpec::~SQLVTSortSpec() { delete column; }

void SQLVTSortSpec::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "SortSpec(";
    if (column)
        log << column->GetText();
    else
        log << columnNumber;
    log << (descending ? ", DESCENDING)" : ", ASCENDING)");
}

SQLVTSortSpecList::~SQLVTSortSpecList() {
    for (int i = 0; i < specs.NrElements(); ++i) delete specs[i];
}

SQLVTSort::SQLVTSort(SQLVTNode *child, SQLVTSortSpecList *s) : SQLVTSingleChild(child), specs(s) {}

SQLVTSort::~SQLVTSort() { delete specs; }

void SQLVTSort::Log() const {
    if (!treeTraceOn()) return;
    SQLLogger &log = *SQLLogger::Instance();
    log << "VTSort(" << endl << incind << "SortSpecs:" << endl << incind;
    for (int i = 0; i < specs->NrElements(); ++i) {
        specs->Get(i)->Log();
        log << endl;
    }
    log << decind;
    logChild();
    logHints();
    log << decind << ")" << endl;
}
