// Name lookup through a group: grouping columns become group outputs, aggregates are
// registered with the group, anything else is refused once the query is grouped.
#include "sql/VTNode/SQLVTGroupScopeLevel.h"

#include "sql/Abort/SQLAbort.h"
#include "sql/Exception/SQLException.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"

namespace {

// Answers name lookups for a grouped query by asking the inner level first and then turning its
// answer into output positions of the group. While the group is not definitive, answers keep the
// inner numbering and the name is remembered. An aggregate makes the group definitive, and is
// refused with 42I19 if a name was remembered before it. From then on a plain or combined column
// must be a grouping column, and resolving it can add an output to the group, so numCols is
// refreshed after such answers.
SQLException NotGrouping(const std::string &name) {
    return SQLException("42I19", 0,
                        SQLString("Column '") + SQLString(name.c_str()) + SQLString("' is not a grouping column"));
}

// Rewrites SQL_NULLSPEC_3 to SQL_NULLSPEC_1 and leaves other values as they are.
void ReportGroupedNulls(SQLVTNullSpec *nulls) {
    if (*nulls == SQL_NULLSPEC_3) *nulls = SQL_NULLSPEC_1;
}

}  // namespace

// The initializer of numCols reads definitive, so definitive must stay declared before numCols in
// the class. In innerToGroup, -1 marks an inner column that has no group output yet.
SQLVTGroupScopeLevel::SQLVTGroupScopeLevel(SQLVTGroup *g, SQLVTScopeLevel *in)
    : inner(in),
      group(g),
      definitive(g->IsDefinitive()),
      innerToGroup(in->GetNumCols(), -1),
      numCols(definitive ? g->GetNumCols() : in->GetNumCols()) {}

// Goes one way: nothing here sets definitive back to false. From this call on, column numbers mean
// group outputs instead of inner columns.
void SQLVTGroupScopeLevel::makeDefinitive() {
    definitive = true;
    group->SetDefinitive();
    numCols = group->GetNumCols();
}

// The flag is set only while the group is not definitive, so after one aggregate has passed this
// check, later ones pass too.
void SQLVTGroupScopeLevel::failOnEarlierReference() const {
    if (hasEarlierReference) throw NotGrouping(earlierReference);
}

// The answer stays in the inner numbering because an aggregate's argument is computed on the
// child's rows, before grouping. An unknown name returns false and leaves the group's state alone.
Bool SQLVTGroupScopeLevel::GetGroupedTableColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) {
    if (!inner->GetColumnInfo(qualifier, name, info)) return false;
    if (info->kind == 1)
        throw SQLException("42I20", 0,
                           SQLString("Aggregate function on combined column '") +
                               SQLString(SQLVTQualifiedName(qualifier, name).c_str()) + SQLString("'"));
    failOnEarlierReference();
    makeDefinitive();
    return true;
}

void SQLVTGroupScopeLevel::GetAggregateInfo(RefPtr<SQLVTSCValueExpr> argument, SQLSetFuncSpec function,
                                            SQLVTColumnInfo *info) {
    failOnEarlierReference();
    // A null argument stands for COUNT(*), whose spec does not keep the function.
    const SQLVTGroupSpec spec = argument.Get() ? SQLVTGroupSpec(function, argument) : SQLVTGroupSpec(function);
    const int position = group->FindOrAddGroupSpec(spec, nullptr);
    // Must follow the registration, so that numCols already counts the new output.
    makeDefinitive();
    info->Clear();
    info->column = position;
    info->descriptor = group->GetColumnDescriptor(position);
    info->nullSpec = SQL_NULLSPEC_1;
}

// The same number can mean two columns: an inner one before the group is definitive, an output
// after.
const SQLColumnDescriptor *SQLVTGroupScopeLevel::GetColumnDescriptor(int column) const {
    return definitive ? group->GetColumnDescriptor(column) : inner->GetColumnDescriptor(column);
}

