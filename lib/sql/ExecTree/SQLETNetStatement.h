// What the driver-executed searched DELETE and UPDATE share: the statement encoded as one
// plan (its head, the table, the physical company, the node's own items, the condition),
// the driver of the table and company, the statement's parameters, and its life at the SQL
// agent client. The statement layer calls only what a data-changing statement needs; the
// row-source operations stop the engine.
#pragma once

#include <memory>
#include <string>

#include "sql/ExecTree/SQLExecTree.h"
#include "sql/NetWork/SQLDatabaseInstance.h"
#include "sql/NetWork/SQLTokenString.h"
#include "sql/Parameter/SQLDistinctParameters.h"
#include "sql/RowSource/SQLRSNetFetchParams.h"
#include "sql/Schema/SQLSchemaPtr.h"
#include "sql/Templates/Instances/SQLListInstances.h"

class SQLHints;
class SQLRSSCSearchCond;

class SQLETNetStatement : public SQLExecTree {
public:
    ~SQLETNetStatement() override;

    void AcceptVisit(SQLVisitor &) override {}
    SQLExecTree *Optimize() override { return this; }
    // Registers the statement with the agent client under a new SQL id.
    void Prepare(SQLRSPrepareContext *context) override;
    void Attach(unsigned session) override;
    void SetTimeOut(long deadline) override;
    void Close() override;
    void Log() override;

    int GetNumCols() override { unexpected("GetNumCols"); }
    const SQLColumnDescriptor *GetColumnDescriptor(int) override { unexpected("GetColumnDescriptor"); }
    const SQLValueStore *GetValueStoreAddr(int) override { unexpected("GetValueStoreAddr"); }
    void SetMaxRows(int) override { unexpected("SetMaxRows"); }
    void SetBufferSize(int) override { unexpected("SetBufferSize"); }
    int Fetch() override { unexpected("Fetch"); }
    int SkipRows(int) override { unexpected("SkipRows"); }
    void Break() override { unexpected("Break"); }
    virtual void SetHints(const SQLHints *) { unexpected("SetHints"); }

    const SQLTokenString &GetTokenString() const { return statement; }
    unsigned GetSQLId() const { return sqlId; }
    const pconstSQLParameterList &Parameters() const { return parameters.Parameters(); }

protected:
    // The driver of table for the physical company; QP060 with sameDriverText when the
    // condition reads a table of another driver. The condition stays the caller's.
    SQLETNetStatement(const char *className, const char *table, int compnr, SQLRSSCSearchCond *condition,
                      const char *sameDriverText);
    // Adds each parameter that node references and that the list lacks.
    template <class Node>
    void collectParameters(Node *node);
    // The head: token, table name, physical company.
    void encodeHead(SQLNWToken token);
    // The condition's items, or SQLNWTNull without one.
    void encodeCondition(SQLRSSCSearchCond *condition);
    // Binds the parameters and runs the statement: the rows the driver processed.
    int execute();

    const SQLSchemaPtr &Schema() const { return schema; }
    const char *TableName() const { return table.c_str(); }

private:
    [[noreturn]] void unexpected(const char *operation) const;

    const char *className;
    std::string table;
    int compnr;
    std::unique_ptr<SQLDatabaseInstance> instance;
    SQLSchemaPtr schema;

protected:
    SQLTokenString statement;
    SQLDistinctParameters parameters;
    SQLRSNetFetchParams outerRefs;

private:
    unsigned sqlId = 0;
};
