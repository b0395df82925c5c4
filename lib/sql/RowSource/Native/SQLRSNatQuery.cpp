// Query specifications and unions: the operations the builder fills them with, and their text.
#include "sql/RowSource/Native/SQLRSNatQuery.h"

#include <string>
#include <vector>

#include "sql/RowSource/Native/SQLRSNatColumnRefs.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"

// Builds up a SELECT piece by piece and writes it, or a union of queries, as SQL text. Select
// items are addressed by their position in the list, which group columns, set function arguments
// and keep flags all use. The order of pushes matters: a filter pushed before grouping lands in
// WHERE, one pushed after it in HAVING. Printing walks the finished parts in clause order. Walks
// use the list's own cursor, so two walks of one list must not be nested.
SQLRSNatQuerySpec::SQLRSNatQuerySpec() : select(new SQLRSNatSelectList), from(new SQLRSNatTableList) {}

// The table and group lists are owned through plain pointers and freed here; the other parts are
// reference counted.
SQLRSNatQuerySpec::~SQLRSNatQuerySpec() {
    delete from;
    delete groupBy;
}

// Marks the grouped positions first, then tests just those items, so an ungrouped constant does no
// harm. With columns 0 and 2 grouped over t.a, 5, t.b the answer is true. Positions outside the
// list are ignored, and no group columns at all gives true.
Bool SQLRSNatQuerySpec::SelectedColumnsAreLocalColumnRefs(List<SQLRSGroupCol> *columns) const {
    std::vector<Bool> marked(select->NrElements(), false);
    for (Bool more = columns->First(); more; more = columns->Next()) {
        const int position = columns->GetCurrent().column;
        if (position >= 0 && position < static_cast<int>(marked.size())) marked[position] = true;
    }
    int i = 0;
    for (Bool more = select->First(); more; more = select->Next(), ++i) {
        if (!marked[i]) continue;
        const SQLRSNatValueExpr *e = select->GetCurrent()->expression.Get();
        if (!e->IsColumnRef() || e->IsOuterColumnRef()) return false;
    }
    return true;
}

// Finds the select items that set function arguments read, then looks for a subquery in one of
// them. A subquery in an item that no set function reads doesn't count.
Bool SQLRSNatQuerySpec::AggregatesOnSubqueries(List<SQLRSGroupSpec> *specs) const {
    std::vector<Bool> flagged(select->NrElements(), false);
    for (Bool more = specs->First(); more; more = specs->Next()) {
        SQLRSGroupSpec &spec = specs->GetCurrent();
        if (spec.kind != SQLRSGroupSpec::SetFunction || !spec.expression.Get()) continue;
        pSQLRSSCColumnRefList refs;
        // The ids of current-level columns are positions in this select list, so they can index
        // the flags directly.
        spec.expression->GetColumnRefs(0, CURRENT_LEVEL, &refs);
        for (Bool ref = refs.First(); ref; ref = refs.Next()) {
            const int column = refs.GetCurrent()->GetColumnId();
            if (column >= 0 && column < static_cast<int>(flagged.size())) flagged[column] = true;
        }
    }
    int i = 0;
    for (Bool more = select->First(); more; more = select->Next(), ++i)
        if (flagged[i] && select->GetCurrent()->expression->ContainsSubquery()) return true;
    return false;
}

Bool SQLRSNatQuerySpec::PushSelect(RefPtr<SQLRSNatSelectList> list) {
    select = std::move(list);
    return true;
}

// Flags go by the original positions, as i advances past deleted items too: 1, 0, 1 over a, b, c
// leaves a, c. The array needs one flag per item present on entry.
void SQLRSNatQuerySpec::RestrictSelect(Bool *keep) {
    int i = 0;
    for (Bool more = select->First(); more; more = select->Next(), ++i)
        if (!keep[i]) select->DeleteCurrent();
}

// Stops at the shorter of the two; items beyond the names keep the name they had.
void SQLRSNatQuerySpec::SetSelectAliases(const DynamicArray<RefPtr<char>> *names) {
    int i = 0;
    for (Bool more = select->First(); more && i < names->NrElements(); more = select->Next(), ++i)
        select->GetCurrent()->name = (*names)[i];
}

