// Database-instance visits of fetch leaves.
#include "sql/Visitors/SQLDBInstanceVisitors.h"

#include "sql/RowSource/SC/SQLRSSCTextContent.h"
#include "sql/NetWork/SQLDatabaseInstance.h"
#include "sql/RowSource/SQLRSFetch.h"

// A visit can only turn an answer down: the first visitor starts from true and clears it on a
// mismatch, while the second adopts the first instance it meets and compares later fetches with
// it.
void SQLOperatesOnThisDBInstanceVisitor::VisitSQLRSFetch(SQLRSFetch *fetch) {
    if (!fetch->OperatesOnThisDBInstance(instance)) result = false;
}

void SQLOperatesOnThisDBInstanceVisitor::VisitSQLRSSCTextContent(SQLRSSCTextContent *e) {
    if (!e->OperatesOnThisDBInstance(instance)) result = false;
}

void SQLGetDBInstanceVisitor::VisitSQLRSFetch(SQLRSFetch *fetch) {
    // An invalid answer is final. invalidate() also clears instance, so without this exit the next
    // fetch would be adopted as if it were the first.
    if (!valid) return;
    const SQLDatabaseInstance *other = fetch->GetDBInstance();
    if (instance == nullptr) {
        instance = other;
        return;
    }
    if (!instance->IsSameDatabase(other)) invalidate();
}
