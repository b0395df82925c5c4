// The leaf that reads one table through a database driver process. While the optimiser
// runs, the operators above it that the driver can run are folded into its plan (a token
// string read root first); at execution it is a thin client of the SQL agent client: it
// prepares the plan under an SQL id, attaches, binds, executes and fetches into its stores.
#pragma once

#include <memory>
#include <vector>

#include "sql/Common/SQLIndexHints.h"
#include "sql/NetWork/SQLDatabaseInstance.h"
#include "sql/NetWork/SQLTokenString.h"
#include "sql/Parameter/SQLDistinctParameters.h"
#include "sql/RowSource/SQLRSFetch.h"
#include "sql/RowSource/SQLRSNetFetchParams.h"
#include "sql/Schema/SQLSchemaPtr.h"
#include "sql/Templates/Instances/DynamicArray.h"
#include "sql/Type/SQLColumnDescriptor.h"

class SQLValueStore;

class SQLRSNetFetch : public SQLRSFetch {
public:
    // The table of the company (the logical number: the plan carries it, the driver maps it);
    // raises SQLExKFXError(505) when no driver serves the table. hints may be null.
    SQLRSNetFetch(const char *table, int compnr, const SQLIndexHints *hints);
    ~SQLRSNetFetch() override;

    // Makes SQLRSFetchFactory create network fetches.
    static void InstallCreator();

    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    SQLRSNatCursorSpec *createNatSubquery(SQLColumnRef2NatValueExprMap *map) override;
    _qps_query *createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params, MalId id) override;

    SQLRowSource *PullFilter(SQLRSSCSearchCond **condition) override;
    SQLRowSource *PullNullify(intList **columns, SQLRSSCSearchCond **condition) override;

    void PushHints(SQLHints *hints) override;
    SQLRowSource *PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **rest) override;
    Bool PushSort(SQLSortSpecList *specs, SQLTruthValue *nullsAfterData) override;
    SQLRowSource *PushGroup(List<SQLRSGroupCol> *groupColumns, List<SQLRSGroupSpec> *specs, Bool *pushed) override;
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) override;
    Bool RowSetIsPrepared() override;
    SQLRowSource *CombineJoin(SQLDatabaseInstance **instance, int *tables, List<const SQLRSSCSearchCond *> *conditions,
                              Bool *combinable) override;
    using SQLRSFetch::CreateJoin;
    SQLRowSource *CreateJoin(SQLJoinType type, SQLRSFetch **other, SQLRSSCSearchCond *condition,
                             Bool *created) override;
    SQLRSFetch *CreateConstLeftOuterJoin(SQLRSSCSearchCond *condition) override;
    SQLRowSource *CreateUnion(SQLRowSource *other, Bool all) override;
    SQLRowSource *CreateUnion(SQLRSFetch *other, Bool all) override;

    void SetBufferSize(int rows) override;
    void SetCursorTimeOut(long deadline) override;
    Bool OperatesOnThisDBInstance(SQLDatabaseInstance *instance) override;
    const SQLDatabaseInstance *GetDBInstance() override { return instance.get(); }
    void AttachToSession(unsigned session) override;
    void DetachFromSession() override;
    Bool IsVariable(int level) override { return outerRefs.IsVariable(level); }
    Bool IsConstant(int level) override {
        return parameters.Parameters().NrElements() == 0 && outerRefs.IsConstant(level);
    }
    void GetParameters(pconstSQLParameterList *list) override;
    Bool IsInstantiatedInClient() override { return true; }

    // The plan as folded so far.
    const SQLTokenString &GetTokenString() const { return plan; }
    unsigned GetSQLId() const { return sqlId; }
    const SQLRSNetFetchParams &OuterReferences() const { return outerRefs; }

protected:
    SQLRowSource *DoClone(const List<SQLParameter *> *parameters) const override;
    void DoPrepare(SQLRSPrepareContext *context) override;
    int DoGetNumCols() override { return numCols; }
    const SQLColumnDescriptor *DoGetColumnDescriptor(int column) override { return &descriptors[column]; }
    const SQLValueStore *DoGetValueStoreAddr(int column) override { return stores[column]; }
    void DoSetMaxRows(int rows) override;
    void DoExec() override;
    int DoFetch() override;
    int DoSkipRows(int count) override;
    void DoBreak() override;
    void DoLog() override;

private:
    // An empty fetch on the same database, for DoClone.
    explicit SQLRSNetFetch(const SQLRSNetFetch &source);
    // Whether e runs entirely on this fetch's database.
    bool runsHere(SQLRSSCValueExpr *e);
    bool runsHere(SQLRSSCSearchCond *c);
    // Serialises node at level 0 into out; false (out and the outer references as they
    // were) when it names what no plan can carry.
    template <class Node>
    bool serialise(Node *node, SQLTokenString *out);
    // Runs write; false when it refused an item that no plan holds (SQLExUnsupported).
    template <class Write>
    static bool fits(Write write);
    // The refused projection: every current column, unchanged, and no plan item.
    void deliverAllColumns(SQLRSSCValueExprRefPtrList *list);
    template <class Node>
    void collectParameters(Node *node);
    // Takes over the other fetch's schemas, parameters and outer references.
    void absorb(SQLRSNetFetch *other);

    int numCols = 0;
    std::vector<SQLValueStore *> stores;
    DynamicArray<SQLColumnDescriptor> descriptors;
    std::vector<SQLSchemaPtr> schemas;
    SQLDistinctParameters parameters;
    SQLRSNetFetchParams outerRefs;
    std::unique_ptr<SQLDatabaseInstance> instance;
    SQLTokenString plan;
    unsigned bufferSize = 0;
    unsigned sqlId = 0;
};
