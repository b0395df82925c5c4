// Builders and error capture shared by the type-inference tests of value expressions.
#pragma once

#include <memory>
#include <string>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"

// A column reference of that type and array depth, named "col".
inline SQLVTSCValueExpr *MakeColumn(SQLType type, int depth = 1) {
    SQLColumnDescriptor descriptor("col", type, TV_TRUE, depth);
    return new SQLVTSCColumnRef(0, 0, &descriptor);
}

// SQLSTATE and message of what the call raised as a syntax error; empty when it raised none.
template <class F>
std::string SyntaxErrorOf(F &&call) {
    try {
        call();
    } catch (const SQLExSyntaxError &e) {
        return std::string(e.GetSQLState()) + " " + e.GetMessageText()->GetString();
    }
    return "";
}
