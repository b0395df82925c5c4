// Texts of the native search conditions.
#include "sql/RowSource/Native/SQLRSNatSearchCond.h"

#include "sql/RowSource/Native/SQLRSNatQuery.h"

// Writes search conditions as SQL text, with parentheses placed so that each keeps its meaning
// inside a larger one. AND prints bare because it binds tighter than OR, and OR brings its own
// parentheses. Row comparisons are spelled out pair by pair.
Bool SQLRSNatConnective::ContainsSubquery() const { return SQLRSNatAnyContainsSubquery(*operands); }

void SQLRSNatAnd::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) {
    SQLRSNatPrintSeparated(printer, ctxt, *operands, " AND ");
}

void SQLRSNatOr::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) {
    printer.Append("(");
    SQLRSNatPrintSeparated(printer, ctxt, *operands, " OR ");
    printer.Append(")");
}

// Constructor and destructor are defined here because they need the complete query type, which the
// header doesn't include.
SQLRSNatExistsSubquery::SQLRSNatExistsSubquery(RefPtr<SQLRSNatQuery> query) : query(std::move(query)) {}
SQLRSNatExistsSubquery::~SQLRSNatExistsSubquery() = default;

void SQLRSNatExistsSubquery::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) {
    printer.Append("EXISTS(");
    query->print(printer, ctxt);
    printer.Append(")");
}

void SQLRSNatSearchCond::printComparison(Printer &printer, SQLRSNatPrintCtxt &ctxt, SQLRSNatValueExprList &left,
                                         SQLCompOperator op, SQLRSNatValueExprList &right) {
    static const char *const operators[] = {"=", "<>", "<", ">", "<=", ">="};
    // Before the last pair an ordering must be strict, since equality there leaves the decision to
    // the next pair.
    static const char *const strict[] = {"=", "<>", "<", ">", "<", ">"};
    if (op < SQL_COMP_EQ || op > SQL_COMP_GE) return;
    // Surplus items in the longer list are ignored, and without any pair nothing is printed.
    const int pairs = left.NrElements() < right.NrElements() ? left.NrElements() : right.NrElements();
    if (pairs == 0) return;
    const Bool equality = op == SQL_COMP_EQ || op == SQL_COMP_NE;
    const Bool grouped = op == SQL_COMP_NE && pairs > 1;
    if (grouped) printer.Append("(");
    left.First();
    right.First();
    for (int i = 0; i < pairs; ++i, left.Next(), right.Next()) {
        const Bool last = i == pairs - 1;
        SQLRSNatValueExpr *l = left.GetCurrent().Get();
        SQLRSNatValueExpr *r = right.GetCurrent().Get();
        if (equality) {
            if (i > 0) printer.Append(op == SQL_COMP_EQ ? " AND " : " OR ");
            l->print(printer, ctxt);
            printer.Append(operators[op]);
            r->print(printer, ctxt);
            continue;
        }
        // Each pair opens a parenthesis that stays open around the pairs after it: (a,b) <= (c,d)
        // prints as (a<c OR a=c AND (b<=d)).
        printer.Append("(");
        l->print(printer, ctxt);
        printer.Append(last ? operators[op] : strict[op]);
        r->print(printer, ctxt);
        if (!last) {
            printer.Append(" OR ");
            // Both operands are printed a second time, so a parameter in one of them yields two
            // markers.
            l->print(printer, ctxt);
            printer.Append("=");
            r->print(printer, ctxt);
            printer.Append(" AND ");
        }
    }
    if (grouped) printer.Append(")");
    // Closes the one parenthesis opened per pair.
    if (!equality)
        for (int i = 0; i < pairs; ++i) printer.Append(")");
}
