// The levels of the name scopes: the tables of a FROM clause, the output columns of a node,
// a derived table under its alias, and the two inputs of a join side by side.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql/VTNode/SQLVTScopeInfo.h"
#include "sql/VTSC/SQLVTSCSetFuncSpec.h"

// Gives name lookup one interface over four kinds of sources, so that nested joins and derived
// tables can be searched as a tree. Positions count from 0 within the level asked, and a level
// that wraps others converts them on the way up. Levels own the levels below them, but only point
// to tables, descriptors and most names, which must live as long as the level and its answers.
// Fill the inner levels completely before wrapping them in a pair, because a pair reads their
// sizes once. Lookups are not const where they may rewrite a scratch vector behind an earlier
// answer.
class SQLVTScopeLevel {
public:
    // Wrapping levels delete their inputs through this base type, which needs the virtual
    // destructor.
    virtual ~SQLVTScopeLevel() = default;
    // A column inside an aggregate's argument; errors are SQLExceptions (the scope adds the line).
    virtual Bool GetGroupedTableColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) = 0;
    // Raises 42I21: only a grouped level answers aggregates.
    virtual void GetAggregateInfo(RefPtr<SQLVTSCValueExpr> argument, SQLSetFuncSpec function, SQLVTColumnInfo *info);
    // For an unknown position a table level gives null, while an output column level does not
    // check the range.
    virtual const SQLColumnDescriptor *GetColumnDescriptor(int column) const = 0;
    // Returns false if the name is unknown and throws 42I02 if it is ambiguous. qualifier may be
    // null; info is reliable only after true.
    virtual Bool GetColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) = 0;
    virtual void GetColumnInfoByPos(int column, SQLVTColumnInfo *info) const = 0;
    // Meant for output columns: a table level aborts, and a derived table or pair passes the call
    // down.
    virtual void GetColumnNullSpec(int column, SQLVTNullSpec *nulls, RefPtr<SQLVTClearUnrefKey> *key) = 0;
    virtual int GetNumCols() const = 0;
    virtual int GetNumTables() const = 0;
    // As GetColumnInfo(), but real columns are not considered. A true answer has kind 1 and its
    // positions in pseudoCols.
    virtual Bool GetPseudoColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) = 0;
    virtual Bool GetTableInfo(const char *name, SQLVTTableInfo *info) = 0;
    virtual void GetTableInfoByPos(int table, SQLVTTableInfo *info) = 0;
};

// "[qualifier.]name" for messages.
std::string SQLVTQualifiedName(const char *qualifier, const char *name);

// Copied freely by the vector that holds it: the table is only pointed to, and the key is shared
// by reference.
struct SQLVTExposedTable {
    SQLVTTable *table;
    // Position of the table's column 0 within the level; a level column minus offset is the
    // table's own column id.
    int offset;
    SQLVTNullSpec nullSpec;
    RefPtr<SQLVTClearUnrefKey> key;
    const char *GetCorrelationName() const;
};

// Searches tables laid out side by side by their offsets. The caller chooses these offsets, and
// ranges should not overlap, since a position goes to the first table that covers it.
class SQLVTTableScopeLevel : public SQLVTScopeLevel {
public:
    // With false, both column lookups act as if the tables had no pseudo columns.
    explicit SQLVTTableScopeLevel(Bool allowPseudoColumns) : allowPseudo(allowPseudoColumns) {}
    void AddExposedTable(SQLVTTable *table, int offset, SQLVTNullSpec nulls, RefPtr<SQLVTClearUnrefKey> key);

    Bool GetGroupedTableColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) override;
    const SQLColumnDescriptor *GetColumnDescriptor(int column) const override;
    Bool GetColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) override;
    void GetColumnInfoByPos(int column, SQLVTColumnInfo *info) const override;
    void GetColumnNullSpec(int column, SQLVTNullSpec *nulls, RefPtr<SQLVTClearUnrefKey> *key) override;
    int GetNumCols() const override { return numCols; }
    int GetNumTables() const override { return static_cast<int>(tables.size()); }
    Bool GetPseudoColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) override;
    Bool GetTableInfo(const char *name, SQLVTTableInfo *info) override;
    void GetTableInfoByPos(int table, SQLVTTableInfo *info) override;

private:
    void fillColumn(const SQLVTExposedTable &exposed, int id, SQLVTColumnInfo *info) const;
    // Not const, because a hit replaces the contents of scratch.
    Bool pseudoColumnOf(const SQLVTExposedTable &exposed, const char *name, SQLVTColumnInfo *info);
    const SQLVTExposedTable *tableAt(int column) const;
    std::vector<SQLVTExposedTable> tables;
    // One past the highest column position in use, kept up to date by AddExposedTable().
    int numCols = 0;
    Bool allowPseudo;
    // Holds the positions of the last pseudo column found; answers point into it, so the next hit
    // makes them stale.
    std::vector<int> scratch;
};

// One output column as seen from outside the node, with the base table and column it came from;
// two columns with equal origin are not ambiguous.
struct SQLVTExposedColumn {
    SQLVTExposedColumn(const char *correlationName, const SQLColumnDescriptor *descriptor, int column,
                       const SQLVTTable *baseTable, const char *baseColumnName, SQLVTNullSpec nulls,
                       RefPtr<SQLVTClearUnrefKey> key, SQLVTTable *generator);
    SQLVTExposedColumn(const SQLVTExposedColumn &other);
    // Assignment is ruled out, so exposed columns can be copied into a vector but not overwritten
    // in place.
    SQLVTExposedColumn &operator=(const SQLVTExposedColumn &) = delete;
    void AddCompnrSetGenerator(SQLVTTable *table) { generators.Append(table); }
    void AddCompnrSetGenerators(const List<SQLVTTable *> *tables) { SQLVTCopyTableList(tables, &generators); }

