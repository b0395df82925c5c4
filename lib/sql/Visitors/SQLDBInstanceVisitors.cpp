// Database-instance visits of fetch leaves.
#include "sql/Visitors/SQLDBInstanceVisitors.h"

#include "sql/RowSource/SC/SQLRSSCTextContent.h"
#include "sql/NetWork/SQLDatabaseInstance.h"
#include "sql/RowSource/SQLRSFetch.h"

void SQLOperatesOnThisDBInstanceVisitor::VisitSQLRSFetch(SQLRSFetch *fetch) {
    if (!fetch->OperatesOnThisDBInstance(instance)) result = false;
}

void SQLOperatesOnThisDBInstanceVisitor::VisitSQLRSSCTextContent(SQLRSSCTextContent *e) {
    if (!e->OperatesOnThisDBInstance(instance)) result = false;
}

void SQLGetDBInstanceVisitor::VisitSQLRSFetch(SQLRSFetch *fetch) {
    if (!valid) return;
    const SQLDatabaseInstance *other = fetch->GetDBInstance();
    if (instance == nullptr) {
        instance = other;
        return;
    }
    const char *mine = instance->GetServerSpec();
    const char *theirs = other ? other->GetServerSpec() : nullptr;
    const bool bothWith = mine && theirs && instance->IsCompatibleDatabaseIdentifier(mine, theirs);
    const bool neither = !mine && other && !theirs;
    if (!bothWith && !neither) invalidate();
}
