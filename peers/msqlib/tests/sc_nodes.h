// Run-time nodes the msqlib tests build their cases from.
#pragma once

#include <cstring>
#include <initializer_list>

#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCComparison.h"
#include "sql/RowSource/SC/SQLRSSCConstants.h"

namespace msqlib::test {

// Column i of the row of level 0.
inline SQLRSSCValueExpr *columnOf(int i, SQLType type, SQLTruthValue nullable) {
    SQLColumnDescriptor d("", type, nullable, 1);
    return new SQLRSSCColumnRef(0, i, &d);
}
inline SQLRSSCValueExpr *integer(int v) { return new SQLRSSCIntegerConst(v); }
// The length comes from strlen, so the constant ends at the first zero byte and trailing blanks
// count as part of it.
inline SQLRSSCValueExpr *text(const char *s) {
    return new SQLRSSCStringConst(reinterpret_cast<const unsigned char *>(s), unsigned(std::strlen(s)));
}
// Keeps the order of the values and returns a new list, to be handed to the node that uses it.
inline pSQLRSSCValueExprList *list(std::initializer_list<SQLRSSCValueExpr *> values) {
    auto *l = new pSQLRSSCValueExprList;
    for (SQLRSSCValueExpr *v : values) l->Append(v);
    return l;
}
// Comparison nodes take a list on each side; a plain comparison is the case of one value in each.
inline SQLRSSCSearchCond *compare(SQLRSSCValueExpr *l, SQLCompOperator op, SQLRSSCValueExpr *r) {
    return new SQLRSSCComparison(list({l}), op, list({r}));
}

}  // namespace msqlib::test
