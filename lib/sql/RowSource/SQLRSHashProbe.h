// The input of a join's inner filter, read once per join execution into a row buffer and
// found again by the hash of one key column: each execution (one per outer row) delivers, in
// input order, the buffered rows whose key hashes like the join parameter's value, and the
// filter above evaluates its whole condition on them as before. More keys than the memory
// limit allows: no hash, every execution delivers every buffered row.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "sql/RowSource/SQLRSKeyIndex.h"
#include "sql/RowSource/SQLRSOneChild.h"
#include "sql/ValueStore/SQLVSBuffer.h"

class SQLRSHashProbe : public SQLRSOneChild {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    // keyColumn: the child's column compared for equality with key (the parameter's store).
    SQLRSHashProbe(SQLRowSource *child, int keyColumn, const SQLValueStore *key);

    // The next execution reads the child again (a new execution of the join).
    void Reload() { loaded = false; }
    // Drops the buffered rows and the file.
    void Release();
    // Whether the last load built the hash (false: beyond the memory limit).
    bool Indexed() const { return keys.Indexed(); }
    std::size_t BufferedRows() const { return ids.size(); }

    // Placed during preparation, after optimisation: no optimisation message reaches it.
    SQLRowSource *SimplifyTree(SQLRSSimplifyInfo *) override { return this; }
    SQLRowSource *OptimizeTree(SQLHints *, List<const SQLRSSCSearchCond *> *) override { return this; }
    void OptimizeNode() override {}
    void PushHints(SQLHints *) override {}
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override {
        child->GetColumnRefs(level, type, list);
    }
    void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override {
        child->CRefs2ParameterRefs(level, columns, parameters);
    }
    Bool RejectsAllOnNullifiedCols(int level, IntervalList *columns) override {
        return child->RejectsAllOnNullifiedCols(level, columns);
    }
    SQLRowSource *PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **rest) override;
    SQLRowSource *PullFilter(SQLRSSCSearchCond **condition) override;
    SQLRowSource *PullNullify(intList **columns, SQLRSSCSearchCond **condition) override;
    Bool PushSort(SQLSortSpecList *, SQLTruthValue *) override { return false; }
    SQLRowSource *PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *pushed) override {
        *pushed = false;
        return this;
    }
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) override;
    Bool RowSetIsPrepared() override { return true; }
    SQLRowSource *CombineJoin(SQLDatabaseInstance **instance, int *tables, List<const SQLRSSCSearchCond *> *conditions,
                              Bool *combinable) override;

protected:
    SQLRowSource *DoClone(const List<SQLParameter *> *parameters) const override { return child->Clone(parameters); }
    void DoPrepare(SQLRSPrepareContext *context) override;
    const SQLValueStore *DoGetValueStoreAddr(int column) override;
    void DoSetMaxRows(int) override {}
    void DoExec() override;
    int DoFetch() override;
    int DoSkipRows(int) override { return -1; }
    void DoBreak() override {}
    // Not a node of the optimised tree: its trace is its child's.
    void DoLog() override { child->Log(); }
    void DoAcceptVisit(SQLVisitor &visitor) override;

private:
    void load();

    int keyColumn;
    const SQLValueStore *key;
    std::unique_ptr<SQLVSBuffer> buffer;
    std::unique_ptr<SQLValueStore[]> row;
    std::vector<const SQLValueStore *> input;
    std::vector<SQLVSBufferId> ids;
    SQLRSKeyIndex keys;
    bool loaded = false;
    // The rows the current execution delivers: key entries [next, end) or, without hash, ids.
    std::size_t next = 0;
    std::size_t end = 0;
};
