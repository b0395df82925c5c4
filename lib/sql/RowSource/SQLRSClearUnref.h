// The top of a SELECT of the procedural interface: turns the NULLs of chosen columns into
// the environment's conventions for missing data, a cleared value (blanks or zeros) or an
// unreferenced one filled with the user's no-reference character.
#pragma once

#include <memory>
#include <vector>

#include "sql/RowSource/SQLRSOneChild.h"
#include "sql/Type/SQLColumnDescriptor.h"

class SQLRSClearUnref : public SQLRSOneChild {
public:
    enum Mode { Clear = 0, Unref = 1, ClearUnref = 2 };

    class Op {
    public:
        // Takes the key (ClearUnref only, else null).
        Op(std::vector<int> columns, Mode mode, pSQLRSSCValueExprList *key = nullptr);
        ~Op();
        Op(const Op &) = delete;
        Op &operator=(const Op &) = delete;
        void Prepare(SQLRSPrepareContext *context);
        void Eval(const std::vector<const SQLValueStore *> &childStores, SQLValueStore *own, SQLRSClearUnref &owner,
                  char modeCharacter);
        void Log() const;
        const std::vector<int> &Columns() const { return columns; }

    private:
        char fillCharacter(char modeCharacter);
        std::vector<int> columns;
        Mode mode;
        pSQLRSSCValueExprList *key;
        std::vector<const SQLValueStore *> keyResults;
    };

    // Takes the child and the operations.
    SQLRSClearUnref(SQLRowSource *child, std::vector<std::unique_ptr<Op>> ops, char modeCharacter);
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    SQLRSNatCursorSpec *createNatSubquery(SQLColumnRef2NatValueExprMap *map) override;
    _qps_query *createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params, MalId id) override;

    void GetColumnRefs(int, SQLRSSCColumnRefType, pSQLRSSCColumnRefList *) override;
    Bool RejectsAllOnNullifiedCols(int, IntervalList *) override;
    void CRefs2ParameterRefs(int, intList *, pSQLParameterList *) override;
    SQLRowSource *SimplifyTree(SQLRSSimplifyInfo *info) override {
        child = child->SimplifyTree(info);
        return this;
    }
    SQLRowSource *OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) override {
        child = child->OptimizeTree(hints, conditions);
        return this;
    }
    void OptimizeNode() override { child->OptimizeNode(); }
    void PushHints(SQLHints *hints) override { child->PushHints(hints); }
    SQLRowSource *PushFilter(SQLRSSCSearchCond *, SQLRSSCSearchCond **) override;
    SQLRowSource *PullFilter(SQLRSSCSearchCond **) override;
    SQLRowSource *PullNullify(intList **, SQLRSSCSearchCond **) override;
    Bool PushSort(SQLSortSpecList *, SQLTruthValue *) override;
    SQLRowSource *PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *) override;
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *, Bool *) override;
    Bool RowSetIsPrepared() override;
    SQLRowSource *CombineJoin(SQLDatabaseInstance **, int *, List<const SQLRSSCSearchCond *> *, Bool *) override;

    // The empty value of a column of descriptor d filled with ch; QP999/215 for a type that
    // has none.
    static void SetEmpty(SQLValueStore &store, const SQLColumnDescriptor &d, char ch);
    // The emptiness of a key value (a BLOB is empty as a RAW is).
    static bool IsEmptyKey(const SQLValueStore &value);

protected:
    SQLRowSource *DoClone(const List<SQLParameter *> *) const override;
    void DoPrepare(SQLRSPrepareContext *context) override;
    const SQLColumnDescriptor *DoGetColumnDescriptor(int column) override;
    const SQLValueStore *DoGetValueStoreAddr(int column) override;
    void DoSetMaxRows(int rows) override { child->SetMaxRows(rows); }
    void DoExec() override { child->Exec(); }
    int DoFetch() override;
    int DoSkipRows(int count) override { return child->SkipRows(count); }
    void DoBreak() override { child->Break(); }
    void DoLog() override;
    void DoAcceptVisit(SQLVisitor &visitor) override;

private:
    std::vector<std::unique_ptr<Op>> ops;
    char modeCharacter;
    int numCols;
    std::vector<SQLColumnDescriptor> descriptors;
    std::unique_ptr<SQLValueStore[]> own;
    std::vector<const SQLValueStore *> childStores;
    std::vector<const SQLValueStore *> delivered;
};
