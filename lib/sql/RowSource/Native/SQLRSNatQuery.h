// Native queries: one SELECT (query specification) and the union of two queries.
#pragma once

#include "sql/RowSource/Native/SQLRSNatTable.h"
#include "sql/RowSource/SQLRSGroupSpec.h"

// Represents a native query as either a single SELECT or a union of two queries, behind one
// interface. The builder asks what a query is and pushes select lists, filters and groups into it,
// and print turns the result into text. The base answers for a query that can't take such a
// change: tests and pushes return false, and PushFilter does nothing. A union inherits these for
// filters and groups, so such a push must go to a SELECT. Restricting and naming columns do work
// on a union, which passes them to both arms.
class SQLRSNatQuery {
public:
    SQLRSNatQuery() = default;
    SQLRSNatQuery(const SQLRSNatQuery &) = delete;
    SQLRSNatQuery &operator=(const SQLRSNatQuery &) = delete;
    virtual ~SQLRSNatQuery() = default;
    virtual Bool IsQueryExpr() const { return false; }
    virtual Bool IsQuerySpec() const { return false; }
    virtual Bool IsDistinctQuery() const = 0;
    virtual Bool IsGroupedQuery() const { return false; }
    virtual Bool IsSingleGroupQuery() const { return false; }
    virtual Bool SelectedColumnsAreLocalColumnRefs(List<SQLRSGroupCol> *) const { return false; }
    virtual Bool AggregatesOnSubqueries(List<SQLRSGroupSpec> *) const { return false; }
    virtual Bool PushSelect(RefPtr<SQLRSNatSelectList>) { return false; }
    virtual void RestrictSelect(Bool *) {}
    virtual void SetSelectAliases(const DynamicArray<RefPtr<char>> *names) = 0;
    virtual void PushFilter(RefPtr<SQLRSNatSearchCond>) {}
    virtual Bool PushGroup(SQLRSNatValueExprList *, RefPtr<SQLRSNatSelectList>) { return false; }
    virtual void print(Printer &, SQLRSNatPrintCtxt &) {}
};

// One SELECT, held as its separate clauses until it is printed.
class SQLRSNatQuerySpec : public SQLRSNatQuery {
public:
    SQLRSNatQuerySpec();
    ~SQLRSNatQuerySpec() override;
    Bool IsQuerySpec() const override { return true; }
    Bool IsDistinctQuery() const override { return distinct; }
    Bool IsGroupedQuery() const override { return groupBy != nullptr; }
    // An empty group list differs from none: it aggregates all rows into one group.
    Bool IsSingleGroupQuery() const override { return groupBy && groupBy->NrElements() == 0; }
    Bool SelectedColumnsAreLocalColumnRefs(List<SQLRSGroupCol> *columns) const override;
    Bool AggregatesOnSubqueries(List<SQLRSGroupSpec> *specs) const override;
    Bool PushSelect(RefPtr<SQLRSNatSelectList> list) override;
    void RestrictSelect(Bool *keep) override;
    void SetSelectAliases(const DynamicArray<RefPtr<char>> *names) override;
    void PushFilter(RefPtr<SQLRSNatSearchCond> condition) override;
    // Takes groups.
    Bool PushGroup(SQLRSNatValueExprList *groups, RefPtr<SQLRSNatSelectList> list) override;
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override;

    Bool distinct = false;
    // Replaced as a whole by PushSelect and PushGroup; the positions of its items are the query's
    // column numbers.
    RefPtr<SQLRSNatSelectList> select;
    // Owned: created by the constructor and deleted by the destructor.
    SQLRSNatTableList *from;
    RefPtr<SQLRSNatSearchCond> where;
    SQLRSNatValueExprList *groupBy = nullptr;  // none: not grouped; empty: one group
    // Filled by PushFilter once groupBy is set; earlier filters remain in where.
    RefPtr<SQLRSNatSearchCond> having;
};

// 0 UNION, 1 UNION ALL.
class SQLRSNatQueryExpr : public SQLRSNatQuery {
public:
    SQLRSNatQueryExpr(int unionKind, RefPtr<SQLRSNatQuery> left, RefPtr<SQLRSNatQuery> right)
        : unionKind(unionKind), left(std::move(left)), right(std::move(right)) {}
    Bool IsQueryExpr() const override { return true; }
    Bool IsDistinctQuery() const override { return left->IsDistinctQuery() || right->IsDistinctQuery(); }
    // Drops the same positions from both arms, since a union needs equal column counts. The flags
    // are read once per arm and must stay valid for both.
    void RestrictSelect(Bool *keep) override {
        left->RestrictSelect(keep);
        right->RestrictSelect(keep);
    }
    void SetSelectAliases(const DynamicArray<RefPtr<char>> *names) override {
        left->SetSelectAliases(names);
        right->SetSelectAliases(names);
    }
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override;

    int unionKind;
    // This arm may be a union itself, as text without parentheses groups to the left.
    RefPtr<SQLRSNatQuery> left;
    RefPtr<SQLRSNatQuery> right;
};

// The select items of a query specification, each expanded to its native columns.
void SQLRSNatPrintSelectItems(Printer &printer, SQLRSNatPrintCtxt &ctxt, SQLRSNatSelectList &list);
