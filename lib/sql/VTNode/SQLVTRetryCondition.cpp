// RETRY below the select list: each ORDER BY key must be a plain column of the query, and
// the filter's condition selects the rows after the saved key values in ORDER BY order.
#include <vector>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Parameter/SQLIntegerParameter.h"
#include "sql/VTNode/SQLVTProject.h"
#include "sql/VTNode/SQLVTRetryFilter.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCLogical.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"
#include "sql/VTSC/SQLVTSCPredicates.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"
#include "sql/VTSC/SQLVTSCStringFunctions.h"

namespace {

struct RetryKey {
    SQLRetrySpec spec;
    const SQLColumnDescriptor *column;  // the key's column in the select list's child
};

SQLVTSCRowValueConstr *RowOf(SQLVTSCValueExpr *value) {
    auto *row = new SQLVTSCGenericRowValueConstr;
    row->Append(value);
    return row;
}

// The key compared with its saved value; a multi-language key in the current data language.
SQLVTSCSearchCond *Compare(SQLVTreeData *treeData, const RetryKey &key, SQLVTSCCompOperator op) {
    SQLVTSCValueExpr *value = new SQLVTSCColumnRef(0, key.spec.childColumn, key.column);
    if (key.column->type == JSQL_ML_STRING) {
        SQLLanguageParameter *language = treeData->GetDefaultDataLanguageParameter();
        language->SetUsageIndicator();
        value = new SQLVTSCMLOneLang(new SQLVTSCParameterRef(language), value);
    }
    return new SQLVTSCComparison(RowOf(value), op, RowOf(new SQLVTSCParameterRef(key.spec.parameter)));
}

// Keys from i on: greater (smaller when descending) on key i, or equal on it and the rest
// following; the last key also admits its saved value under REPEAT LAST ROW.
SQLVTSCSearchCond *Following(SQLVTreeData *treeData, SQLRetryClauseType type, const std::vector<RetryKey> &keys,
                             size_t i) {
    const Bool descending = keys[i].spec.descending != 0;
    if (i + 1 == keys.size()) {
        const Bool inclusive = type == SQL_RETRY_REPEAT_LAST_ROW;
        const SQLVTSCCompOperator op =
            descending ? (inclusive ? SQL_OP_LE : SQL_OP_LT) : (inclusive ? SQL_OP_GE : SQL_OP_GT);
        return Compare(treeData, keys[i], op);
    }
    SQLVTSCSearchCond *equal = Compare(treeData, keys[i], SQL_OP_EQ);
    SQLVTSCSearchCond *rest = Following(treeData, type, keys, i + 1);
    SQLVTSCSearchCond *strict = Compare(treeData, keys[i], descending ? SQL_OP_LT : SQL_OP_GT);
    return new SQLVTSCOr(strict, new SQLVTSCAnd(equal, rest));
}

// The child's column a RETRY key reads: a column passed through or a plain column
// reference (42I75 for any other expression).
int ChildColumnOf(const SQLVTProjectItem &item) {
    if (item.kind == SQL_PI_COLUMN) return item.column;
    if (item.kind == SQL_PI_VALUE_EXPR && item.expr->IsColumnRef())
        return static_cast<const SQLVTSCColumnRef *>(item.expr)->GetColumn();
    throw SQLExSyntaxError(
        "42I75",
        SQLString("RETRY clause cannot be used in an ORDER BY clause that references a generic value expression"), 0);
}

}  // namespace

SQLVTRetryFilter *SQLVTProject::BuildRetryFilter(SQLVTreeData *treeData, SQLRetryClauseType type,
                                                 SQLRetrySpecList *specs) {
    std::vector<RetryKey> keys;
    for (Bool more = specs->First(); more; more = specs->Next()) {
        SQLRetrySpec spec = specs->GetCurrent();
        spec.childColumn = ChildColumnOf(projected.GetItem(spec.columnNumber));
        specs->SetCurrent(spec);
        keys.push_back(RetryKey{spec, GetChild()->GetColumnDescriptor(spec.childColumn)});
    }
    auto *filter = new SQLVTRetryFilter(GetChild());
    replaceChild(filter);
    if (!keys.empty()) filter->SetFilter(Following(treeData, type, keys, 0));
    return filter;
}
