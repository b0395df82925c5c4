// ORDER BY: each item names a result column of the select list, by name or by number; a
// RETRY clause turns the keys into retry specifications and a filter below the select list.
#include <memory>
#include <string>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Parameter/SQLIntegerParameter.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/VTNode/SQLVTRetryFilter.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTSort.h"
#include "sql/VTNode/SQLVTWhereUsedMgr.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"

namespace {

// Turns the ORDER BY items into keys that hold column positions counted from 0. The child is
// resolved first, because the items are then looked up in the scope it leaves behind. Without a
// RETRY clause only resolveItems runs; with one, buildRetry lets resolveItems fill a retry list
// next to the keys, has the child build the filter from it and stores both in the tree data.
// ValidateArrayUsage later checks the finished keys against the child's descriptors.
SQLString Decimal(int n) { return SQLString(std::to_string(n).c_str()); }

// Frees a retry list this sort made, with the value stores and parameters it gave it.
void DeleteRetrySpecs(SQLRetrySpecList *specs) {
    for (Bool more = specs->First(); more; more = specs->Next()) {
        delete specs->GetCurrent().saved;
        delete specs->GetCurrent().parameter;
    }
    delete specs;
}

}  // namespace

SQLVTNode *SQLVTSort::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                          SQLVTWhereUsedMgr *whereUsed) {
    mapChild(scope, treeData, flags, whereUsed);
    resolved.clear();
    try {
        // Reads the parsed list, so specs must not be null: a sort can be resolved only once.
        if (specs->GetRetryMode() == SQL_RETRY_NONE)
            resolveItems(scope, treeData, whereUsed, nullptr);
        else
            buildRetry(scope, treeData, whereUsed);
    } catch (...) {
        // Half-built keys are dropped, while specs stays in place, so a failed sort still owns its
        // parsed list and frees it in the destructor.
        resolved.clear();
        throw;
    }
    // This has to wait until the keys and the retry filter are done, since both steps read from
    // the list.
    delete specs;
    specs = nullptr;
    return this;
}

void SQLVTSort::buildRetry(SQLVTScope *scope, SQLVTreeData *treeData, SQLVTWhereUsedMgr *whereUsed) {
    if (GetChild()->IsGroupByQuery())
        throw SQLExSyntaxError("42I83", SQLString("RETRY clause not allowed in grouped query"), 0);
    // Another tree of the same text already made the list: it is used as it is.
    SQLRetrySpecList *shared = treeData->GetRetrySpecs();
    // Exactly one of shared and created is set. With a shared list resolveItems gets null and
    // fills only the keys, so no specification is appended to the shared list a second time.
    SQLRetrySpecList *created = shared ? nullptr : new SQLRetrySpecList;
    try {
        resolveItems(scope, treeData, whereUsed, created);
        if (created) {
            for (Bool more = created->First(); more; more = created->Next()) {
                // The entry is changed in a copy and written back with SetCurrent; without that
                // step the list would not receive the new store and parameter.
                SQLRetrySpec spec = created->GetCurrent();
                spec.saved = new SQLValueStore;
                spec.parameter = new SQLParameter;
                created->SetCurrent(spec);
            }
        }
        SQLRetrySpecList *list = shared ? shared : created;
        SQLVTRetryFilter *filter = GetChild()->BuildRetryFilter(treeData, specs->GetRetryMode(), list);
        treeData->SetRetry(filter, list, specs->GetRetryMode());
    } catch (...) {
        // Only a list made in this call is freed. A shared one came from the tree data and must
        // outlive the failure.
        if (created) DeleteRetrySpecs(created);
        throw;
    }
}

void SQLVTSort::resolveItems(SQLVTScope *scope, SQLVTreeData *treeData, SQLVTWhereUsedMgr *whereUsed,
                             SQLRetrySpecList *retrySpecs) {
    // Adds one key for a column position: refuses a BLOB, attaches the language parameter to
    // multi-language text and, when a retry list is being filled, appends a matching
    // specification, so keys and specifications keep the same order.
    auto append = [&](int column, Bool descending) {
        SQLVTColumnInfo info;
        scope->GetColumnInfoByPos(column, &info);
        // A column without a descriptor counts as undefined: it passes the BLOB test and gets no
        // language.
        const SQLType type = info.descriptor ? info.descriptor->type : JSQL_UNDEFINED;
        if (type == JSQL_BLOB)
            throw SQLExSyntaxError(
                "42I94",
                SQLString("Unsupported use of BLOB column '") + SQLString(info.descriptor->name) + SQLString("'"),
                GetLineNumber());
        // A multi-language key sorts in the data language in effect when the sort is built.
        SQLLanguageParameter *language = nullptr;
        if (type == JSQL_ML_STRING) {
            language = treeData->GetDefaultDataLanguageParameter();
            language->SetUsageIndicator();
        }
        resolved.push_back(ResolvedSpec{column, language, descending});
        if (retrySpecs) {
            SQLRetrySpec spec;
            spec.columnNumber = column;
            spec.childColumn = -1;
            spec.descending = descending ? 1 : 0;
            retrySpecs->Append(spec);
        }
    };
    for (int i = 0; i < specs->NrElements(); ++i) {
        const SQLVTSortSpec *sortKey = specs->Get(i);
        if (const SQLVTSCIdentifier *id = sortKey->GetColumnName()) {
            SQLVTColumnInfo info;
            if (!scope->GetColumnInfo(id, &info, false))
                throw SQLExSyntaxError(
                    "42I23",
                    SQLString("ORDER BY column '") + SQLString(id->GetText()) + SQLString("' is not in SELECT clause"),
                    id->GetLineNumber());
            // A plain column gives one key. A combined column with members 2 and 3, written with
            // DESC, gives 2 descending and then 3 descending.
            if (info.kind != 1) {
                append(info.column, sortKey->IsDescending());
                continue;
            }
            // A combined column sorts on each of its members in order.
            for (int p = 0; p < info.nrPseudoCols; ++p) append(info.pseudoCols[p], sortKey->IsDescending());
            // The use is recorded under the combined column's own name, and only when there is a
            // manager and both names are known.
            if (whereUsed && info.GetBaseTableName() && info.pseudoColName)
                whereUsed->RegisterColumn(info.GetBaseTableName(), info.pseudoColName);
            continue;
        }
        const int n = sortKey->GetColumnNumber();
        // Numbers count from 1 as written: with three columns, 1 to 3 pass and become positions 0
        // to 2, while 0 and 4 raise 42I22.
        if (n < 1 || n - 1 >= scope->GetNumCols())
            throw SQLExSyntaxError("42I22",
                                   SQLString("The ORDER BY number ") + Decimal(n) +
                                       SQLString(" is an invalid number. It must be between 1 and ") +
                                       Decimal(GetChild()->GetNumCols()),
                                   sortKey->GetLineNumber());
        append(n - 1, sortKey->IsDescending());
    }
}

void SQLVTSort::ValidateArrayUsage() {
    GetChild()->ValidateArrayUsage();
    // The keys exist only after MapColumnNamesToIds; before that the loop would have nothing to
    // check. Multi-language text is exempt at whatever depth, while for other types depth 1 passes
    // and depth 2 raises 42I47.
    for (const ResolvedSpec &sortKey : resolved) {
        const SQLColumnDescriptor *d = GetChild()->GetColumnDescriptor(sortKey.column);
        if (d && d->type != JSQL_ML_STRING && d->depth > 1)
            throw SQLException("42I47", 302, SQLString("Order by on array column not allowed"));
    }
}
