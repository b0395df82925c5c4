// Two-way joins: ownership, columns, validation and traces.
#include "sql/VTNode/SQLVTJoin.h"

#include <algorithm>

#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLEnumNames.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"

// Implements the join nodes, which own their two children and the optional condition and number
// the left columns before the right ones. Validation and traces go through left, right and
// condition in that order. Name resolution, hints, FOR UPDATE and RETRY calls abort, because a
// join is built from parts that are already resolved. The company-number join reuses all this and
// adds two parallel lists that pair left column ids with parameters. Neither child may be null, as
// the constructor reads both.
SQLVTJoin::SQLVTJoin(SQLJoinType type, SQLVTNode *l, SQLVTNode *r, SQLVTSCSearchCond *c)
    : joinType(type), left(l), right(r), condition(c) {
    SetLineNumber(l->GetLineNumber());
    int depth = std::max(l->GetDepth(), r->GetDepth());
    if (c) depth = std::max(depth, c->GetDepth());
    SetDepth(depth + 1);
}

SQLVTJoin::~SQLVTJoin() {
    delete left;
    delete right;
    delete condition;
}

const SQLColumnDescriptor *SQLVTJoin::GetColumnDescriptor(int column) const {
    // With three left columns, column 2 is the left child's last one and column 4 becomes column 1
    // of the right child.
    const int leftCols = left->GetNumCols();
    return column < leftCols ? left->GetColumnDescriptor(column) : right->GetColumnDescriptor(column - leftCols);
}

// Must not return normally; the same holds for the other aborting overrides below.
Bool SQLVTJoin::IsForUpdate() const { SQL_ABORT("SQLVTJoin::IsForUpdate() called"); }

void SQLVTJoin::SetIndexHintsOnTables(List<SQLVTIndexHint> *) {
    SQL_ABORT("SQLVTJoin::SetIndexHintsOnTables() called");
}

SQLVTRetryFilter *SQLVTJoin::BuildRetryFilter(SQLVTreeData *, SQLRetryClauseType, SQLRetrySpecList *) {
    SQL_ABORT("SQLVTJoin::BuildRetryFilter() called");
}

SQLVTNode *SQLVTJoin::MapColumnNamesToIds(SQLVTScope *, SQLVTreeData *, int, SQLVTWhereUsedMgr *) {
    SQL_ABORT("SQLVTJoin::MapColumnNamesToIds() called");
}

void SQLVTJoin::ValidateArrayUsage() {
    left->ValidateArrayUsage();
    right->ValidateArrayUsage();
    if (condition) condition->ValidateArrayUsage();
}

void SQLVTJoin::ValidateTypes() {
    left->ValidateTypes();
    right->ValidateTypes();
    if (condition) condition->ValidateTypes();
}

void SQLVTJoin::logChildren() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "LeftChild:" << endl << incind;
    left->Log();
    log << decind << "RightChild:" << endl << incind;
    right->Log();
    log << decind;
    // Null for a join without ON, which then prints no condition section.
    if (condition) {
        log << "JoinCond:" << endl << incind;
        condition->Log();
        // Ends the condition's line before the indentation goes back; each incind needs its
        // decind, or the traces that follow are shifted.
        log << endl << decind;
    }
    logHints();
}

void SQLVTJoin::Log() const {
    if (!treeTraceOn()) return;
    SQLLogger &log = *SQLLogger::Instance();
    log << "VTJoin(" << endl << incind << "JoinType: " << SQLGetJoinTypeName(joinType) << endl;
    logChildren();
    log << decind << ")" << endl;
}

// Both lists must have the same length: Log walks the ids and reads the parameter at the same
// index without a check.
SQLVTCompnrJoin::SQLVTCompnrJoin(SQLJoinType type, SQLVTNode *l, SQLVTNode *r, SQLVTSCSearchCond *c,
                                 const std::vector<int> &ids, const std::vector<SQLParameter *> &params,
                                 SQLLanguageParameter *language)
    : SQLVTJoin(type, l, r, c), columnIds(ids), parameters(params), dataLanguage(language) {}

void SQLVTCompnrJoin::Log() const {
    if (!treeTraceOn()) return;
    SQLLogger &log = *SQLLogger::Instance();
    log << "VTCompnrJoin(" << endl << incind << "JoinType: " << SQLGetJoinTypeName(GetJoinType()) << endl;
    for (size_t i = 0; i < columnIds.size(); ++i) {
        log << "ColumnId: " << columnIds[i] << " Parameter: ";
        parameters[i]->Log();
        log << endl;
    }
    logChildren();
    log << decind << ")" << endl;
}