    // The names are held as bare pointers and are not freed here, so their texts must outlive the
    // column.
    const char *correlationName;
    const SQLColumnDescriptor *descriptor;
    int column;
    // Grows through the constructor and both Add methods; duplicates are not filtered out.
    List<SQLVTTable *> generators;
    const SQLVTTable *baseTable;
    const char *baseColumnName;
    SQLVTNullSpec nullSpec;
    RefPtr<SQLVTClearUnrefKey> key;
};

// Searches a list of output columns, where a column's index is its position. Tables are not
// visible through it, but pseudo columns of the inner level are, as far as their parts are
// exposed.
class SQLVTColumnScopeLevel : public SQLVTScopeLevel {
public:
    // inner (may be null) supplies pseudo columns; innerToOuter maps its column numbers to
    // this level's positions (-1 where a column is not exposed). Takes both.
    SQLVTColumnScopeLevel(SQLVTScopeLevel *inner, std::vector<int> innerToOuter)
        : inner(inner), innerToOuter(std::move(innerToOuter)) {}
    // The order of the calls fixes the positions, so it must agree with the numbers in
    // innerToOuter.
    void AddExposedColumn(const SQLVTExposedColumn &column) { columns.push_back(column); }

    // Neither answers nor throws, so a pair with such an input gets an error only from its other
    // side.
    Bool GetGroupedTableColumnInfo(const char *, const char *, SQLVTColumnInfo *) override { return false; }
    const SQLColumnDescriptor *GetColumnDescriptor(int column) const override;
    Bool GetColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) override;
    void GetColumnInfoByPos(int column, SQLVTColumnInfo *info) const override;
    void GetColumnNullSpec(int column, SQLVTNullSpec *nulls, RefPtr<SQLVTClearUnrefKey> *key) override;
    int GetNumCols() const override { return static_cast<int>(columns.size()); }
    int GetNumTables() const override { return 0; }
    Bool GetPseudoColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) override;
    Bool GetTableInfo(const char *name, SQLVTTableInfo *info) override;
    void GetTableInfoByPos(int table, SQLVTTableInfo *info) override;

private:
    void fill(const SQLVTExposedColumn &column, int position, SQLVTColumnInfo *info) const;
    std::vector<SQLVTExposedColumn> columns;
    // When null, pseudo column lookups find nothing.
    std::unique_ptr<SQLVTScopeLevel> inner;
    std::vector<int> innerToOuter;
    std::vector<int> scratch;
};

// Hides the inner level behind one alias: positions pass through unchanged, while names are
// accepted only bare or with the alias.
class SQLVTDerivedTableScopeLevel : public SQLVTScopeLevel {
public:
    // Takes inner.
    SQLVTDerivedTableScopeLevel(SQLVTScopeLevel *inner, const char *correlationName)
        : inner(inner), correlationName(correlationName) {}
    Bool GetGroupedTableColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) override;
    const SQLColumnDescriptor *GetColumnDescriptor(int column) const override {
        return inner->GetColumnDescriptor(column);
    }
    Bool GetColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) override;
    void GetColumnInfoByPos(int column, SQLVTColumnInfo *info) const override;
    void GetColumnNullSpec(int column, SQLVTNullSpec *nulls, RefPtr<SQLVTClearUnrefKey> *key) override {
        inner->GetColumnNullSpec(column, nulls, key);
    }
    int GetNumCols() const override { return inner->GetNumCols(); }
    int GetNumTables() const override { return 1; }
    // Pseudo columns do not pass through a derived table; GetColumnInfo() rejects them too.
    Bool GetPseudoColumnInfo(const char *, const char *, SQLVTColumnInfo *) override { return false; }
    Bool GetTableInfo(const char *name, SQLVTTableInfo *info) override;
    void GetTableInfoByPos(int table, SQLVTTableInfo *info) override;

private:
    std::unique_ptr<SQLVTScopeLevel> inner;
    // A copy of the alias; answers point into it, so it must not change while they are in use.
    std::string correlationName;
};

// Forms a tree when pairs are nested: for ((A, B), C) with 2, 3 and 4 columns, C's column 0 is 5
// in the outer pair.
class SQLVTPairScopeLevel : public SQLVTScopeLevel {
public:
    // Takes both; right columns are numbered after the left ones.
    SQLVTPairScopeLevel(SQLVTScopeLevel *left, SQLVTScopeLevel *right);
    Bool GetGroupedTableColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) override;
    const SQLColumnDescriptor *GetColumnDescriptor(int column) const override;
    Bool GetColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) override;
    void GetColumnInfoByPos(int column, SQLVTColumnInfo *info) const override;
    void GetColumnNullSpec(int column, SQLVTNullSpec *nulls, RefPtr<SQLVTClearUnrefKey> *key) override;
    int GetNumCols() const override { return leftCols + rightCols; }
    int GetNumTables() const override { return leftTables + rightTables; }
    Bool GetPseudoColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) override;
    Bool GetTableInfo(const char *name, SQLVTTableInfo *info) override;
    void GetTableInfoByPos(int table, SQLVTTableInfo *info) override;

private:
    void shift(SQLVTColumnInfo *info);
    std::unique_ptr<SQLVTScopeLevel> left;
    std::unique_ptr<SQLVTScopeLevel> right;
    // Read once in the constructor; columns or tables added to an input later would not be
    // counted, and right-hand positions would be wrong.
    int leftCols, rightCols, leftTables, rightTables;
    // Moved copy of the right input's pseudo column positions; left-hand answers keep pointing
    // into the left input.
    std::vector<int> scratch;
};
