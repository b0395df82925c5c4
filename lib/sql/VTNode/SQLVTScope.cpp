// The scope stack: lookups from the innermost query outward, with the identifier's line on
// every error a level raises.
#include "sql/VTNode/SQLVTScope.h"

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"

// Lookups walk the array from the top down, so an inner name hides the same name further out. A
// hit reports its distance from the current top, which GetColumnDescriptor turns back into an
// index, so that distance is valid only while the stack height stays the same. Levels still pushed
// at the end are deleted here.
SQLVTScope::~SQLVTScope() {
    while (count > 0) delete levels[--count];
}

void SQLVTScope::Push(SQLVTScopeLevel *level) {
    if (count == kMaxLevels) {
        // Ownership passes even when the push fails, so the caller must not delete the level after
        // the exception.
        delete level;
        // Deeply nested derived tables reach here; subqueries stop earlier (42I58).
        throw SQLExSyntaxError("42I00", "Statement exceeds the maximum of 10 nested query levels", 0);
    }
    levels[count++] = level;
}

SQLVTScopeLevel *SQLVTScope::Pop() { return count > 0 ? levels[--count] : nullptr; }

Bool SQLVTScope::lookUp(const char *qualifier, const char *name, SQLVTColumnInfo *info, Bool grouped) {
    for (int i = count - 1; i >= 0; --i) {
        const Bool found = grouped ? levels[i]->GetGroupedTableColumnInfo(qualifier, name, info)
                                   : levels[i]->GetColumnInfo(qualifier, name, info);
        if (found) {
            // Zero or negative: with three levels, a hit at index 1 gives 1 - 2 = -1.
            info->levelDistance = i - (count - 1);
            return true;
        }
    }
    return false;
}

Bool SQLVTScope::GetColumnInfo(const SQLVTSCIdentifier *id, SQLVTColumnInfo *info, Bool grouped) {
    try {
        if (lookUp(id->GetQualifier(), id->GetName(), info, grouped)) return true;
        // A dotted token with no such table may still name a column "x.y".
        return !id->IsSingleReading() && lookUp(nullptr, id->GetText(), info, grouped);
    } catch (const SQLExSyntaxError &) {
        // Passed on unchanged because it already has a line; this handler must precede the
        // SQLException one, which would wrap it again.
        throw;
    } catch (const SQLException &e) {
        throw SQLExSyntaxError(e.GetSQLState(), *e.GetMessageText(), id->GetLineNumber());
    }
}

Bool SQLVTScope::GetTableInfo(const char *name, SQLVTTableInfo *info) {
    for (int i = count - 1; i >= 0; --i) {
        if (levels[i]->GetTableInfo(name, info)) {
            info->levelDistance = i - (count - 1);
            return true;
        }
    }
    return false;
}

void SQLVTScope::GetAggregateInfo(RefPtr<SQLVTSCValueExpr> argument, SQLSetFuncSpec function, SQLVTColumnInfo *info) {
    try {
        // Outer levels are not tried, and at least one level must be pushed.
        top()->GetAggregateInfo(argument, function, info);
    } catch (const SQLExSyntaxError &) {
        throw;
    } catch (const SQLException &e) {
        throw SQLExSyntaxError(e.GetSQLState(), *e.GetMessageText(), argument.Get() ? argument->GetLineNumber() : 0);
    }
    info->levelDistance = 0;
}

const SQLColumnDescriptor *SQLVTScope::GetColumnDescriptor(int level, int column) const {
    return levels[count - 1 + level]->GetColumnDescriptor(column);
}
