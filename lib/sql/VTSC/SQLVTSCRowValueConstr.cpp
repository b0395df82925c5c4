// Row value constructors and value lists: element ownership and trace.
#include "sql/VTSC/SQLVTSCRowValueConstr.h"

#include <algorithm>

#include "sql/Logger/SQLLogger.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"

// Owns and prints the element lists behind row value constructors and index lists. Append raises
// the row's depth as elements arrive; Truncate and the destructors delete what the lists still
// hold. The walks over one list share its single cursor, so a First/Next loop must not run inside
// another on the same list.
SQLVTSCRowValueConstr::~SQLVTSCRowValueConstr() {
    for (Bool more = elements.First(); more; more = elements.Next()) delete elements.GetCurrent();
}

void SQLVTSCRowValueConstr::Append(SQLVTSCValueExpr *value) {
    elements.Append(value);
    // Stays above the deepest element: depths 1 and 3 raise it to at least 4. Truncate does not
    // lower it again.
    SetDepth(std::max(GetDepth(), value->GetDepth() + 1));
}

void SQLVTSCRowValueConstr::Truncate(int n) {
    int i = 0;
    for (Bool more = elements.First(); more; more = elements.Next(), ++i) {
        // Positions count from 0: Truncate(1) on three elements keeps the first and deletes two.
        if (i >= n) {
            delete elements.GetCurrent();
            elements.DeleteCurrent();
        }
    }
}

Bool SQLVTSCRowValueConstr::IsIdentifier() {
    return elements.NrElements() == 1 && elements.First() && elements.GetCurrent()->IsIdentifier();
}

SQLVTSCIdentifier *SQLVTSCRowValueConstr::AsIdentifier() {
    // Looks at the first element only, without the count check of IsIdentifier.
    return elements.First() ? elements.GetCurrent()->AsIdentifier() : nullptr;
}

void SQLVTSCRowValueConstr::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    // Walking moves the list's cursor, so even this const method changes the cursor position.
    auto &list = const_cast<pSQLVTSCValueExprList &>(elements);
    log << "( ";
    Bool first = true;
    for (Bool more = list.First(); more; more = list.Next()) {
        if (!first) log << ", ";
        first = false;
        list.GetCurrent()->Log();
    }
    log << " )";
}

SQLVTSCImplicitRowValueConstr::SQLVTSCImplicitRowValueConstr(SQLVTSCValueExpr *value) {
    Append(value);
    SetLineNumber(value->GetLineNumber());
}

SQLVTSCValueExprList::~SQLVTSCValueExprList() {
    for (Bool more = values.First(); more; more = values.Next()) delete values.GetCurrent();
}

SQLVTSCValueExpr *SQLVTSCValueExprList::TakeFirst() {
    if (!values.First()) return nullptr;
    SQLVTSCValueExpr *value = values.GetCurrent();
    values.DeleteCurrent();
    values.First();  // frees the unlinked node now
    return value;
}
