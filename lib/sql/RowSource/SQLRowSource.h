// The base of every relational operator of the execution tree: public operations that trace
// and keep state, maximum rows, deadline and row counter around the operator's Do operations,
// and the optimisation protocol every operator answers.
#pragma once

#include "al_1/mal.h"

#include "sql/ExecTree/SQLExecTree.h"
#include "sql/RowSource/SC/SQLRSSCValueExpr.h"
#include "sql/Templates/Instances/SQLListInstances.h"
#include "sql/include/SQLBasicTypes.h"

class SQLHints;
class SQLRSNatCursorSpec;
class SQLColumnRef2NatValueExprMap;
class SQLRSFetch;
class SQLRSSimplifyInfo;
class SQLDatabaseInstance;
class SQLRSGroupCol;
class SQLRSGroupSpec;

class SQLRowSource : public SQLExecTree {
public:
    SQLRowSource();
    ~SQLRowSource() override;

    // Public operations (never overridden by the operators; SetBufferSize by the fetches).
    void AcceptVisit(SQLVisitor &visitor) final;
    SQLExecTree *Optimize() final { return OptimizeRS(); }
    void Prepare(SQLRSPrepareContext *context) final;
    void Attach(unsigned session) final;
    int GetNumCols() final { return DoGetNumCols(); }
    const SQLColumnDescriptor *GetColumnDescriptor(int column) final { return DoGetColumnDescriptor(column); }
    const SQLValueStore *GetValueStoreAddr(int column) final { return DoGetValueStoreAddr(column); }
    void SetMaxRows(int rows) final;
    void SetTimeOut(long deadline) final;
    void SetBufferSize(int rows) override;
    int Exec() final;
    // A deadline in the past raises SQLExKFXError(313); the maximum row count ends quietly.
    int Fetch() final;
    int SkipRows(int count) final;
    void Break() final;
    void Close() final;
    void Log() final;

    // A deep copy of the subtree, owned by the caller.
    SQLRowSource *Clone(const List<SQLParameter *> *parameters) const { return DoClone(parameters); }
    // Simplifies and optimises the tree; returns its new root.
    SQLRowSource *OptimizeRS();

    // Appends the subtree to a driver's plan (as the value expressions do).
    virtual void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) = 0;
    // The subtree as one native statement of an in-process driver library, owned by the
    // caller; none when it has no native form.
    virtual SQLRSNatCursorSpec *createNatSubquery(SQLColumnRef2NatValueExprMap *map);
    // The query-processor form for an in-process driver library; null: refused.
    virtual _qps_query *createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params, MalId id);

    // Optimisation protocol: every operation returning a row source returns the subtree's
    // new root, which the caller stores in place of the receiver.
    virtual void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) = 0;
    virtual Bool RejectsAllOnNullifiedCols(int level, IntervalList *columns) = 0;
    virtual void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) = 0;
    // info null: the consumer uses every column in every language.
    virtual SQLRowSource *SimplifyTree(SQLRSSimplifyInfo *info) = 0;
    virtual SQLRowSource *OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) = 0;
    virtual void OptimizeNode() = 0;
    virtual void PushHints(SQLHints *hints) = 0;
    // Takes condition; *rest receives what the caller must still evaluate (null: nothing).
    virtual SQLRowSource *PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **rest) = 0;
    virtual SQLRowSource *PullFilter(SQLRSSCSearchCond **condition) = 0;
    virtual SQLRowSource *PullNullify(intList **columns, SQLRSSCSearchCond **condition) = 0;
    // True: the subtree delivers that order and owns specs; false: specs stay the caller's.
    virtual Bool PushSort(SQLSortSpecList *specs, SQLTruthValue *nullsAfterData) = 0;
    virtual SQLRowSource *PushGroup(List<SQLRSGroupCol> *groupColumns, List<SQLRSGroupSpec> *specs, Bool *pushed) = 0;
    // On return list describes the subtree's new output; *distinct true only when it removes duplicates.
    virtual SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) = 0;
    virtual Bool RowSetIsPrepared() = 0;
    virtual SQLRowSource *CombineJoin(SQLDatabaseInstance **instance, int *tables,
                                      List<const SQLRSSCSearchCond *> *conditions, Bool *combinable) = 0;
    virtual SQLRowSource *CreateJoin(SQLJoinType type, SQLRowSource **other, SQLRSSCSearchCond *condition,
                                     Bool *created);
    virtual SQLRowSource *CreateJoin(SQLJoinType type, SQLRSFetch **fetch, SQLRSSCSearchCond *condition, Bool *created);
    // Null: the fetch refused the join before anything changed; the condition stays the caller's.
    virtual SQLRSFetch *CreateConstLeftOuterJoin(SQLRSSCSearchCond *condition);
    // Null: the receiver cannot form the union in one driver.
    virtual SQLRowSource *CreateUnion(SQLRowSource *, Bool) { return nullptr; }
    virtual SQLRowSource *CreateUnion(SQLRSFetch *, Bool) { return nullptr; }

    int GetId() const { return id; }
    int GetState() const { return state; }
    int GetMaxRows() const { return maxRows; }
    long GetDeadline() const { return deadline; }
    int GetRowCounter() const { return rowCounter; }
    // Used by the attach, detach and time-out visitors.
    void SetState(int s) { state = s; }
    void StoreDeadline(long d) { deadline = d; }

    // Writes "[id]" (or "[sid]" inside a driver) without ending the line.
    void LogPrefix() const;
    static int sRSId;
    // Reads the runtime clock's seconds; 0 on success. Replaceable so that tests fix the time.
    using ClockFunction = int (*)(long *seconds);
    static ClockFunction sClock;

protected:
    virtual SQLRowSource *DoClone(const List<SQLParameter *> *parameters) const = 0;
    virtual void DoPrepare(SQLRSPrepareContext *context) = 0;
    virtual int DoGetNumCols() = 0;
    virtual const SQLColumnDescriptor *DoGetColumnDescriptor(int column) = 0;
    virtual const SQLValueStore *DoGetValueStoreAddr(int column) = 0;
    virtual void DoSetMaxRows(int rows) = 0;
    virtual void DoExec() = 0;
    virtual int DoFetch() = 0;
    // Negative: the operator cannot skip; rows are then fetched one by one.
    virtual int DoSkipRows(int count) = 0;
    virtual void DoBreak() = 0;
    virtual void DoLog() = 0;
    virtual void DoAcceptVisit(SQLVisitor &visitor) = 0;

    // Pushes a map of child's stores and child itself on the context's scope.
    static void PushChildScope(SQLRSPrepareContext *context, SQLRowSource *child);
    static void PopChildScope(SQLRSPrepareContext *context);
    // Prepares condition over child's columns (the child's scope pushed, then popped).
    static void PrepareOverChild(SQLRSPrepareContext *context, SQLRowSource *child, SQLRSSCSearchCond *condition);
    // Replaces the visitor's scope entry of child by this row source.
    void ReplaceChildInScope(SQLVisitor &visitor);

private:
    void checkDeadline();
    // Trace line under the evaluation flag: prefix, text, end of line.
    void trace(const char *text) const;
    // The same with one argument and a closing parenthesis.
    template <class T>
    void traceCall(const char *call, T argument) const;

    int state = 1;
    int maxRows = -1;
    long deadline = 0;
    int rowCounter = 0;
    int id;
};
