// UNION: both queries resolve on their own, then each column position gets one descriptor
// that both sides fit, and the nodes above see the union's columns through a column level.
#include <algorithm>
#include <cstring>
#include <string>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Type/SQLTruthValueLogic.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTScope.h"

namespace {

// Resolves the two queries of a UNION separately, taking the column level of each off the scope,
// and pushes one new level for the union's own columns. In between, createColumnDescriptors merges
// both sides position by position, or throws when types or array depths do not fit. The new level
// points to the merged descriptors, which stay in the union node, so the node must outlive it.
// Validation runs through the left query and then the right one, and a RETRY clause is refused.
SQLExSyntaxError PositionError(const char *state, const char *text, int position, int line) {
    return SQLExSyntaxError(state, SQLString(text) + SQLString(std::to_string(position).c_str()), line);
}

// The pair matches in either order: INTEGER with REAL is accepted just like REAL with INTEGER.
Bool Either(SQLType a, SQLType b, SQLType x, SQLType y) { return (a == x && b == y) || (a == y && b == x); }

char *CopyText(const char *text) {
    char *copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return copy;
}

}  // namespace

SQLVTNode *SQLVTUnion::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                           SQLVTWhereUsedMgr *whereUsed) {
    // Removing duplicates compares whole rows: no BLOB, and one language of a text.
    const int kept = all ? ~0 : ~(SQL_MAP_ML_WHOLE | SQL_MAP_BLOB);
    // With UNION ALL kept has all bits set and takes nothing away. The left query may still be
    // resolved as the outermost one; the right query loses that flag.
    left = left->MapColumnNamesToIds(scope, treeData, flags & ~SQL_MAP_CLEAR_UNREF & kept, whereUsed);
    // The left level is popped before the right query is resolved, so the right side cannot see
    // the left side's columns.
    std::unique_ptr<SQLVTScopeLevel> leftLevel(scope->Pop());
    right = right->MapColumnNamesToIds(scope, treeData, flags & ~(SQL_MAP_OUTERMOST | SQL_MAP_CLEAR_UNREF) & kept,
                                       whereUsed);
    std::unique_ptr<SQLVTScopeLevel> rightLevel(scope->Pop());
    // The counts must agree before the merge, which runs over the left columns and reads the right
    // side at the same positions.
    if (left->GetNumCols() != right->GetNumCols())
        throw SQLExSyntaxError("42I71", SQLString("Queries in UNION have different number of result columns"),
                               GetLineNumber());
    createColumnDescriptors();
    auto *level = new SQLVTColumnScopeLevel(nullptr, {});
    // Frees the level if the loop throws; the typed pointer beside it is needed for
    // AddExposedColumn.
    std::unique_ptr<SQLVTScopeLevel> owned(level);
    for (int i = 0; i < GetNumCols(); ++i) {
        SQLVTColumnInfo l, r;
        leftLevel->GetColumnInfoByPos(i, &l);
        rightLevel->GetColumnInfoByPos(i, &r);
        SQLVTExposedColumn column("", descriptors[i].get(), -1, nullptr, nullptr, SQL_NULLSPEC_NONE,
                                  RefPtr<SQLVTClearUnrefKey>(), nullptr);
        // A row may come from the side without a company-number source.
        if ((l.generators.NrElements() == 0) != (r.generators.NrElements() == 0)) column.AddCompnrSetGenerator(nullptr);
        // With a generator on the left and none on the right, the column gets the null entry first
        // and then the left side's generator.
        column.AddCompnrSetGenerators(&l.generators);
        column.AddCompnrSetGenerators(&r.generators);
        level->AddExposedColumn(column);
    }
    scope->Push(owned.release());
    return this;
}

void SQLVTUnion::createColumnDescriptors() {
    descriptors.clear();
    for (int i = 0; i < left->GetNumCols(); ++i) {
        const SQLColumnDescriptor *l = left->GetColumnDescriptor(i);
        const SQLColumnDescriptor *r = right->GetColumnDescriptor(i);
        // Errors count columns from 1, so index 0 is reported as column 1.
        const int position = i + 1;
        SQLType type;
        if (l->type == r->type)
            type = l->type;
        else if (Either(l->type, r->type, JSQL_INTEGER, JSQL_REAL))
            type = JSQL_REAL;
        else if (Either(l->type, r->type, JSQL_STRING, JSQL_ML_STRING))
            type = JSQL_ML_STRING;
        else
            throw PositionError("42T21", "Incompatible types for UNION column ", position, GetLineNumber());
        // A plain string fits multi-language text only at depth 1: a string of depth 3 against
        // multi-language text has matching types but still raises 42T22. Where the merged type is
        // not multi-language, both depths must be equal.
        auto fitsMultiLanguage = [](const SQLColumnDescriptor *d) {
            return d->type == JSQL_ML_STRING || (d->type == JSQL_STRING && d->depth == 1);
        };
        const Bool depthsFit =
            type == JSQL_ML_STRING ? fitsMultiLanguage(l) && fitsMultiLanguage(r) : l->depth == r->depth;
        if (!depthsFit)
            throw PositionError("42T22", "Incompatible array depth for UNION column ", position, GetLineNumber());
        // The name is kept only when both sides have one and the two are identical.
        const char *name = l->name && r->name && std::strcmp(l->name, r->name) == 0 ? l->name : "";
        // The larger length and variance are taken so that values from both sides fit: lengths 10
        // and 30 give 30. The multi-byte mark is set as soon as one side has it.
        descriptors.push_back(std::make_unique<SQLColumnDescriptor>(
            CopyText(name), type, std::max(l->length, r->length), l->mb || r->mb, std::max(l->variance, r->variance),
            TVOr(l->nullable, r->nullable), l->depth, true));
    }
}

void SQLVTUnion::ValidateArrayUsage() {
    left->ValidateArrayUsage();
    right->ValidateArrayUsage();
}

void SQLVTUnion::ValidateTypes() {
    left->ValidateTypes();
    right->ValidateTypes();
}

void SQLVTUnion::DoValidate() {
    left->DoValidate();
    right->DoValidate();
}

SQLVTRetryFilter *SQLVTUnion::BuildRetryFilter(SQLVTreeData *, SQLRetryClauseType, SQLRetrySpecList *) {
    throw SQLExSyntaxError("42I74", SQLString("A RETRY clause cannot be used in a UNION query"), 0);
}
