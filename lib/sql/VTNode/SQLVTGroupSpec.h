// The columns of a group node: a GROUP BY column, and an output column (a grouping column,
// a set function over an argument, or COUNT(*)).
#pragma once

#include "sql/Templates/Instances/RefPtr.h"
#include "sql/VTSC/SQLVTSCSetFuncSpec.h"

class SQLLanguageParameter;

// A resolved GROUP BY column in the child's numbering; a multi-language string groups in
// the data language of language (not owned), else language is null.
struct SQLVTGroupCol {
    int column = -1;
    SQLLanguageParameter *language = nullptr;
};

enum SQLVTGroupSpecKind : int { SQL_GS_COLUMN = 0, SQL_GS_SET_FUNCTION = 1, SQL_GS_COUNT_STAR = 2 };

class SQLVTGroupSpec {
public:
    SQLVTGroupSpec() = default;
    // A grouping column (child numbering).
    explicit SQLVTGroupSpec(int column) : column(column), kind(SQL_GS_COLUMN) {}
    // COUNT(*): the function is not kept.
    explicit SQLVTGroupSpec(SQLSetFuncSpec) : kind(SQL_GS_COUNT_STAR) {}
    // A set function over argument, which copies of this spec share.
    SQLVTGroupSpec(SQLSetFuncSpec function, RefPtr<SQLVTSCValueExpr> argument)
        : argument(argument), kind(SQL_GS_SET_FUNCTION), function(function) {}

    // Same kind and: the same column; always for COUNT(*); the same function over the same
    // argument (the same object, or a reference to the same column).
    Bool Equals(const SQLVTGroupSpec &other) const;
    // "GroupSpec(3)", "GroupSpec(SUM(...))", "GroupSpec(COUNT(*))".
    void Log() const;

    RefPtr<SQLVTSCValueExpr> argument;
    int column = -1;
    SQLVTGroupSpecKind kind = SQL_GS_COLUMN;
    SQLSetFuncSpec function = SQL_SF_COUNT;
    SQLLanguageParameter *language = nullptr;
};
