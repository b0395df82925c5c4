// Entries of a native FROM list: a named table with the joins of its used languages, a
// joined table and a derived table.
#pragma once

#include <cstdint>

#include "sql/RowSource/Native/SQLRSNatAlias.h"
#include "sql/RowSource/Native/SQLRSNatSearchCond.h"
#include "sql/Schema/SQLSchemaPtr.h"

struct _dbs_table;
class SQLRSSimplifyInfo;

class SQLRSNatTable {
public:
    SQLRSNatTable() = default;
    SQLRSNatTable(const SQLRSNatTable &) = delete;
    SQLRSNatTable &operator=(const SQLRSNatTable &) = delete;
    virtual ~SQLRSNatTable() = default;
    virtual void SimplifyTree(SQLRSSimplifyInfo *info) = 0;
    virtual void print(Printer &, SQLRSNatPrintCtxt &) {}
    // True when the text is itself a join, which must be parenthesised as a right operand.
    virtual Bool PrintsAsJoin() const { return false; }
};

using SQLRSNatTableList = List<RefPtr<SQLRSNatTable>>;

class SQLRSNatTableName : public SQLRSNatTable {
public:
    // mlDescription null: the table has no multi-language columns. Every data language
    // counts as used until SimplifyTree.
    SQLRSNatTableName(const char *name, SQLSchemaPtr schema, const _dbs_table *mlDescription);
    ~SQLRSNatTableName() override;
    void SimplifyTree(SQLRSSimplifyInfo *info) override;
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override;
    Bool PrintsAsJoin() const override;
    // The first data language from index on that is joined, or -1.
    int NextJoinedLanguage(int index) const;

    char *name;
    SQLSchemaPtr schema;
    const _dbs_table *mlDescription;
    uint64_t usedLangs;
    SQLRSNatTableNameAlias alias;
};

class SQLRSNatJoinedTable : public SQLRSNatTable {
public:
    SQLRSNatJoinedTable(SQLJoinType type, RefPtr<SQLRSNatTable> left, RefPtr<SQLRSNatTable> right,
                        RefPtr<SQLRSNatSearchCond> condition)
        : type(type), left(std::move(left)), right(std::move(right)), condition(std::move(condition)) {}
    void SimplifyTree(SQLRSSimplifyInfo *info) override;
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override;
    Bool PrintsAsJoin() const override { return true; }

    SQLJoinType type;
    RefPtr<SQLRSNatTable> left;
    RefPtr<SQLRSNatTable> right;
    RefPtr<SQLRSNatSearchCond> condition;
};

class SQLRSNatDerivedTable : public SQLRSNatTable {
public:
    SQLRSNatDerivedTable();
    ~SQLRSNatDerivedTable() override;
    void SimplifyTree(SQLRSSimplifyInfo *info) override;
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override;

    RefPtr<SQLRSNatQuery> query;
    SQLRSNatDerivedTableAlias alias;
};

// The bit set of all data languages.
uint64_t SQLRSNatAllLanguages();
