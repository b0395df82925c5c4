// Identifier resolution: what a name stands for in the scopes, or in the dictionary's
// enumerations, or as an element of an array column written "col(3)".
#include <cstdlib>
#include <cstring>
#include <string>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Parameter/SQLIntegerParameter.h"
#include "sql/Schema/SQLDictionarySource.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTWhereUsedMgr.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"
#include "sql/VTSC/SQLVTSCPseudoColumnRef.h"
#include "sql/VTSC/SQLVTSCStringFunctions.h"

namespace {

SQLExSyntaxError NamedError(const char *state, const char *before, const char *name, const char *after, int line) {
    return SQLExSyntaxError(state, SQLString(before) + SQLString(name) + SQLString(after), line);
}

// A multi-language column is read in the execution's data language unless kept whole.
SQLVTSCValueExpr *InDataLanguage(SQLVTSCColumnRef *ref, SQLVTreeData *treeData, int flags, int line) {
    // Other column types, and multi-language columns that are to stay whole, come back as the
    // plain reference. Otherwise the result is a new node around ref, so callers have to go on
    // with the returned pointer.
    if (ref->GetColumnDescriptor()->type != JSQL_ML_STRING || (flags & SQL_MAP_ML_WHOLE)) return ref;
    SQLLanguageParameter *language = treeData->GetDefaultDataLanguageParameter();
    // Marks the language parameter as used, which happens just when a reference to it is really
    // built.
    language->SetUsageIndicator();
    auto *languageRef = new SQLVTSCParameterRef(language);
    languageRef->SetLineNumber(line);
    auto *oneLang = new SQLVTSCMLOneLang(languageRef, ref);
    oneLang->SetLineNumber(line);
    return oneLang;
}

}  // namespace

SQLVTSCValueExpr *SQLVTSCIdentifier::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                         SQLVTWhereUsedMgr *whereUsed, Bool inExpression) {
    // If resolution throws, the delete below is not reached and the identifier still belongs to
    // the caller. On success the caller must replace its pointer with the result.
    SQLVTSCValueExpr *result = resolveColumn(scope, treeData, flags, whereUsed, inExpression);
    result->SetLineNumber(GetLineNumber());
    delete this;
    return result;
}

