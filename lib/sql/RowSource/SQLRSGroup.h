// GROUP BY and the set functions MIN, MAX, SUM, AVG, COUNT and COUNT(*). The input is read
// at the first fetch; groups are found by a hash of their key values and their accumulators
// updated in memory; while the input arrives in key order, each new key is only compared
// with the last group's. At most the key limit of groups stays in memory: a full batch is
// sorted (unless it came in order) and written as a run to a row buffer (which spills to a
// temporary file), or at the end of the last run when all its keys follow that run's, and the
// runs are merged in key order through a heap, equal keys of later runs folded into the first. So the groups come out
// in key order (NULL keys last unless a pushed sort asks otherwise), with or without disk.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "sql/RowSource/SQLRSGroupSpec.h"
#include "sql/RowSource/SQLRSOneChild.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/ValueStore/SQLVSBuffer.h"

class SQLRSGroup : public SQLRSOneChild {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    SQLRSNatCursorSpec *createNatSubquery(SQLColumnRef2NatValueExprMap *map) override;
    _qps_query *createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params, MalId id) override;
    // Takes the child and both lists.
    SQLRSGroup(SQLRowSource *child, List<SQLRSGroupCol> *groupColumns, List<SQLRSGroupSpec> *specs);
    ~SQLRSGroup() override;

    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override {
        child->GetColumnRefs(level, type, list);
    }
    Bool RejectsAllOnNullifiedCols(int level, IntervalList *columns) override {
        return child->RejectsAllOnNullifiedCols(level, columns);
    }
    void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override {
        child->CRefs2ParameterRefs(level, columns, parameters);
    }
    SQLRowSource *SimplifyTree(SQLRSSimplifyInfo *info) override;
    SQLRowSource *OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) override;
    void OptimizeNode() override;
    void PushHints(SQLHints *hints) override { child->PushHints(hints); }
    SQLRowSource *PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **rest) override;
    SQLRowSource *PullFilter(SQLRSSCSearchCond **condition) override;
    SQLRowSource *PullNullify(intList **columns, SQLRSSCSearchCond **condition) override;
    Bool PushSort(SQLSortSpecList *specs, SQLTruthValue *nullsAfterData) override;
    SQLRowSource *PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *pushed) override {
        *pushed = false;
        return this;
    }
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) override;
    Bool RowSetIsPrepared() override { return true; }
    SQLRowSource *CombineJoin(SQLDatabaseInstance **instance, int *tables, List<const SQLRSSCSearchCond *> *conditions,
                              Bool *combinable) override;

    // The runs written by the last execution (1 when every group fitted in memory or the
    // input came in key order).
    std::size_t RunCount() const { return runs.size(); }

protected:
    SQLRowSource *DoClone(const List<SQLParameter *> *parameters) const override;
    void DoPrepare(SQLRSPrepareContext *context) override;
    int DoGetNumCols() override { return specs->NrElements(); }
    const SQLColumnDescriptor *DoGetColumnDescriptor(int column) override;
    const SQLValueStore *DoGetValueStoreAddr(int column) override;
    void DoSetMaxRows(int) override {}
    void DoExec() override;
    int DoFetch() override;
    int DoSkipRows(int) override { return -1; }
    void DoBreak() override;
    void DoLog() override;
    void DoAcceptVisit(SQLVisitor &visitor) override;

private:
    // One set function's running state: a value (MIN, MAX, a non-INTEGER SUM or AVG), an
    // exact 64-bit sum of INTEGERs, and a count (COUNT, COUNT(*), AVG).
    struct Accumulator {
        SQLValueStore value;
        int64_t sum = 0;
        int64_t count = 0;
        bool any = false;
    };
    struct Function {
        const SQLRSGroupSpec *item;
        const SQLValueStore *argument;  // null for COUNT(*)
        SQLRSSCValueExpr *computed;     // evaluated per row; null when reading it is enough
        bool wide;                      // an INTEGER SUM or AVG: exact in 64 bits
        bool valued;                    // keeps a value (MIN, MAX, other SUM and AVG)
        bool counted;                   // keeps a count (COUNT, COUNT(*), AVG)
        std::size_t runAt;              // its first column in a run row
    };
    struct Group {
        std::unique_ptr<SQLValueStore[]> keys;
        std::unique_ptr<Accumulator[]> accumulators;
    };
    // Columns of a run row: the keys, then per function the parts it keeps: its value (one
    // column), its 64-bit sum and its 64-bit count (two INTEGER columns each, high word first).

    std::vector<SQLRSGroupSpec *> specArray();
    void buildDescriptors();
    // The child's descriptor of a key column; one language of it is a STRING.
    std::unique_ptr<SQLColumnDescriptor> keyDescriptor(int column, int language);
    void readInput();
    void accumulate(Accumulator *into);
    // Folds b (a later part of the same group) into a.
    void fold(Accumulator &a, const Accumulator &b, const Function &f) const;
    Group *findOrAdd();
    void writeRun();
    int compareKey(std::size_t k, const SQLValueStore &x, const SQLValueStore &y) const;
    int compareKeys(const SQLValueStore *a, const SQLValueStore *b) const;
    // The order of the current input row's keys against keys.
    int compareInput(const SQLValueStore *keys) const;
    void indexGroups();
    // Whether run a's current row comes out before run b's (equal keys: the earlier run).
    bool precedes(uint32_t a, uint32_t b) const;
    void advanceRun(uint32_t r);
    void readRunRow(const SQLValueStore *row, SQLValueStore *keys, Accumulator *accumulators) const;
    bool nextMerged();
    void deliver(const SQLValueStore *keys, const Accumulator *accumulators);
    void clearGroups();

    List<SQLRSGroupCol> *groupColumns;
    List<SQLRSGroupSpec> *specs;
    SQLSortSpecList *sortSpecs = nullptr;
    Bool nullsAfterData = true;

    std::vector<std::unique_ptr<SQLColumnDescriptor>> descriptors;
    std::unique_ptr<SQLValueStore[]> output;
    std::vector<int> keyColumns;     // child column per grouping column
    std::vector<int> keyLanguages;   // its data language, or -1 for the whole column
    std::vector<int> keyDirections;  // 1: descending
    // The one-language keys, evaluated for every input row.
    std::vector<std::unique_ptr<SQLRSSCValueExpr>> keyExpressions;
    std::vector<const SQLValueStore *> keyValues;
    std::vector<int> outputKey;       // per output column, its grouping column or -1
    std::vector<int> outputFunction;  // per output column, its function or -1
    std::vector<Function> functions;
    std::vector<std::unique_ptr<SQLColumnDescriptor>> runDescriptors;

    std::vector<Group> groups;
    std::unordered_multimap<uint64_t, uint32_t> index;  // empty while the groups came in key order
    bool ascending = true;
    std::size_t limit = 0;
    std::vector<std::unique_ptr<SQLVSBuffer>> runs;
    std::vector<const SQLValueStore *> current;  // per run, its current row or null
    std::vector<uint32_t> heap;                  // the runs with a current row, first out on top
    std::unique_ptr<SQLValueStore[]> runRow;
    std::unique_ptr<SQLValueStore[]> mergedKeys;
    std::unique_ptr<Accumulator[]> mergedAccumulators, partAccumulators;
    std::unique_ptr<SQLValueStore[]> partKeys;
    std::unique_ptr<SQLValueStore[]> lastRunKeys;  // the keys of the last run's last row
    bool firstFetch = false;
};