int SQLVTGroupScopeLevel::outputOf(int innerColumn, const char *qualifier, const char *name) {
    if (!group->IsGroupCol(innerColumn)) throw NotGrouping(SQLVTQualifiedName(qualifier, name));
    const int position =
        group->FindOrAddGroupSpec(SQLVTGroupSpec(innerColumn), inner->GetColumnDescriptor(innerColumn));
    // Kept for the way back in GetColumnInfoByPos: if inner column 5 became output 2,
    // innerToGroup[5] is 2.
    if (innerColumn >= 0 && innerColumn < static_cast<int>(innerToGroup.size())) innerToGroup[innerColumn] = position;
    return position;
}

Bool SQLVTGroupScopeLevel::answer(const char *qualifier, const char *name, SQLVTColumnInfo *info) {
    info->fromTable = false;
    if (!definitive) {
        // Only an aggregate seen later tells whether this reference is allowed.
        earlierReference = SQLVTQualifiedName(qualifier, name);
        hasEarlierReference = true;
        return true;
    }
    // Each part of a combined column has to be a grouping column; one that is not raises 42I19
    // under the name of the whole.
    if (info->kind == 1) {
        // Translated in a copy, so the inner level's array stays unchanged. The pointer handed out
        // holds until this level answers the next combined column, which overwrites scratch.
        scratch.assign(info->pseudoCols, info->pseudoCols + info->nrPseudoCols);
        for (int &column : scratch) column = outputOf(column, qualifier, name);
        info->pseudoCols = scratch.data();
    } else {
        info->column = outputOf(info->column, qualifier, name);
        info->descriptor = group->GetColumnDescriptor(info->column);
    }
    ReportGroupedNulls(&info->nullSpec);
    numCols = group->GetNumCols();
    return true;
}

Bool SQLVTGroupScopeLevel::GetColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) {
    // A name the inner level does not know is never remembered as an earlier reference, since
    // answer is skipped.
    return inner->GetColumnInfo(qualifier, name, info) && answer(qualifier, name, info);
}

Bool SQLVTGroupScopeLevel::GetPseudoColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) {
    return inner->GetPseudoColumnInfo(qualifier, name, info) && answer(qualifier, name, info);
}

void SQLVTGroupScopeLevel::GetColumnInfoByPos(int column, SQLVTColumnInfo *info) const {
    if (!definitive) {
        inner->GetColumnInfoByPos(column, info);
        return;
    }
    // Searches the mapping backwards, from output to inner column. The position must not be
    // negative, because -1 would match an inner column without an output.
    for (size_t c = 0; c < innerToGroup.size(); ++c) {
        if (innerToGroup[c] != column) continue;
        inner->GetColumnInfoByPos(static_cast<int>(c), info);
        info->column = column;
        info->descriptor = group->GetColumnDescriptor(column);
        info->fromTable = false;
        ReportGroupedNulls(&info->nullSpec);
        return;
    }
    // An aggregate.
    info->Clear();
    info->column = column;
    info->descriptor = group->GetColumnDescriptor(column);
}

void SQLVTGroupScopeLevel::GetColumnNullSpec(int, SQLVTNullSpec *, RefPtr<SQLVTClearUnrefKey> *) {
    SQL_ABORT("SQLVTGroupScopeLevel::GetColumnNullSpec() called");
}

Bool SQLVTGroupScopeLevel::GetTableInfo(const char *name, SQLVTTableInfo *info) {
    if (!inner->GetTableInfo(name, info)) return false;
    info->grouped = true;
    ReportGroupedNulls(&info->nullSpec);
    return true;
}

void SQLVTGroupScopeLevel::GetTableInfoByPos(int table, SQLVTTableInfo *info) {
    inner->GetTableInfoByPos(table, info);
    info->grouped = true;
    ReportGroupedNulls(&info->nullSpec);
}
