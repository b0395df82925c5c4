// The company-number restrictions that a condition collects while it is resolved: one set
// expression per company-number column (keyed by its column number in the current scope
// level), handed to the tables that generate the column once the condition is resolved.
#pragma once

#include "sql/Templates/Instances/RefPtr.h"
#include "sql/Templates/Instances/SkipList.h"
#include "sql/VTNode/SQLVTCompnrSet.h"

class SQLVTScope;

using SQLVTCompnrRestrictionMap = SkipList<int, RefPtr<SQLVTCompnrSetExpr>>;

// The expression restricting column, or a null RefPtr when there is none.
RefPtr<SQLVTCompnrSetExpr> SQLVTFindCompnrRestriction(SQLVTCompnrRestrictionMap *map, int column);
// Stores expr for column; an existing entry becomes the intersection of both, with the new
// expression on the left when newFirst, else on the right.
void SQLVTAddCompnrRestriction(SQLVTCompnrRestrictionMap *map, int column, RefPtr<SQLVTCompnrSetExpr> expr,
                               Bool newFirst);
// Every entry of from into into, intersected (existing on the left) with an entry of the same key.
void SQLVTMergeCompnrRestrictions(SQLVTCompnrRestrictionMap *from, SQLVTCompnrRestrictionMap *into);
Bool SQLVTHasCompnrRestrictions(SQLVTCompnrRestrictionMap *map);

// Intersects every table that generates a restricted column of the scope's top level with
// the column's expression, in ascending column order. An expression that reads a column
// of another row (a company number compared with a plain column) raises SQLExSyntaxError
// 42I89 "Multi <company-number column> join can be used only in the ON clause of a join"
// at line; ansi chooses the column's name.
void SQLVTHandCompnrRestrictionsToTables(SQLVTScope *scope, SQLVTCompnrRestrictionMap *map, Bool ansi, int line);
