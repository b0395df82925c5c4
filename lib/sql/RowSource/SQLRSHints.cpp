// The hints row source: merging of hints and its removal during optimisation.
#include "sql/RowSource/SQLRSHints.h"

#include "sql/Abort/SQLAbort.h"
#include "sql/Visitors/SQLVisitor.h"

namespace {
// Combines optimiser hints while the tree is being optimised. SimplifyTree keeps the node in
// place; OptimizeTree then optimises the child under the combined hints, pushes the node's own
// hints into the result and returns what dissolve() leaves. The other optimisation messages
// defined here abort.
[[noreturn]] void unexpected(int line, const char *operation) {
    SQLAbort("lib/sql/RowSource/SQLRSHints", line, "Unexpected message SQLRSHints::%s", operation);
}
}  // namespace

SQLRowSource *SQLRSHints::SimplifyTree(SQLRSSimplifyInfo *info) {
    child = child->SimplifyTree(info);
    return this;
}

SQLRowSource *SQLRSHints::OptimizeTree(SQLHints *enclosing, List<const SQLRSSCSearchCond *> *conditions) {
    SQLHints merged;
    SQLHints *inForce = &hints;
    if (enclosing) {
        // Flags from either side stay set, while the node's own row mode and hint string replace
        // the enclosing ones. The merge works on a copy, so the enclosing object is left
        // unchanged.
        merged = *enclosing;
        if (hints.GetOrdered()) merged.SetOrdered();
        SQLHintsRowMode mode = SQL_HINTS_ALL_ROWS;
        if (hints.GetRowMode(&mode)) merged.SetRowMode(mode);
        if (hints.GetNoHints()) merged.SetNoHints();
        const char *text = nullptr;
        if (hints.GetString(&text)) merged.SetString(text);
        inForce = &merged;
    }
    child = child->OptimizeTree(inForce, conditions);
    // Only the node's own hints go down here, not the merged ones, and they go to the child
    // OptimizeTree returned, which may be another node than before.
    child->PushHints(&hints);
    return dissolve();
}

void SQLRSHints::OptimizeNode() { unexpected(106, "OptimizeNode"); }
void SQLRSHints::PushHints(SQLHints *) { unexpected(116, "PushHints"); }
SQLRowSource *SQLRSHints::PushFilter(SQLRSSCSearchCond *, SQLRSSCSearchCond **) { unexpected(179, "PushFilter"); }
SQLRowSource *SQLRSHints::PullFilter(SQLRSSCSearchCond **) { unexpected(190, "PullFilter"); }
SQLRowSource *SQLRSHints::PullNullify(intList **, SQLRSSCSearchCond **) { unexpected(201, "PullNullify"); }
Bool SQLRSHints::PushSort(SQLSortSpecList *, SQLTruthValue *) { unexpected(212, "PushSort"); }
SQLRowSource *SQLRSHints::PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *) {
    unexpected(222, "PushGroup");
}
SQLRowSource *SQLRSHints::PushProject(SQLRSSCValueExprRefPtrList *, Bool *) { unexpected(232, "PushProject"); }

void SQLRSHints::DoAcceptVisit(SQLVisitor &visitor) {
    acceptVisit(
        visitor, [] {}, [&] { visitor.VisitSQLRSHints(this); });
}

void SQLRSHints::DoLog() {
    logBlock("SQLRSHints(", [&](SQLLogger &log) {
        log << "Hints: ";
        hints.Log();
        log << endl;
    });
}
