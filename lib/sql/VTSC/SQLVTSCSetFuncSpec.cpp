// Aggregate expression: column name for the parser, trace, and its resolution into a
// column of the enclosing group.
#include "sql/VTSC/SQLVTSCSetFuncSpec.h"

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"

// Represents an aggregate until name resolution replaces it with a column reference. The argument
// is held by a shared pointer, because the scope receives it during resolution and it must outlive
// this object; a null argument means COUNT(*) and adds no depth.
SQLVTSCSetFuncSpec::SQLVTSCSetFuncSpec(SQLSetFuncSpec f, SQLVTSCValueExpr *arg) : function(f), argument(arg) {
    if (arg) SetDepth(arg->GetDepth() + 1);
}

const SQLVTSCIdentifier *SQLVTSCSetFuncSpec::GetColumnName() const {
    SQLVTSCValueExpr *arg = argument.Get();
    return arg ? arg->AsIdentifier() : nullptr;
}

void SQLVTSCSetFuncSpec::Log() const {
    // Indexed by the SQLSetFuncSpec value, so the order must follow the enum.
    static const char *const names[] = {"MIN(", "MAX(", "SUM(", "AVG(", "COUNT("};
    SQLLogger &log = *SQLLogger::Instance();
    log << "SetFuncSpec(" << names[function];
    if (argument.Get())
        argument->Log();
    else
        log << "*";
    // Closes both the function and the outer bracket, as in SetFuncSpec(COUNT(*)).
    log << "))";
}

SQLVTSCValueExpr *SQLVTSCSetFuncSpec::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                          SQLVTWhereUsedMgr *whereUsed, Bool inExpression) {
    // The flag is set below for the argument's resolution, so in SUM(MAX(x)) the inner MAX arrives
    // here with it and raises the error.
    if (flags & SQL_MAP_IN_SET_FUNCTION)
        throw SQLExSyntaxError("42I90", SQLString("Set function specification used in set function specification"),
                               GetLineNumber());
    if (argument.Get())
        argument.ReplaceShared(
            argument->MapColumnNamesToIds(scope, treeData, flags | SQL_MAP_IN_SET_FUNCTION, whereUsed, inExpression));
    SQLVTColumnInfo info;
    // Must follow the argument's resolution, since the scope is given the resolved argument.
    scope->GetAggregateInfo(argument, function, &info);
    auto *output = new SQLVTSCColumnRef(info.levelDistance, info.column, info.descriptor);
    output->SetLineNumber(GetLineNumber());
    // Comes last, after the line number has been copied; no member may be touched from here on.
    delete this;  // the argument lives on in the group's specification
    return output;
}
