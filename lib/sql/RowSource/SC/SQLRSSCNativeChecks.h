// Checks the native translations share.
#pragma once

#include "sql/RowSource/Native/SQLColumnRef2NatValueExprMap.h"
#include "sql/RowSource/SC/SQLRSSCValueExpr.h"

// Lengths count characters in the classic multibyte mode of a locale with wide
// characters, and the value's descriptor carries the MB flag.
Bool SQLRSSCIsMultiByte(const SQLRSSCValueExpr *e);
// The map entry of a column reference inside the map, else null.
RefPtr<SQLRSNatValueExpr> *SQLRSSCMapEntry(SQLColumnRef2NatValueExprMap *map, const SQLRSSCValueExpr *e);
// Refuses with message when operand is a column reference whose map entry is a split or
// compressed column.
void SplitOrCompressedColumnNotSupported(SQLColumnRef2NatValueExprMap *map, SQLRSSCValueExpr *operand,
                                         const char *message);
