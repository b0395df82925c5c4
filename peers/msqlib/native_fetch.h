// msqlib's fetch for native statements: the table form of its table (its SQLite columns,
// one per array element) takes the optimiser's pushes through the engine's builder, and
// each execution prints the statement with the library's printer and runs it in the
// driver session with its parameters bound in print order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "msqlib_fetch.h"
#include "sql/RowSource/Native/SQLRSNatCursorSpec.h"
#include "sql/RowSource/Native/SQLRSNatDbsColumn.h"

namespace msqlib {

class SQLRSNatFetch : public MsqlibFetch {
public:
    // A table a statement reads: its FROM name stands for its rows as the session sees them.
    struct Source {
        std::string name;  // the printed table name: the committed rows' table
        std::string table;
        int company;
        uint16_t physical;
        bool languageTable;  // the name is the table's language view
    };

    // The native fetch of a table whose columns all have a native form; null otherwise.
    static SQLRSNatFetch *Create(msqlite::Driver &driver, const char *table, int company, const SQLIndexHints *hints);
    ~SQLRSNatFetch() override;

    SQLRowSource *PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **rest) override;
    SQLRowSource *SimplifyTree(SQLRSSimplifyInfo *info) override;
    Bool PushSort(SQLSortSpecList *specs, SQLTruthValue *nullsAfterData) override;
    SQLRowSource *PushGroup(List<SQLRSGroupCol> *columns, List<SQLRSGroupSpec> *specs, Bool *pushed) override;
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) override;
    SQLRowSource *CombineJoin(SQLDatabaseInstance **instance, int *tables, List<const SQLRSSCSearchCond *> *conditions,
                              Bool *combinable) override;
    using MsqlibFetch::CreateJoin;
    SQLRowSource *CreateJoin(SQLJoinType type, SQLRSFetch **other, SQLRSSCSearchCond *condition,
                             Bool *created) override;
    SQLRSFetch *CreateConstLeftOuterJoin(SQLRSSCSearchCond *condition) override;
    SQLRowSource *CreateUnion(SQLRowSource *other, Bool all) override;
    SQLRowSource *CreateUnion(SQLRSFetch *other, Bool all) override;
    SQLRSNatCursorSpec *createNatSubquery(SQLColumnRef2NatValueExprMap *map) override;
    Bool IsVariable(int level) override;
    Bool IsConstant(int level) override;
    void GetParameters(pconstSQLParameterList *list) override;

    // The statement of the next execution as the driver session reads it, printed into ctxt.
    std::string Text(SQLRSNatPrintCtxt &ctxt);

protected:
    SQLRSNatFetch(msqlite::Driver &driver, const char *table, int company, const SQLIndexHints *hints);
    SQLRSNatFetch(const SQLRSNatFetch &source) = default;
    void PrepareInAgent(std::vector<std::vector<uint8_t>> &packets) override;
    void BeforeExec() override;
    SQLRowSource *DoClone(const List<SQLParameter *> *parameters) const override;
    void DoPrepare(SQLRSPrepareContext *context) override;

private:
    // The table form over the table's SQLite columns and language view; null when a column
    // has no native form.
    std::shared_ptr<SQLRSNatCursorSpec> TableForm();
    // Pushes are taken while the settings allow them and the statement is this fetch's own.
    bool Pushing() const;
    // After a push: the fetch's columns are its statement's.
    void TakeColumns();
    // The parameter markers in print order, from a fresh print.
    std::vector<SQLRSNatParameterRef *> Markers();
    // Whether condition reads only this driver's tables and translates over the select list
    // (a join or outer join would lose its statement on a refusal).
    bool Translates(SQLRSSCSearchCond *condition, SQLRSNatSelectList &select);

    std::shared_ptr<SQLRSNatCursorSpec> cursor;
    bool pristine = true;                            // nothing pushed: createNatSubquery hands out its table form
    std::vector<const SQLValueStore *> outerStores;  // per marker: the enclosing row's value, or null
};

}  // namespace msqlib
