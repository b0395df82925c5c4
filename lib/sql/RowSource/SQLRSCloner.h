// The inner side of a company-number join: keeps one optimised, prepared and attached copy
// (a clone) of its template per combination of company numbers and data language, and
// executes the copy that fits the current parameter values. The template itself is never
// optimised or executed; pushes reaching the cloner are folded into it.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/RowSource/SQLRowSource.h"

class SQLLanguageParameter;

class SQLRSCloner : public SQLRowSource {
public:
    // Takes the template; the parameters stay the statement's.
    SQLRSCloner(SQLRowSource *templateTree, const List<SQLParameter *> &parameters, SQLLanguageParameter *language);
    ~SQLRSCloner() override;
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    SQLRSNatCursorSpec *createNatSubquery(SQLColumnRef2NatValueExprMap *map) override;
    _qps_query *createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params, MalId id) override;

    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override {
        templateTree->GetColumnRefs(level, type, list);
    }
    // The cloner may yield rows: never a reason to drop a row.
    Bool RejectsAllOnNullifiedCols(int, IntervalList *) override { return false; }
    void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *list) override {
        templateTree->CRefs2ParameterRefs(level, columns, list);
    }
    SQLRowSource *SimplifyTree(SQLRSSimplifyInfo *info) override;
    // Each clone is optimised when it is made.
    SQLRowSource *OptimizeTree(SQLHints *, List<const SQLRSSCSearchCond *> *) override { return this; }
    void OptimizeNode() override {}
    void PushHints(SQLHints *hints) override;
    SQLRowSource *PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **rest) override;
    SQLRowSource *PullFilter(SQLRSSCSearchCond **) override;
    SQLRowSource *PullNullify(intList **, SQLRSSCSearchCond **) override;
    Bool PushSort(SQLSortSpecList *, SQLTruthValue *) override;
    SQLRowSource *PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *) override;
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) override;
    Bool RowSetIsPrepared() override;
    SQLRowSource *CombineJoin(SQLDatabaseInstance **, int *, List<const SQLRSSCSearchCond *> *, Bool *) override;

    // Called by the attach and detach visitors.
    void AttachToSession(unsigned id) { session = id; }
    void DetachFromSession();
    // For visitors that must see the template's row sources.
    void AcceptVisitOnChild(SQLVisitor &visitor);

    const SQLRowSource *Template() const { return templateTree; }
    std::size_t CloneCount() const { return clones.size(); }

protected:
    SQLRowSource *DoClone(const List<SQLParameter *> *parameters) const override;
    void DoPrepare(SQLRSPrepareContext *context) override;
    int DoGetNumCols() override { return templateTree->GetNumCols(); }
    const SQLColumnDescriptor *DoGetColumnDescriptor(int column) override {
        return templateTree->GetColumnDescriptor(column);
    }
    const SQLValueStore *DoGetValueStoreAddr(int column) override;
    void DoSetMaxRows(int) override;
    void DoExec() override;
    int DoFetch() override;
    int DoSkipRows(int count) override;
    void DoBreak() override;
    void DoLog() override;
    void DoAcceptVisit(SQLVisitor &visitor) override;

private:
    using Key = std::vector<int>;
    // The CRC of the key's integers in the machine's byte order.
    struct KeyHash {
        std::size_t operator()(const Key &key) const;
    };
    SQLRowSource *makeClone(const Key &key);

    SQLRowSource *templateTree;
    List<SQLParameter *> parameters;
    SQLLanguageParameter *language;
    // The table owns every clone from its making.
    std::unordered_map<Key, std::unique_ptr<SQLRowSource>, KeyHash> clones;
    SQLRowSource *current = nullptr;
    Key currentKey;
    bool nullKey = false;
    std::unique_ptr<SQLValueStore[]> rowStores;
    int numCols = 0;
    std::unique_ptr<SQLRSPrepareContext> context;
    unsigned session = 0;
};
