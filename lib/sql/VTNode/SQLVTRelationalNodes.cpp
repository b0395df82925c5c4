// Filter, group, union, PREPARE, clear/unref and per-company union: ownership and traces.
#include "sql/VTNode/SQLVTRelationalNodes.h"

#include <algorithm>

#include "sql/Abort/SQLAbort.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Parameter/SQLIntegerParameter.h"
#include "sql/VTNode/SQLVTHints.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"
#include "sql/VTSC/pSQLVTSCIdentifierDelArray.h"

namespace {
// Filter, group and union free the condition, columns or sides they were given, and each trace
// prints its node before descending into the children through one shared logger. Indentation is
// state of that logger, so a Log has to match every incind with a decind before it returns, or the
// rest of the trace shifts. The two wrapper nodes at the end abort when asked to build a RETRY
// filter.
SQLLogger &out() { return *SQLLogger::Instance(); }
}  // namespace

SQLVTFilter::SQLVTFilter(SQLVTNode *child, SQLVTSCSearchCond *c) : SQLVTSingleChild(child), condition(c) {
    // The base constructor saw only the child, so the condition's depth is merged in here: a base
    // depth of 3 and a condition of depth 4 make the node 5.
    SetDepth(std::max(GetDepth(), c->GetDepth() + 1));
}

SQLVTFilter::~SQLVTFilter() { delete condition; }

void SQLVTFilter::Log() const {
    if (!treeTraceOn()) return;
    out() << "VTFilter(" << endl << incind << "SearchCond: " << endl << incind;
    condition->Log();
    out() << endl << decind;
    logChild("Child: ");
    logHints();
    out() << decind << ")" << endl;
}

SQLVTGroup::SQLVTGroup(SQLVTNode *child, pSQLVTSCIdentifierDelArray *columns, Bool d)
    : SQLVTSingleChild(child), groupColumns(columns), definitive(d) {}

SQLVTGroup::~SQLVTGroup() { delete groupColumns; }

void SQLVTGroup::Log() const {
    if (!treeTraceOn()) return;
    out() << "VTGroup(" << endl << incind;
    // These are the identifiers as parsed, possibly null; the treeData block below repeats the
    // label with column numbers.
    if (groupColumns) {
        out() << "GroupColumns:" << endl << incind;
        for (int i = 0; i < groupColumns->NrElements(); ++i) {
            groupColumns->Get(i)->Log();
            out() << endl;
        }
        out() << decind;
    }
    if (treeData) {  // the group columns exist once names are resolved
        out() << "GroupColumns:";
        for (size_t i = 0; i < groupCols.size(); ++i) {
            // Columns 3 and 5 print as "GroupColumns: 3, 5".
            out() << (i ? ", " : " ") << groupCols[i].column;
            if (groupCols[i].language) {
                out() << " (language: ";
                groupCols[i].language->Log();
                out() << ")";
            }
        }
        out() << endl;
    }
    out() << "GroupSpec:" << endl << incind;
    for (const SQLVTGroupSpec &spec : specs) {
        spec.Log();
        out() << endl;
    }
    out() << decind;
    logChild();
    logHints();
    out() << decind << ")" << endl;
}

SQLVTUnion::SQLVTUnion(SQLVTNode *l, SQLVTNode *r, Bool a) : left(l), right(r), all(a) {
    SetLineNumber(l->GetLineNumber());
    // One more than the deeper side: depths 2 and 5 give 6. Both sides are dereferenced, so
    // neither may be null.
    SetDepth(std::max(l->GetDepth(), r->GetDepth()) + 1);
}

SQLVTUnion::~SQLVTUnion() {
    delete left;
    delete right;
}

void SQLVTUnion::SetIndexHintsOnTables(List<SQLVTIndexHint> *hints) {
    // First also positions the list for GetCurrent, so the error carries the line of the first
    // hint's table.
    if (hints->First())
        throw SQLExSyntaxError("42I76", "Index hint specified on UNION query",
                               hints->GetCurrent().table->GetLineNumber());
}

void SQLVTUnion::Log() const {
    if (!treeTraceOn()) return;
    out() << "VTUnion(" << endl << incind << "All: " << all << endl << "LeftChild:" << endl << incind;
    left->Log();
    out() << decind << "RightChild:" << endl << incind;
    right->Log();
    out() << decind;
    logHints();
    out() << decind << ")" << endl;
}

void SQLVTPrepare::Log() const {
    if (!treeTraceOn()) return;
    out() << "VTPrepare(" << endl << incind;
    logChild();
    logHints();
    out() << decind << ")" << endl;
}

void SQLVTClearUnref::Log() const {
    if (!treeTraceOn()) return;
    out() << "VTClearUnref(" << endl << incind;
    if (clear) clear->Log();
    if (unref) unref->Log();
    for (const Spec &spec : clearUnref) spec.Log();
    logChild();
    logHints();
    out() << decind << ")" << endl;
}

// The table is passed to the base as the child and also kept under its own type; this second
// pointer is not an owner, so nothing here deletes it.
SQLVTMultiCompnrUnion::SQLVTMultiCompnrUnion(SQLVTTable *t) : SQLVTSingleChild(t), table(t) {}

void SQLVTMultiCompnrUnion::Log() const {
    if (!treeTraceOn()) return;
    out() << "VTMultiCompnrUnion(" << endl << incind << "CompnrSetExpr: ";
    table->GetCompnrSetExpr()->Log();
    out() << endl;
    logChild("Child: ");
    out() << decind << ")" << endl;
}

// There is no return statement, so this relies on SQL_ABORT not coming back.
SQLVTRetryFilter *SQLVTPrepare::BuildRetryFilter(SQLVTreeData *, SQLRetryClauseType, SQLRetrySpecList *) {
    SQL_ABORT("SQLVTPrepare::BuildRetryFilter() called");
}

SQLVTRetryFilter *SQLVTClearUnref::BuildRetryFilter(SQLVTreeData *, SQLRetryClauseType, SQLRetrySpecList *) {
    SQL_ABORT("SQLVTClearUnref::BuildRetryFilter() called");
}
