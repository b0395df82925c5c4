// Sort specifications and the sort node: ownership and traces.
#include "sql/VTNode/SQLVTSort.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/Parameter/SQLIntegerParameter.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"

// Keeps the ORDER BY items in two forms and traces whichever is current: the parsed list, which
// the sort owns, and the resolved keys that replace it once names are resolved. A parsed item
// either owns a column name or has none and carries a number. A resolved key can also be turned
// into the run-time sort specification.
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
    if (specs) {
        for (int i = 0; i < specs->NrElements(); ++i) {
            specs->Get(i)->Log();
            log << endl;
        }
    } else {
        // A null specs means the keys have moved to resolved. Their columns count from 0, so an
        // item written as 2 is traced as 1 here.
        for (const ResolvedSpec &sortKey : resolved) {
            sortKey.Log();
            log << endl;
        }
    }
    log << decind;
    logChild();
    logHints();
    log << decind << ")" << endl;
}

SQLSortSpec SQLVTSort::ResolvedSpec::CreateSortSpec() const {
    // The language parameter is read at this call, not when the key was resolved. Column 1,
    // descending and without a language, gives (1, -1, 1).
    return SQLSortSpec(column, language ? language->GetInteger() : -1, descending ? 1 : 0);
}

void SQLVTSort::ResolvedSpec::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "SortSpec(" << column;
    if (language) {
        log << ", language: ";
        language->Log();
    }
    log << (descending ? ", DESCENDING)" : ", ASCENDING)");
}
