// A searched DELETE that the table's driver runs as one statement and answers with the
// number of rows it deleted.
#pragma once

#include <memory>

#include "sql/ExecTree/SQLETNetStatement.h"

class SQLETNetDelete : public SQLETNetStatement {
public:
    // compnr is the physical company number; takes and deletes condition (may be null).
    SQLETNetDelete(const char *table, int compnr, SQLRSSCSearchCond *condition);

    // The rows the driver deleted.
    int Exec() override { return execute(); }

private:
    // Holds the condition from the start, so that a failing construction deletes it too.
    SQLETNetDelete(const char *table, int compnr, std::unique_ptr<SQLRSSCSearchCond> condition);
};
