// Name resolution, outputs and validation of the group node: GROUP BY columns, and the
// grouping columns and aggregates that the clauses above ask for.
#include <cstring>

#include "sql/Abort/SQLAbort.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Parameter/SQLIntegerParameter.h"
#include "sql/Schema/SQLSchema.h"
#include "sql/VTNode/SQLVTGroupScopeLevel.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTWhereUsedMgr.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"
#include "sql/VTSC/SQLVTSCStringFunctions.h"
#include "sql/VTSC/pSQLVTSCIdentifierDelArray.h"

namespace {

// The one type of an aggregate's argument (42T31 when it has none or several).
SQLType ArgumentType(const SQLVTSCValueExpr *argument) {
    // Types that can be downcast are removed first, so an argument with several possible types is
    // still accepted when a single one remains.
    SQLTypeSet types = argument->GetPossibleTypeSet();
    types.EliminateDowncastableTypes();
    SQLType type;
    if (!types.GetTheType(type))
        throw SQLExSyntaxError("42T31", SQLString("No appropriate type could be derived for aggregate function"),
                               argument->GetLineNumber());
    return type;
}

// True for a table's rcd_utc column when the table's schema does not store the row timestamp. Each
// pointer is tested before it is used, so incomplete column information simply yields false.
Bool IsAppendedRowTimestamp(const SQLVTColumnInfo &info) {
    return info.fromTable && info.baseTable && info.descriptor && info.descriptor->name &&
           std::strcmp(info.descriptor->name, "rcd_utc") == 0 && info.baseTable->GetSchema() &&
           !info.baseTable->GetSchema()->HasStoredRowTimestamp();
}

// Builds the descriptor of an aggregate's result, which the caller must own. MIN, MAX and SUM keep
// the argument's type, except that a multi-language string becomes a plain string; AVG is real
// even over integers. COUNT alone is not nullable, since it yields a number in any case.
SQLColumnDescriptor *SetFunctionDescriptor(SQLSetFuncSpec function, SQLType type, int line) {
    switch (function) {
        case SQL_SF_MIN:
        case SQL_SF_MAX:
            return new SQLColumnDescriptor("", type == JSQL_ML_STRING ? JSQL_STRING : type, 0xFFFFFFFFu, false,
                                           SQL_VARIANCE_FIXED, TV_TRUE, 1);
        case SQL_SF_SUM:
            if (type != JSQL_INTEGER && type != JSQL_REAL && type != JSQL_INTERVAL_DAYS &&
                type != JSQL_INTERVAL_SECONDS)
                throw SQLExSyntaxError("42T20", SQLString("Invalid argument type for SUM function"), line);
            return new SQLColumnDescriptor("", type, TV_TRUE, 1);
        case SQL_SF_AVG:
            if (type != JSQL_INTEGER && type != JSQL_REAL)
                throw SQLExSyntaxError("42T20", SQLString("Invalid argument type for AVG function"), line);
            return new SQLColumnDescriptor("", JSQL_REAL, TV_TRUE, 1);
        case SQL_SF_COUNT:
            return new SQLColumnDescriptor("", JSQL_INTEGER, TV_FALSE, 1);
    }
    SQL_ABORT("Unexpected set function specification: %d", static_cast<int>(function));
}

}  // namespace

// Column numbers here are positions in outputs, which grows as FindOrAddGroupSpec() adds entries;
// a number outside it gives null.
const SQLColumnDescriptor *SQLVTGroup::GetColumnDescriptor(int column) const {
    return column >= 0 && column < static_cast<int>(outputs.size()) ? outputs[column] : nullptr;
}

// Turns the GROUP BY names into column numbers of the child, then replaces the child's scope level
// with one that works through this node. The outputs are not built here but by
// FindOrAddGroupSpec().
SQLVTNode *SQLVTGroup::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *data, int flags,
                                           SQLVTWhereUsedMgr *whereUsed) {
    // Kept because FindOrAddGroupSpec() needs the data language parameter after this call has
    // returned.
    treeData = data;
    mapChild(scope, data, flags, whereUsed);
    groupCols.clear();
    SQLLanguageParameter *language = data->GetDefaultDataLanguageParameter();
    // The language parameter is marked as used only when a multi-language column is really
    // grouped; other columns get no language.
    auto languageOf = [&](const SQLColumnDescriptor *d) -> SQLLanguageParameter * {
        if (d == nullptr || d->type != JSQL_ML_STRING) return nullptr;
        language->SetUsageIndicator();
        return language;
    };
    for (int i = 0; groupColumns && i < groupColumns->NrElements(); ++i) {
        const SQLVTSCIdentifier *id = groupColumns->Get(i);
        SQLVTColumnInfo info;
        const Bool found = scope->GetColumnInfo(id, &info, false);
        // A row timestamp that the table does not store is reported like an unknown column, unless
        // the caller's flags admit it.
        if (!found || (info.kind == 0 && !(flags & SQL_MAP_ZERO_ROW_TIMESTAMP) && IsAppendedRowTimestamp(info)))
            throw SQLExSyntaxError("42I03", SQLString("Unknown column '") + SQLString(id->GetText()) + SQLString("'"),
                                   id->GetLineNumber());
        const char *baseTable = info.GetBaseTableName();
        // A column of this kind stands for several others, and each becomes a group column of its
        // own: parts 4 and 5 add two entries. Where-used records the parts and also the combined
        // name.
        if (info.kind == 1) {
            for (int p = 0; p < info.nrPseudoCols; ++p) {
                const SQLColumnDescriptor *d = scope->GetColumnDescriptor(0, info.pseudoCols[p]);
                groupCols.push_back(SQLVTGroupCol{info.pseudoCols[p], languageOf(d)});
                if (whereUsed && baseTable) whereUsed->RegisterColumn(baseTable, d->name);
            }
            if (whereUsed && baseTable)
                whereUsed->RegisterColumn(baseTable, info.pseudoColName ? info.pseudoColName : id->GetName());
            // The parts are complete, so the single-column path below, which reads
            // info.descriptor, must be skipped.
            continue;
        }
        if (info.descriptor->type == JSQL_BLOB)
            throw SQLExSyntaxError(
                "42I94",
                SQLString("Unsupported use of BLOB column '") + SQLString(info.descriptor->name) + SQLString("'"),
                GetLineNumber());
        groupCols.push_back(SQLVTGroupCol{info.column, languageOf(info.descriptor)});
        if (whereUsed && baseTable) whereUsed->RegisterColumn(baseTable, info.descriptor->name);
    }
    // The names are resolved and no longer needed; the null pointer keeps the loop above from
    // reading freed memory if it runs again.
    delete groupColumns;
    groupColumns = nullptr;
    // This has to follow the loop, because the GROUP BY names are looked up in the level that is
    // popped here. The new level receives the old one.
    SQLVTScopeLevel *from = scope->Pop();
    scope->Push(new SQLVTGroupScopeLevel(this, from));
    return this;
}

