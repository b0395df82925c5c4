// A native SQL statement under construction: the work of an execution subtree as one
// statement of an in-process driver library's database. Table form: a FROM list and the
// select list; query form: a query (after wrapping, a derived table one level deeper).
// Every operation that refuses leaves a specification its caller deletes.
#pragma once

#include "sql/RowSource/Native/SQLColumnRef2NatValueExprMap.h"
#include "sql/RowSource/Native/SQLRSNatQuery.h"
#include "sql/Templates/Instances/SQLListInstances.h"
#include "sql/VTNode/SQLSortSpec.h"

class SQLDatabaseInstance;
class SQLRSSCSearchCond;
class SQLRSSimplifyInfo;

class SQLRSNatCursorSpec {
public:
    // Table form without tables or columns, which the driver library fills for its fetch.
    SQLRSNatCursorSpec();
    // The table form of a schema's table; needs the driver dictionary this program lacks.
    SQLRSNatCursorSpec(const char *tableName, SQLSchemaPtr schema);
    // Table form sharing the tables and select entries; no query, no ORDER BY.
    SQLRSNatCursorSpec(const SQLRSNatCursorSpec &other);
    SQLRSNatCursorSpec &operator=(const SQLRSNatCursorSpec &) = delete;
    ~SQLRSNatCursorSpec();

    void CreateQuerySpec();
    // pushed and remaining are built from the conjuncts of condition (null when none); an
    // AND given is consumed.
    void PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **pushed, SQLRSSCSearchCond **remaining,
                    SQLColumnRef2NatValueExprMap *map, SQLDatabaseInstance *instance);
    Bool PushProject(SQLRSSCValueExprRefPtrList *expressions, Bool *distinct, SQLColumnRef2NatValueExprMap *map,
                     SQLDatabaseInstance *instance);
    Bool RestrictProject(Bool *keep);
    Bool PushGroup(List<SQLRSGroupCol> *columns, List<SQLRSGroupSpec> *specs, SQLColumnRef2NatValueExprMap *map);
    Bool PushSort(SQLSortSpecList *keys, SQLColumnRef2NatValueExprMap *map);
    void SimplifyTree(SQLRSSimplifyInfo *info);

    // this is the left side and becomes the join; other is emptied or shares its nodes.
    Bool CreateJoin(SQLJoinType type, SQLRSNatCursorSpec *other, SQLRSSCSearchCond *condition,
                    SQLColumnRef2NatValueExprMap *map);
    void CreateCrossJoin();
    Bool CreateConstLeftOuterJoin(SQLRSSCSearchCond *condition, SQLColumnRef2NatValueExprMap *map);
    Bool CreateUnion(Bool all, SQLRSNatCursorSpec *other);

    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt);

    RefPtr<SQLRSNatQuery> query;
    List<SQLSortSpec> *orderBy = nullptr;
    SQLRSNatSelectList select;
    DynamicArray<SQLColumnDescriptor> columns{10};
    SQLRSNatTableList *tables;

private:
    // Wraps the query into a derived table whose columns the count entries of list from
    // position first on address (names c000, ... counted from 0); returns that table.
    RefPtr<SQLRSNatTable> wrapQuery(SQLRSNatSelectList &list, int first, int count, int descriptorBase);
    // The one table a join takes from this specification (see CreateJoin).
    RefPtr<SQLRSNatTable> joinSide(SQLRSNatSelectList &list, int first, int count, int descriptorBase);
    // Drops the query (or the FROM list) and holds table alone, in table form.
    void becomeTable(RefPtr<SQLRSNatTable> table);
};

// c000 to c999: the generated column names; more positions are refused with
// SQLExUnsupported before anything changes.
constexpr int kNatMaxGeneratedNames = 1000;
void SQLRSNatCheckGeneratedNames(int count);
// Refuses with SQLExUnsupported when the map has no room for one more level.
void SQLRSNatCheckMapRoom(const SQLColumnRef2NatValueExprMap *map);
