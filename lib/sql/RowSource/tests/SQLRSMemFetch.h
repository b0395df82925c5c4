// An in-memory fetch leaf for tests of execution trees. RefuseAll refuses every push, so the
// engine evaluates everything; AcceptAndEvaluate takes what is pushed (filters, projections
// with DISTINCT, sorts, groups, joins of leaves of one instance) and evaluates it with the
// engine's own row sources, logging it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sql/NetWork/SQLDatabaseInstance.h"
#include "sql/RowSource/SQLRSFetch.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/ValueStore/SQLValueStore.h"

// Fixture rows shared by the leaves of one test: descriptors and values.
struct SQLMemTable {
    std::vector<SQLColumnDescriptor> columns;
    std::vector<std::unique_ptr<SQLValueStore[]>> rows;
    // Appends a row; fill sets its values (one store per column).
    void AddRow(const std::function<void(SQLValueStore *)> &fill);
    // Rows made on the fly instead of kept: generate(i, values) fills row i of count.
    std::size_t generatedCount = 0;
    std::function<void(std::size_t, SQLValueStore *)> generate;
    std::size_t RowCount() const { return generate ? generatedCount : rows.size(); }
};

class SQLRSMemFetch : public SQLRSFetch {
public:
    enum Mode { RefuseAll, AcceptAndEvaluate };

    // The table stays the caller's. nullsAfterData: where a taken sort places NULLs.
    SQLRSMemFetch(std::shared_ptr<const SQLMemTable> table, Mode mode, Bool nullsAfterData = true,
                  SQLDatabaseInstance instance = SQLDatabaseInstance());
    ~SQLRSMemFetch() override;

    // Decides which conjuncts of a pushed filter are taken (default: all).
    std::function<bool(const SQLRSSCSearchCond *)> acceptCondition;
    std::vector<std::string> taken;
    int bufferSize = -1;
    long cursorDeadline = 0;
    int attachedSession = -1;
    int hintsPushed = 0;
    int pushedHintFlags = 0;      // of the last PushHints
    int optimisedHintFlags = -1;  // of the last OptimizeTree; -1 without hints
    int fetchCalls = 0;
    int execCalls = 0;
    int failAtFetch = 0;           // the fetch call (counted from 1) that raises a driver error; 0 none
    Bool invalidAtAttach = false;  // attaching finds the driver's statement gone
    int combineConditions = -1;    // enclosing conditions seen by the last CombineJoin
    Bool preparedSet = false;      // what RowSetIsPrepared answers

    // The capabilities the optimiser asks about.
    SQLDatabaseInstance &Instance() { return instance; }
    Mode GetMode() const { return mode; }
    // Makes the factory create leaves of this mode over the named tables (others raise 505)
    // and returns the previous creator; every leaf made is recorded in made.
    static SQLRSFetchFactory::Creator InstallCreator(std::map<std::string, std::shared_ptr<const SQLMemTable>> tables,
                                                     Mode mode, std::vector<SQLRSMemFetch *> *made = nullptr);

    // A test leaf is never part of a driver's plan.
    void createTokenString(SQLTokenString *, int, SQLRSNetFetchParams *) override;
    SQLRowSource *OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *) override;
    void PushHints(SQLHints *hints) override;
    SQLRowSource *PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **rest) override;
    SQLRowSource *PullFilter(SQLRSSCSearchCond **condition) override;
    SQLRowSource *PullNullify(intList **columns, SQLRSSCSearchCond **condition) override;
    Bool PushSort(SQLSortSpecList *specs, SQLTruthValue *nullsAfterData) override;
    SQLRowSource *PushGroup(List<SQLRSGroupCol> *groupColumns, List<SQLRSGroupSpec> *specs, Bool *pushed) override;
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) override;
    Bool RowSetIsPrepared() override { return preparedSet; }
    SQLRowSource *CombineJoin(SQLDatabaseInstance **instance, int *tables, List<const SQLRSSCSearchCond *> *conditions,
                              Bool *combinable) override;
    using SQLRSFetch::CreateJoin;
    SQLRowSource *CreateJoin(SQLJoinType type, SQLRSFetch **fetch, SQLRSSCSearchCond *condition,
                             Bool *created) override;
    // On the right branch with the left one; the left leaf takes the union.
    SQLRowSource *CreateUnion(SQLRowSource *leftBranch, Bool all) override;
    SQLRowSource *CreateUnion(SQLRSFetch *rightBranch, Bool all) override;
    SQLRSFetch *CreateConstLeftOuterJoin(SQLRSSCSearchCond *condition) override;

    void SetBufferSize(int rows) override { bufferSize = rows; }
    void SetCursorTimeOut(long deadline) override { cursorDeadline = deadline; }
    Bool OperatesOnThisDBInstance(SQLDatabaseInstance *other) override;
    const SQLDatabaseInstance *GetDBInstance() override { return &instance; }
    // Raises SQLExInvalidExecTree when invalidAtAttach is set.
    void AttachToSession(unsigned session) override;
    void DetachFromSession() override { attachedSession = -1; }
    // Answered from what the leaf took, as a driver's fetch answers from its plan.
    Bool IsVariable(int level) override;
    Bool IsConstant(int level) override;
    void GetParameters(pconstSQLParameterList *parameters) override;
    Bool IsInstantiatedInClient() override { return true; }

protected:
    SQLRowSource *DoClone(const List<SQLParameter *> *) const override;
    void DoPrepare(SQLRSPrepareContext *context) override;
    int DoGetNumCols() override;
    const SQLColumnDescriptor *DoGetColumnDescriptor(int column) override;
    const SQLValueStore *DoGetValueStoreAddr(int column) override;
    void DoSetMaxRows(int rows) override;
    void DoExec() override;
    int DoFetch() override;
    int DoSkipRows(int count) override;
    void DoBreak() override;
    void DoLog() override;

private:
    std::shared_ptr<const SQLMemTable> table;
    Mode mode;
    Bool nullsAfterData;
    SQLDatabaseInstance instance;
    // What evaluates the taken work (accept mode); null while nothing was taken.
    SQLRowSource *top = nullptr;
    std::unique_ptr<SQLValueStore[]> current;
    std::size_t next = 0;
};
