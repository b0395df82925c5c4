// The fetch row source of msqlib: reads one table of one (logical) company in its driver
// session, through the driver's own SQL agent, so it sees what a pushed read of the msqlite
// process sees: the committed rows of the physical company and the session's own changes.
// It takes no work from the optimiser; a fetch that translates pushed work derives from it
// and replaces the plan.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql/Common/SQLIndexHints.h"
#include "sql/NetWork/SQLDatabaseInstance.h"
#include "sql/NetWork/SQLNetWorkRowSetRowExtractor.h"
#include "sql/RowSource/SQLRSFetch.h"
#include "sql/Schema/SQLSchemaPtr.h"
#include "sql/Templates/Instances/DynamicArray.h"
#include "sql/Type/SQLColumnDescriptor.h"

class SQLRSPrepareContext;
class SQLValueStore;

namespace msqlite {
class Driver;
struct Relation;
}  // namespace msqlite

namespace msqlib {

class MsqlibFetch : public SQLRSFetch {
public:
    // The fetch of table in company; null with *error 513 while the driver lacks the table's
    // dictionary for the company.
    static MsqlibFetch *Create(msqlite::Driver &driver, const char *table, int company, const SQLIndexHints *hints,
                               int *error);
    ~MsqlibFetch() override;

    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;

    // Every offer is refused: the work stays in the engine above the fetch.
    void PushHints(SQLHints *hints) override;
    SQLRowSource *PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **rest) override;
    SQLRowSource *PullFilter(SQLRSSCSearchCond **condition) override;
    SQLRowSource *PullNullify(intList **columns, SQLRSSCSearchCond **condition) override;
    Bool PushSort(SQLSortSpecList *, SQLTruthValue *) override { return false; }
    SQLRowSource *PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *pushed) override;
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) override;
    Bool RowSetIsPrepared() override { return false; }
    SQLRowSource *CombineJoin(SQLDatabaseInstance **instance, int *tables, List<const SQLRSSCSearchCond *> *conditions,
                              Bool *combinable) override;
    using SQLRSFetch::CreateJoin;
    SQLRowSource *CreateJoin(SQLJoinType, SQLRSFetch **, SQLRSSCSearchCond *, Bool *created) override;

    void SetBufferSize(int rows) override;
    void SetCursorTimeOut(long) override {}
    Bool OperatesOnThisDBInstance(SQLDatabaseInstance *other) override { return instance->IsSameDatabase(other); }
    const SQLDatabaseInstance *GetDBInstance() override { return instance.get(); }
    // Maps the client session to the driver session through the session-id mapper.
    void AttachToSession(unsigned session) override;
    void DetachFromSession() override;
    Bool IsVariable(int) override { return false; }
    Bool IsConstant(int) override { return true; }
    void GetParameters(pconstSQLParameterList *) override {}

    unsigned DriverSession() const { return driverSession; }

protected:
    MsqlibFetch(msqlite::Driver &driver, const char *table, int company, const SQLIndexHints *hints);
    MsqlibFetch(const MsqlibFetch &source);
    // The plan the driver's agent runs: the table read.
    virtual std::vector<uint8_t> Plan() const;
    // Makes the statement in the agent: the prepare packet of the plan, sent with the attach.
    virtual void PrepareInAgent(std::vector<std::vector<uint8_t>> &packets);
    // Before each execution: what the statement runs this time.
    virtual void BeforeExec() {}
    unsigned StatementId() const { return statementId; }
    // A statement the library printed itself, with the rows written in the fetch's column
    // types (a multi-language column prints its indicator before its text).
    msqlite::Relation NativeRelation(std::string sql) const;
    // The enclosing rows' values of columns outside the fetch's statement, per (level
    // relative to the fetch, column).
    std::vector<const SQLValueStore *> OuterStores(SQLRSPrepareContext *context,
                                                   const std::vector<std::pair<int, int>> &columns);

    SQLRowSource *DoClone(const List<SQLParameter *> *parameters) const override;
    void DoPrepare(SQLRSPrepareContext *context) override;
    int DoGetNumCols() override { return numCols; }
    const SQLColumnDescriptor *DoGetColumnDescriptor(int column) override { return &descriptors[column]; }
    const SQLValueStore *DoGetValueStoreAddr(int column) override { return stores[column]; }
    void DoSetMaxRows(int rows) override { maxRows = rows; }
    void DoExec() override;
    int DoFetch() override;
    int DoSkipRows(int count) override;
    void DoBreak() override;
    void DoLog() override;

    msqlite::Driver &driver;
    std::string table;
    int company;
    SQLIndexHints hints;
    SQLSchemaPtr schema;
    int numCols = 0;
    DynamicArray<SQLColumnDescriptor> descriptors{10};

private:
    // One exchange with the agent: the statement's packets out, its answers filed. A
    // diagnostic record raises its SQLException.
    void exchange(const std::vector<std::vector<uint8_t>> &packets);
    std::vector<uint8_t> packet(uint16_t kind, const std::vector<uint8_t> &body = {}) const;
    void release();

    std::unique_ptr<SQLDatabaseInstance> instance;
    std::vector<SQLValueStore *> stores;
    std::unique_ptr<SQLNetWorkRowSetRowExtractor> extractor;
    unsigned statementId;
    bool prepared = false;
    unsigned driverSession = 0;
    bool ended = false;
    int bufferRows = 0;
    int maxRows = 0;
};

}  // namespace msqlib
