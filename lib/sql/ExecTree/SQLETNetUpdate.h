// A searched UPDATE that the table's driver runs as one statement and answers with the
// number of rows it updated. Before it is sent, every SET value the client can evaluate is
// checked against its column: converted into the column's stored form and asked the
// column's domain.
#pragma once

#include <memory>
#include <vector>

#include "sql/ExecTree/SQLETNetStatement.h"

struct SQLDDColumn;
class SQLRSSCValueExpr;
class SQLValueStore;

class SQLETNetUpdate : public SQLETNetStatement {
public:
    // compnr is the physical company number; columns are schema column ids, values the SET
    // expressions in the same order (both kept); takes and deletes condition (may be null).
    SQLETNetUpdate(const char *table, int compnr, intList *columns, pSQLRSSCValueExprList *values,
                   SQLRSSCSearchCond *condition);
    ~SQLETNetUpdate() override;

    // Also prepares each SET value that reads no column of the target row.
    void Prepare(SQLRSPrepareContext *context) override;
    // Evaluates and checks the SET values (nothing is sent when one fails), then runs the
    // statement: the rows the driver updated.
    int Exec() override;

    // The domain question about a value placed at its column's offset in a scratch row of the
    // table's row size: 1 satisfied, 0 violated (the message is logged). The driver client's
    // kfx_dd_check_column answers it; tests put in their own.
    using ColumnCheck = int (*)(const char *table, const SQLDDColumn *column, const unsigned char *row);
    static ColumnCheck sCheckColumn;

private:
    struct ValuesDeleter {
        void operator()(pSQLRSSCValueExprList *list) const;
    };
    using Values = std::unique_ptr<pSQLRSSCValueExprList, ValuesDeleter>;
    // Holds what it takes from the start, so that a failing construction deletes it too.
    SQLETNetUpdate(const char *table, int compnr, std::unique_ptr<intList> columns, Values values,
                   std::unique_ptr<SQLRSSCSearchCond> condition);
    void checkDomainConstraint(int column, const SQLValueStore *value) const;

    std::unique_ptr<intList> columns;
    Values values;
    // The result store of each SET value; null for one that only the driver can evaluate.
    std::vector<const SQLValueStore *> stores;
    std::vector<SQLRSSCValueExpr *> evaluated;
};
