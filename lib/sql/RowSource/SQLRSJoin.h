// Joins two row sources in a nested loop: the inner side runs again for every outer row,
// with the outer row's join columns bound to parameters; a FULL OUTER join reads its right
// side once into a row buffer. During optimisation it merges into one driver fetch where
// the driver can run it, or moves its condition into the inner side.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/RowSource/SQLRSKeyIndex.h"
#include "sql/RowSource/SQLRowSource.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/ValueStore/SQLVSBuffer.h"

class SQLRSHashProbe;

class SQLRSJoin : public SQLRowSource {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    SQLRSNatCursorSpec *createNatSubquery(SQLColumnRef2NatValueExprMap *map) override;
    _qps_query *createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params, MalId id) override;
    // Takes the children and the condition (may be null).
    SQLRSJoin(SQLJoinType type, SQLRowSource *left, SQLRowSource *right, SQLRSSCSearchCond *condition);
    ~SQLRSJoin() override;

    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    Bool RejectsAllOnNullifiedCols(int level, IntervalList *columns) override;
    void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override;
    SQLRowSource *SimplifyTree(SQLRSSimplifyInfo *info) override;
    SQLRowSource *OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) override;
    void OptimizeNode() override;
    void PushHints(SQLHints *hints) override;
    SQLRowSource *PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **rest) override;
    SQLRowSource *PullFilter(SQLRSSCSearchCond **condition) override;
    SQLRowSource *PullNullify(intList **columns, SQLRSSCSearchCond **condition) override;
    Bool PushSort(SQLSortSpecList *specs, SQLTruthValue *nullsAfterData) override;
    // A group never passes through a join.
    SQLRowSource *PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *pushed) override {
        *pushed = false;
        return this;
    }
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) override;
    Bool RowSetIsPrepared() override { return false; }
    SQLRowSource *CombineJoin(SQLDatabaseInstance **instance, int *tables, List<const SQLRSSCSearchCond *> *conditions,
                              Bool *combinable) override;

    // Turns the condition into a parameterised filter of the inner side.
    SQLRowSource *OptimizeJoin(SQLHints *hints);

    SQLJoinType GetJoinType() const { return type; }
    SQLRowSource *Left() const { return left; }
    SQLRowSource *Right() const { return right; }
    const SQLRSSCSearchCond *GetCondition() const { return condition; }
    const pSQLParameterList &Parameters() const { return parameters; }
    const intList &ParameterColumns() const { return parameterColumns; }
    // The probe that reads the inner filter's input once per execution; null: nested loop.
    const SQLRSHashProbe *HashProbe() const { return probe; }
    // Whether the FULL OUTER join's right rows are found by key (else every one is tried).
    bool FullJoinIndexed() const { return fullRightKey >= 0 && rightKeys.Indexed(); }
    // Tests compare the hash join with the plain nested loop.
    static void SetHashJoinForTests(bool on) { _hashJoin = on; }

protected:
    SQLRowSource *DoClone(const List<SQLParameter *> *parameters) const override;
    void DoPrepare(SQLRSPrepareContext *context) override;
    int DoGetNumCols() override { return left->GetNumCols() + right->GetNumCols(); }
    const SQLColumnDescriptor *DoGetColumnDescriptor(int column) override;
    const SQLValueStore *DoGetValueStoreAddr(int column) override;
    void DoSetMaxRows(int rows) override;
    void DoExec() override;
    int DoFetch() override;
    int DoSkipRows(int) override { return -1; }
    void DoBreak() override;
    void DoLog() override;
    void DoAcceptVisit(SQLVisitor &visitor) override;

    // The trace with the class name and the lines a subclass adds after the type.
    void logJoin(const char *name, const std::function<void()> &extra);
    // Adds a parameter fed by join column c, typed from descriptor.
    void addParameter(int column, const SQLColumnDescriptor *descriptor);
    // The parameters that the join owns (a company-number join keeps its own).
    virtual bool ownsParameter(const SQLParameter *) const { return true; }
    // The class name of the simplification trace.
    virtual const char *className() const { return "SQLRSJoin"; }

    SQLJoinType type;
    SQLRowSource *left;
    SQLRowSource *right;
    SQLRSSCSearchCond *condition;
    pSQLParameterList parameters;
    intList parameterColumns;

private:
    int fullJoinFetch();
    int otherJoinFetch();
    SQLRowSource *outer() const { return type == SQL_RIGHT_OUTER_JOIN ? right : left; }
    SQLRowSource *inner() const { return type == SQL_RIGHT_OUTER_JOIN ? left : right; }
    // Pushes the condition into child; what it refuses stays in a filter above it.
    static SQLRowSource *pushInto(SQLRowSource *child, SQLRSSCSearchCond *condition);
    // Merges the join and its children into one driver fetch where the driver can run it.
    bool mergeable(SQLDatabaseInstance *leftInstance, int leftTables, SQLDatabaseInstance *rightInstance,
                   int rightTables);

    // Puts a hash probe below the inner filter when the filter has a conjunct
    // "inner column = join parameter" and nothing below it reads the join's parameters.
    void installProbe();
    // The FULL OUTER join's conjunct "left column = right column", if any.
    void findFullJoinKey(int leftColumns);

    static bool _hashJoin;
    SQLRSHashProbe *probe = nullptr;
    std::vector<SQLColumnDescriptor> descriptors;
    std::unique_ptr<SQLValueStore[]> extension;
    std::vector<const SQLValueStore *> sources;
    std::vector<const SQLValueStore *> outerValues;
    std::unique_ptr<SQLVSBuffer> buffer;
    // FULL OUTER: per buffered right row in buffer order, whether a left row matched it.
    std::vector<bool> matched;
    std::size_t bufferRow = 0;
    // FULL OUTER with an equality: the buffered right rows by key, and the current left
    // row's candidates among them.
    int fullLeftKey = -1;
    int fullRightKey = -1;
    SQLRSKeyIndex rightKeys;
    std::vector<SQLVSBufferId> rowIds;
    std::pair<std::size_t, std::size_t> candidates;
    std::size_t candidate = 0;
    int fetchState = 0;
};