void SQLRSNatQuerySpec::PushFilter(RefPtr<SQLRSNatSearchCond> condition) {
    // Even an empty group list counts as grouped, so a filter on a single-group query goes to
    // HAVING.
    RefPtr<SQLRSNatSearchCond> &target = groupBy ? having : where;
    if (!target.Get()) {
        target = std::move(condition);
        return;
    }
    // Each further filter nests the earlier ones as its left operand. The text stays flat, "c1 AND
    // c2 AND c3", and an OR among them brings its own parentheses.
    auto *operands = new SQLRSNatSearchCondList;
    operands->Append(target);
    operands->Append(condition);
    target = RefPtr<SQLRSNatSearchCond>(new SQLRSNatAnd(operands));
}

// Replaces both select and grouping, and frees the previous group list. Conditions already in
// WHERE stay there and so apply before grouping.
Bool SQLRSNatQuerySpec::PushGroup(SQLRSNatValueExprList *groups, RefPtr<SQLRSNatSelectList> list) {
    select = std::move(list);
    delete groupBy;
    groupBy = groups;
    return true;
}

namespace {

// Native columns count from 1, and each gets its own suffix: an item named x with two columns gets
// the aliases x_1 and x_2.
void printArrayItem(Printer &printer, SQLRSNatPrintCtxt &ctxt, SQLRSNatArrayColRef *array, const char *name) {
    for (int i = 1; i <= array->NumNativeCols(); ++i) {
        if (i > 1) printer.Append(",");
        array->alias->print(printer, ctxt);
        printer.Append(".");
        printer.Append(array->GetColName(i).Get());
        if (name) {
            printer.Append(" AS ");
            printer.Append((std::string(name) + "_" + std::to_string(i)).c_str());
        }
    }
}

}  // namespace

void SQLRSNatPrintSelectItems(Printer &printer, SQLRSNatPrintCtxt &ctxt, SQLRSNatSelectList &list) {
    Bool first = true;
    for (Bool more = list.First(); more; more = list.Next()) {
        if (!first) printer.Append(",");
        first = false;
        SQLRSNatValueExprAlias *item = list.GetCurrent().Get();
        SQLRSNatValueExpr *e = item->expression.Get();
        // One alias can't name several native columns, so the item's own print serves just the
        // single-column case; the others expand by kind.
        if (item->NumNativeCols() == 1)
            item->print(printer, ctxt);
        else if (e->IsArrayColumnRef())
            printArrayItem(printer, ctxt, static_cast<SQLRSNatArrayColRef *>(e), item->name.Get());
        else if (e->IsMLFColumnRef())
            static_cast<SQLRSNatMLFColRef *>(e)->printWithOptionalAliases(printer, ctxt, item->name);
        else
            e->print(printer, ctxt);
    }
}

void SQLRSNatQuerySpec::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) {
    printer.Append("SELECT ");
    if (distinct) printer.Append("DISTINCT ");
    SQLRSNatPrintSelectItems(printer, ctxt, *select);
    printer.Append(" FROM ");
    SQLRSNatPrintSeparated(printer, ctxt, *from, ",");
    if (where.Get()) {
        printer.Append(" WHERE ");
        where->print(printer, ctxt);
    }
    // A single-group query has an empty list and prints no GROUP BY; its aggregates or HAVING make
    // it one group.
    if (groupBy && groupBy->NrElements() > 0) {
        printer.Append(" GROUP BY ");
        SQLRSNatPrintSeparated(printer, ctxt, *groupBy, ",");
    }
    if (having.Get()) {
        printer.Append(" HAVING ");
        having->print(printer, ctxt);
    }
}

// Writes no parentheses, so a union as left arm keeps its meaning but one as right arm would
// regroup. CreateUnion therefore wraps a right-hand union beforehand.
void SQLRSNatQueryExpr::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) {
    left->print(printer, ctxt);
    if (unionKind == 0) printer.Append(" UNION ");
    if (unionKind == 1) printer.Append(" UNION ALL ");
    right->print(printer, ctxt);
}
