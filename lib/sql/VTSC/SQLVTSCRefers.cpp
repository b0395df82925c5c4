// REFERS TO predicate: ownership, pruning and trace.
#include "sql/VTSC/SQLVTSCRefers.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"
#include "sql/VTSC/pSQLVTSCIdentifierDelArray.h"

// Keeps the parts of a REFERS TO predicate until they are collected: PruneRefers moves the
// predicate itself into a list and leaves null in its place in the condition. The destructor frees
// whatever parts are still held, so a referencing row extracted earlier stays with its new owner.
SQLVTSCRefers::SQLVTSCRefers(SQLVTSCRowValueConstr *r, SQLVTSCIdentifier *f, SQLVTSCIdentifier *to,
                             pSQLVTSCIdentifierDelArray *p, SQLUnrefMode m)
    : referencing(r), from(f), referenced(to), path(p), mode(m) {
    SetLineNumber(r->GetLineNumber());
    SetDepth(r->GetDepth() + 1);
}

SQLVTSCRefers::~SQLVTSCRefers() {
    delete referencing;
    delete from;
    delete referenced;
    delete path;
}

SQLVTSCSearchCond *SQLVTSCRefers::PruneRefers(pSQLVTSCRefersArray *refers) {
    refers->Insert(this);
    return nullptr;
}

void SQLVTSCRefers::Log() const {
    // Indexed by the mode, so the order must follow SQLUnrefMode: SQL_UNREF_CLEARUNREF is 3 and
    // gives "ClearUnref".
    static const char *const modes[] = {"None", "Skip", "Clear", "ClearUnref", "SetUnref", "Auto"};
    SQLLogger &log = *SQLLogger::Instance();
    log << "Refers("
        << "from: ";
    referencing->Log();
    if (from) log << " fromForeignKey: " << from->GetText();
    log << " to: " << referenced->GetText();
    if (path) {
        log << " path: ";
        path->Log();
    }
    log << " unrefMode: " << modes[mode] << ")";
}