SQLVTSCValueExpr *SQLVTSCIdentifier::resolveColumn(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                   SQLVTWhereUsedMgr *whereUsed, Bool inExpression) {
    const int line = GetLineNumber();
    SQLVTColumnInfo info;
    const Bool grouped = (flags & SQL_MAP_IN_SET_FUNCTION) != 0;
    // The scopes are asked first, so a column hides an enumeration constant of the same name and
    // also a reading as an array element.
    if (!scope->GetColumnInfo(this, &info, grouped))
        return resolveUnknown(scope, treeData, flags, whereUsed, inExpression);
    // Inside a set function a negative level distance marks a column of an outer query, which is
    // refused here.
    if (grouped && info.levelDistance < 0)
        throw NamedError("42I90", "Outer column reference '", text, "' used in set function specification", line);
    const char *baseTable = info.GetBaseTableName();

    // Kind 1 is a combined column: it expands to a list with one reference per member, all at the
    // same level distance, and each multi-language member gets its own language wrapper.
    if (info.kind == 1) {
        if (inExpression) throw NamedError("42I10", "Combined column '", text, "' used in expression", line);
        auto *members = new pSQLVTSCValueExprList;
        for (int i = 0; i < info.nrPseudoCols; ++i) {
            const SQLColumnDescriptor *descriptor = scope->GetColumnDescriptor(info.levelDistance, info.pseudoCols[i]);
            auto *ref = new SQLVTSCColumnRef(info.levelDistance, info.pseudoCols[i], descriptor);
            ref->SetLineNumber(line);
            members->Append(InDataLanguage(ref, treeData, flags, line));
            if (whereUsed && baseTable) whereUsed->RegisterColumn(baseTable, descriptor->name);
        }
        // The name found by the scope is preferred to the one written. It is registered in
        // addition to the members, so a combined column of three members registers four names.
        const char *combined = info.pseudoColName ? info.pseudoColName : name;
        if (whereUsed && baseTable) whereUsed->RegisterColumn(baseTable, combined);
        return new SQLVTSCPseudoColumnRef(combined, members);
    }

    const SQLColumnDescriptor *descriptor = info.descriptor;
    // A table whose schema stores no row time stamp still describes the column rcd_utc. Depending
    // on the flags, it reads as a zero time stamp or is reported as unknown; in both cases this
    // happens before anything is registered with whereUsed.
    if (info.fromTable && info.baseTable && descriptor->name && std::strcmp(descriptor->name, "rcd_utc") == 0 &&
        info.baseTable->GetSchema() && !info.baseTable->GetSchema()->HasStoredRowTimestamp()) {
        if (flags & SQL_MAP_ZERO_ROW_TIMESTAMP) return new SQLVTSCTimestampConst(0);
        throw NamedError("42I03", "Unknown column '", text, "'", line);
    }
    if (descriptor->type == JSQL_BLOB && !(flags & SQL_MAP_BLOB))
        throw NamedError("42I94", "Unsupported use of BLOB column '", descriptor->name ? descriptor->name : text, "'",
                         line);
    // Generators in the column information select the company-number form of the reference;
    // without them an ordinary reference is enough.
    SQLVTSCColumnRef *ref =
        info.generators.NrElements() > 0
            ? new SQLVTSCCompnrColumnRef(info.levelDistance, info.column, descriptor, &info.generators)
            : new SQLVTSCColumnRef(info.levelDistance, info.column, descriptor);
    // Set here because InDataLanguage may wrap the reference, and the caller then sets the line of
    // the outer node alone.
    ref->SetLineNumber(line);
    // Where-used data is kept under the base table's own column name when one is known, with the
    // descriptor's name as the substitute. Without a base table nothing is registered.
    if (whereUsed && baseTable)
        whereUsed->RegisterColumn(baseTable, info.baseColumnName ? info.baseColumnName : descriptor->name);
    return InDataLanguage(ref, treeData, flags, line);
}

SQLVTSCValueExpr *SQLVTSCIdentifier::resolveUnknown(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                    SQLVTWhereUsedMgr *whereUsed, Bool inExpression) {
    const int line = GetLineNumber();
    // Tried before the enumerations, so with this flag a text such as "col(3)" is read as an
    // element even if an enumeration constant has that text.
    if ((flags & SQL_MAP_QUOTED_ARRAY_INDEX) && IsQuotedArrayIndex()) {
        // "col(3)": element 3 of col.
        const char *open = std::strrchr(name, '(');
        // The conversion stops at the closing parenthesis, so "3)" gives 3. The last parenthesis
        // lies in name even for "tab.col(3)", because the digits after it cannot contain the dot
        // that splits off the qualifier.
        const int index = std::atoi(open + 1);
        std::string base(name, open - name);
        auto *nameToken = new String(base.c_str());
        nameToken->SetLineNumber(line);
        String *qualifierToken = nullptr;
        if (qualifier) {
            qualifierToken = new String(qualifier);
            qualifierToken->SetLineNumber(line);
        }
        // The identifier takes over and deletes both tokens. It holds "col" without the index,
        // with the original qualifier, and is resolved in its turn through the indexing node.
        auto *element = new SQLVTSCIdentifier(qualifierToken, nameToken);
        element->SetLineNumber(line);
        auto *constant = new SQLVTSCIntegerConst(index);
        constant->SetLineNumber(line);
        auto *indexing = new SQLVTSCIndexing(element, constant);
        indexing->SetLineNumber(line);
        try {
            return indexing->MapColumnNamesToIds(scope, treeData, flags, whereUsed, inExpression);
        } catch (...) {
            // When resolution throws, the new indexing node still belongs to this function and has
            // to be freed before the error goes on.
            delete indexing;
            throw;
        }
    }
    int value = 0;
    // The lookup uses the whole text, qualifier and dot included, and a hit becomes a plain
    // integer constant.
    if (SQLDictionarySource::Instance()->EnumValue(text, &value)) return new SQLVTSCIntegerConst(value);
    throw NamedError("42I03", "Unknown column '", text, "'", line);
}
