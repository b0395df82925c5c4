// The company-number restrictions that the ON condition of an explicit join recorded:
// which make it a company-number join, which narrow the tables' company-number sets, and
// the 42I89 errors of the combinations that cannot run.
#pragma once

#include <vector>

#include "sql/VTNode/SQLVTCompnrRestrictions.h"
#include "sql/include/SQLBasicTypes.h"

class SQLParameter;
class SQLVTScope;
class SQLVTreeData;

class SQLPTCompnrJoinPredicates {
public:
    // leftCols: positions below it belong to the left side; line: the join's line; ansi
    // names the column "company_nr" in messages instead of "_compnr".
    SQLPTCompnrJoinPredicates(SQLJoinType type, int leftCols, int line, Bool ansi)
        : type(type), leftCols(leftCols), line(line), ansi(ansi) {}
    // Walks restrictions in column order with the join's pair level on top of scope: records
    // each company-number join predicate (creating its parameter in treeData when it has
    // none yet) and narrows the tables' sets. Raises SQLExSyntaxError 42I89.
    void Apply(SQLVTCompnrRestrictionMap *restrictions, SQLVTScope *scope, SQLVTreeData *treeData);
    Bool IsCompnrJoin() const { return !columnIds.empty(); }
    // Left-side company-number column ids and the parameters they feed, in the same order.
    const std::vector<int> &GetColumnIds() const { return columnIds; }
    const std::vector<SQLParameter *> &GetParameters() const { return parameters; }

private:
    void recordJoinPredicate(int position, RefPtr<SQLVTCompnrSetExpr> &expr, SQLVTScope *scope, SQLVTreeData *treeData);
    Bool onLeft(int position) const { return position < leftCols; }
    SQLJoinType type;
    int leftCols;
    int line;
    Bool ansi;
    std::vector<int> columnIds;
    std::vector<SQLParameter *> parameters;
};
