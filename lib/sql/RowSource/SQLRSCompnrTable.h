// The template read of a table whose company number is a statement parameter. It stands
// below a cloner and is never executed: cloned with its parameter, it becomes the table's
// fetch for the parameter's current company under the user's role restriction.
#pragma once

#include "sql/Common/SQLIndexHints.h"
#include "sql/RowSource/SQLRowSource.h"
#include "sql/Schema/SQLSchemaPtr.h"

class SQLLanguageParameter;

class SQLRSCompnrTable : public SQLRowSource {
public:
    // Nothing is owned but the schema reference; 513 when the table has no schema.
    SQLRSCompnrTable(SQLLanguageParameter *language, const char *tableName, SQLParameter *compnr,
                     const SQLIndexHints *indexHints);
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    SQLRSNatCursorSpec *createNatSubquery(SQLColumnRef2NatValueExprMap *map) override;
    _qps_query *createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params, MalId id) override;

    void GetColumnRefs(int, SQLRSSCColumnRefType, pSQLRSSCColumnRefList *) override {}
    Bool RejectsAllOnNullifiedCols(int, IntervalList *) override;
    void CRefs2ParameterRefs(int, intList *, pSQLParameterList *) override {}
    SQLRowSource *SimplifyTree(SQLRSSimplifyInfo *info) override;
    SQLRowSource *OptimizeTree(SQLHints *, List<const SQLRSSCSearchCond *> *) override { return this; }
    void OptimizeNode() override {}
    void PushHints(SQLHints *) override;
    SQLRowSource *PushFilter(SQLRSSCSearchCond *, SQLRSSCSearchCond **) override;
    SQLRowSource *PullFilter(SQLRSSCSearchCond **) override;
    SQLRowSource *PullNullify(intList **, SQLRSSCSearchCond **) override;
    Bool PushSort(SQLSortSpecList *, SQLTruthValue *) override;
    SQLRowSource *PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *) override;
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *, Bool *) override;
    Bool RowSetIsPrepared() override { return false; }
    SQLRowSource *CombineJoin(SQLDatabaseInstance **, int *, List<const SQLRSSCSearchCond *> *, Bool *) override;

protected:
    SQLRowSource *DoClone(const List<SQLParameter *> *parameters) const override;
    void DoPrepare(SQLRSPrepareContext *) override;
    int DoGetNumCols() override;
    const SQLColumnDescriptor *DoGetColumnDescriptor(int column) override;
    const SQLValueStore *DoGetValueStoreAddr(int) override;
    void DoSetMaxRows(int) override;
    void DoExec() override;
    int DoFetch() override;
    int DoSkipRows(int) override;
    void DoBreak() override;
    void DoLog() override;
    void DoAcceptVisit(SQLVisitor &visitor) override;

private:
    SQLLanguageParameter *language;
    const char *tableName;
    SQLSchemaPtr schema;
    SQLParameter *compnr;
    const SQLIndexHints *indexHints;
};
