// Collecting company-number restrictions and handing them to the tables.
#include "sql/VTNode/SQLVTCompnrRestrictions.h"

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTScopeInfo.h"
#include "sql/VTNode/SQLVTTable.h"

// Keeps at most one set expression per column number and finally passes each one to the tables
// that generate the column. A failed lookup becomes a null RefPtr, which adding uses to choose
// between a plain insert and an intersection. Merging sends each entry through the same add step,
// so both maps then share the expression objects.
RefPtr<SQLVTCompnrSetExpr> SQLVTFindCompnrRestriction(SQLVTCompnrRestrictionMap *map, int column) {
    try {
        return map->Lookup(column);
    } catch (const SkipListExNotExists &) {
        return RefPtr<SQLVTCompnrSetExpr>();
    }
}

void SQLVTAddCompnrRestriction(SQLVTCompnrRestrictionMap *map, int column, RefPtr<SQLVTCompnrSetExpr> expr,
                               Bool newFirst) {
    RefPtr<SQLVTCompnrSetExpr> existing = SQLVTFindCompnrRestriction(map, column);
    if (RefPtrIsNull(existing)) {
        map->Insert(column, expr);
        return;
    }
    // With A stored and B new, the result is (B AND A) when newFirst is set, else (A AND B). The
    // order shows in the trace and decides whose parameter survives evaluation, since the left one
    // is preferred.
    RefPtr<SQLVTCompnrSetExpr> both(newFirst ? new SQLVTCompnrSetIntersection(expr, existing)
                                             : new SQLVTCompnrSetIntersection(existing, expr));
    // The intersection holds references to both operands, so overwriting the entry does not free
    // the old expression.
    map->Lookup(column) = both;
}

void SQLVTMergeCompnrRestrictions(SQLVTCompnrRestrictionMap *from, SQLVTCompnrRestrictionMap *into) {
    SQLVTCompnrRestrictionMap::Stepper entry(*from);
    for (Bool more = entry.First(); more; more = entry.Next())
        SQLVTAddCompnrRestriction(into, entry.GetCurrentKey(), entry.GetCurrentValue(), false);
}

Bool SQLVTHasCompnrRestrictions(SQLVTCompnrRestrictionMap *map) {
    SQLVTCompnrRestrictionMap::Stepper entry(*map);
    return entry.First();
}

void SQLVTHandCompnrRestrictionsToTables(SQLVTScope *scope, SQLVTCompnrRestrictionMap *map, Bool ansi, int line) {
    SQLVTCompnrRestrictionMap::Stepper entry(*map);
    for (Bool more = entry.First(); more; more = entry.Next()) {
        RefPtr<SQLVTCompnrSetExpr> expr = entry.GetCurrentValue();
        // Tested entry by entry, so lower-numbered columns have already reached their tables when
        // this throws.
        if (expr->ContainsCompnrSetColumnRef())
            throw SQLExSyntaxError("42I89",
                                   SQLString("Multi ") + SQLString(ansi ? "company_nr" : "_compnr") +
                                       SQLString(" join can be used only in the ON clause of a join"),
                                   line);
        SQLVTColumnInfo info;
        scope->GetColumnInfoByPos(entry.GetCurrentKey(), &info);
        // A column can have several generating tables; each is intersected with the same shared
        // expression.
        for (Bool table = info.generators.First(); table; table = info.generators.Next())
            info.generators.GetCurrent()->IntersectCompnrSetExpr(expr);
    }
}