// Returns the output position of spec and appends it if no equal one is stored. With two specs
// stored, a new one gets position 2, and asking for an equal one returns the stored position.
// Positions stay valid because entries are only appended.
int SQLVTGroup::FindOrAddGroupSpec(const SQLVTGroupSpec &spec, const SQLColumnDescriptor *childDescriptor) {
    for (size_t i = 0; i < specs.size(); ++i)
        if (specs[i].Equals(spec)) return static_cast<int>(i);
    SQLVTGroupSpec added = spec;
    SQLColumnDescriptor *made = nullptr;
    // By default the output shares the child's descriptor, which this node does not own; made is
    // set only when a new descriptor is created.
    const SQLColumnDescriptor *output = childDescriptor;
    switch (spec.kind) {
        case SQL_GS_COLUMN:
            if (childDescriptor && childDescriptor->type == JSQL_ML_STRING) {
                // Grouped by its value in the data language.
                added.language = treeData->GetDefaultDataLanguageParameter();
                added.language->SetUsageIndicator();
                output = made = new SQLColumnDescriptor(childDescriptor->name, JSQL_STRING, childDescriptor->length,
                                                        childDescriptor->mb, childDescriptor->variance,
                                                        childDescriptor->nullable, 1);
            }
            break;
        case SQL_GS_SET_FUNCTION: {
            SQLVTSCValueExpr *argument = added.argument.Get();
            const SQLType type = ArgumentType(argument);
            // The argument is wrapped so that the aggregate works on the text in one data
            // language. The new nodes take over the argument's line number, so that errors still
            // point to the source line.
            if (type == JSQL_ML_STRING) {
                SQLLanguageParameter *language = treeData->GetDefaultDataLanguageParameter();
                language->SetUsageIndicator();
                auto *languageRef = new SQLVTSCParameterRef(language);
                languageRef->SetLineNumber(argument->GetLineNumber());
                auto *oneLanguage = new SQLVTSCMLOneLang(languageRef, argument);
                oneLanguage->SetLineNumber(argument->GetLineNumber());
                added.argument.ReplaceShared(oneLanguage);
            }
            // The type is still the one found before wrapping. A multi-language string therefore
            // becomes a plain string for MIN and MAX, and is refused for SUM and AVG.
            output = made = SetFunctionDescriptor(spec.function, type, argument->GetLineNumber());
            break;
        }
        case SQL_GS_COUNT_STAR:
            output = made = new SQLColumnDescriptor("", JSQL_INTEGER, TV_FALSE, 1);
            break;
    }
    // A null is stored when the child's descriptor is shared, so owned, specs and outputs grow in
    // step.
    owned.emplace_back(made);
    specs.push_back(added);
    outputs.push_back(output);
    return static_cast<int>(specs.size()) - 1;
}

// Takes a column number of the child, not an output position; the parts of a combined column count
// one by one.
Bool SQLVTGroup::IsGroupCol(int column) const {
    for (const SQLVTGroupCol &groupCol : groupCols)
        if (groupCol.column == column) return true;
    return false;
}

// Deletes this node when it is not definitive, so the caller must go on with the returned pointer
// only. The child is released first, so that it survives the delete.
SQLVTNode *SQLVTGroup::RemoveNotDefinitiveGroupNode() {
    if (definitive) return this;
    SQLVTNode *child = ReleaseChild();
    delete this;
    return child;
}

void SQLVTGroup::ValidateArrayUsage() {
    GetChild()->ValidateArrayUsage();
    for (const SQLVTGroupSpec &spec : specs) {
        // Only set functions are sure to have an argument; plain columns and COUNT(*) are passed
        // over.
        if (spec.kind != SQL_GS_SET_FUNCTION) continue;
        spec.argument->ValidateArrayUsage();
        // Depth 1 is still accepted, depth 2 is refused.
        if (spec.argument->GetArrayDepth() > 1)
            throw SQLException("42I51", 302, SQLString("Aggregate function applied to array column"));
    }
}

void SQLVTGroup::ValidateTypes() {
    for (SQLVTGroupSpec &spec : specs) {
        if (spec.kind != SQL_GS_SET_FUNCTION) continue;
        spec.argument->ValidateTypes();
        // The type is derived again after validation, and the argument is then cast to it so that
        // it has one definite type. An argument left with no type or several raises 42T31 here.
        const SQLType type = ArgumentType(spec.argument.Get());
        spec.argument.ReplaceShared(spec.argument->Cast(type, true));
    }
    GetChild()->ValidateTypes();
}
