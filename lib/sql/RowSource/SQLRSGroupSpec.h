// What a group row source groups by and what it delivers: grouping columns (a child column
// and, for one language of a multi-language column, that language) and one specification per
// output column (a grouping column, a set function over an argument, or COUNT(*)).
#pragma once

#include "sql/RowSource/SC/SQLRSSCValueExpr.h"
#include "sql/Templates/Instances/RefPtr.h"
#include "sql/VTSC/SQLVTSCSetFuncSpec.h"

class SQLRSGroupCol {
public:
    SQLRSGroupCol() = default;
    SQLRSGroupCol(int column, int language) : column(column), language(language) {}
    int column = -1;
    int language = -1;
};

class SQLRSGroupSpec {
public:
    enum Kind : int { GroupColumn = 0, SetFunction = 1, CountStar = 2 };

    SQLRSGroupSpec() = default;
    SQLRSGroupSpec(int column, int language) : column(column), language(language), kind(GroupColumn) {}
    explicit SQLRSGroupSpec(SQLSetFuncSpec) : kind(CountStar) {}
    SQLRSGroupSpec(SQLSetFuncSpec function, RefPtr<SQLRSSCValueExpr> argument)
        : expression(std::move(argument)), kind(SetFunction), function(function) {}

    SQLRSGroupSpec Clone(const List<SQLParameter *> *parameters) const {
        SQLRSGroupSpec copy = *this;
        if (expression.Get()) copy.expression = RefPtr<SQLRSSCValueExpr>(expression->Clone(parameters));
        return copy;
    }

    RefPtr<SQLRSSCValueExpr> expression;
    int column = -1;
    int language = -1;
    int kind = GroupColumn;
    SQLSetFuncSpec function = SQL_SF_COUNT;
};
