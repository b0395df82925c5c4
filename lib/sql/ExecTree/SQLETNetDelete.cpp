// Encoding of the driver-executed DELETE.
#include "sql/ExecTree/SQLETNetDelete.h"

#include <memory>

#include "sql/RowSource/SC/SQLRSSCSearchCond.h"

// The pointer is wrapped before the base constructor runs, so the condition is also deleted when
// that constructor throws QP060.
SQLETNetDelete::SQLETNetDelete(const char *table, int compnr, SQLRSSCSearchCond *taken)
    : SQLETNetDelete(table, compnr, std::unique_ptr<SQLRSSCSearchCond>(taken)) {}

// The base borrows the raw pointer during construction. The condition is deleted when construction
// ends; Prepare then sends the encoded statement.
SQLETNetDelete::SQLETNetDelete(const char *table, int compnr, std::unique_ptr<SQLRSSCSearchCond> condition)
    : SQLETNetStatement("SQLETNetDelete", table, compnr, condition.get(),
                        "Search condition and delete are handled by different database drivers") {
    // The head goes first: encodeCondition appends to the same token string.
    encodeHead(SQLNWTETDelete);
    encodeCondition(condition.get());
}
