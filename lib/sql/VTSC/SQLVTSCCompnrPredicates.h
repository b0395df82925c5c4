// The company-number restrictions that comparisons and IN lists derive from a condition on
// a company-number column.
#pragma once

#include "sql/VTNode/SQLVTCompnrRestrictions.h"
#include "sql/VTSC/SQLVTSCPredicates.h"

class SQLVTSCInSet;
class SQLVTSCValueExpr;
class SQLVTreeData;

// When column is a company-number column reference, records in map the set that
// "column op other" allows it: a constant's company, a parameter's (typed INTEGER and
// registered as a company-number parameter), the sets of the tables generating another
// company-number column; a plain column gives a set read row by row, which only a join may
// use. Raises SQLExSyntaxError 42I89 for another operator, for an outer column against
// anything but a column of this query, and for any other operand; 42I79 above 999.
void RestrictCompnrSetOfCompnrColumnRef(SQLVTreeData *treeData, SQLVTSCValueExpr *column, SQLVTSCCompOperator op,
                                        SQLVTSCValueExpr *other, SQLVTCompnrRestrictionMap *map);

// When value is a company-number column reference, records the listed companies for it
// (elements: the resolved IN list). Raises 42I82 outside ANSI mode, 42I89 for an outer column
// or an element that is not an integer constant, 42I79 above 999; line is the predicate's.
void RestrictCompnrSetByInList(SQLVTSCValueExpr *value, SQLVTSCRowValueConstr *elements, Bool ansi, int line,
                               SQLVTCompnrRestrictionMap *map);

// True for a company-number column of this query: only those restrict tables.
Bool SQLVTSCIsCompnrColumnOfThisQuery(const SQLVTSCValueExpr *value);
