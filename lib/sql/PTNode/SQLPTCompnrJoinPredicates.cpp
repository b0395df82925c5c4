// Company-number predicates of an ON condition: a right-side company number may follow a
// left-side one row by row; everything else must narrow a side the join cannot null out.
#include "sql/PTNode/SQLPTCompnrJoinPredicates.h"

#include <string>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"

namespace {

// Being noreturn lets callers go on to use what they have just tested, such as a null referenced,
// without an else branch.
[[noreturn]] void refuse(const std::string &message, int line) {
    throw SQLExSyntaxError("42I89", SQLString(message.c_str()), line);
}

// "table.column" of a position of the join's level.
std::string columnName(SQLVTScope *scope, int position) {
    SQLVTColumnInfo info;
    scope->GetColumnInfoByPos(position, &info);
    // A missing correlation name becomes an empty string, because building a std::string from a
    // null pointer is undefined.
    return std::string(info.correlationName ? info.correlationName : "") + "." + info.descriptor->name;
}

std::string wrongSide(const std::string &column, const char *side) {
    return "Unsupported multi company_nr join; the column '" + column + "' must identify a table from the " + side +
           " side of the join";
}

}  // namespace

// The restricted column is position and the column it must equal is other. The tests run from
// general to specific, and nothing is recorded until all have passed. With leftCols 5, position 7
// and other 4 pass, 2 and 4 are both on the left, 2 and 7 are swapped, and 7 and 8 are both on the
// right.
void SQLPTCompnrJoinPredicates::recordJoinPredicate(int position, RefPtr<SQLVTCompnrSetExpr> &expr, SQLVTScope *scope,
                                                    SQLVTreeData *treeData) {
    const SQLVTSCColumnRef *referenced = expr->GetColumnRefOfCompnrSetColumnRef();
    SQLParameter *parameter = expr->GetParameterOfCompnrSetColumnRef();
    // The expression holds a company-number reference somewhere but yields no single one, as with
    // an intersection of two join predicates.
    if (!referenced) refuse("Conflict or unsupported combination in compnr restrictions", line);
    // Only a level 0 reference counts its columns in the join's own positions, so this must come
    // before other is compared with leftCols or looked up by name.
    if (referenced->GetLevel() != 0) refuse("Outer column reference in multi company join predicate", line);
    if (type == SQL_RIGHT_OUTER_JOIN)
        refuse("company_nr join predicate is only supported in the ON clause of INNER and LEFT OUTER joins",
               referenced->GetLineNumber());
    const int other = referenced->GetColumn();
    if (onLeft(position) && onLeft(other))
        refuse("Unsupported multi company_nr join; the columns '" + columnName(scope, position) + "' and '" +
                   columnName(scope, other) + "' must identify tables from different sides of the join",
               line);
    if (onLeft(position)) refuse(wrongSide(columnName(scope, position), "right"), referenced->GetLineNumber());
    if (!onLeft(other)) refuse(wrongSide(columnName(scope, other), "left"), referenced->GetLineNumber());

    columnIds.push_back(other);
    // An expression that already carries a parameter keeps it, along with any value bound to it. A
    // new one takes the type of the left column, whose value it will receive.
    if (!parameter) {
        parameter = new SQLParameter;
        const SQLColumnDescriptor *descriptor = referenced->GetColumnDescriptor();
        parameter->SetType(descriptor->type, descriptor->length, descriptor->depth);
        treeData->AddCompnrJoinParameter(parameter);
    }
    parameters.push_back(parameter);
    if (expr->IsCompnrSetColumnRef())
        expr->AsCompnrSetColumnRef()->SetParameter(parameter);
    else
        expr = RefPtr<SQLVTCompnrSetExpr>(new SQLVTCompnrSetColumnRef(referenced, parameter));
}

// The column ids and parameters are appended and never cleared, so one object serves one Apply
// call.
void SQLPTCompnrJoinPredicates::Apply(SQLVTCompnrRestrictionMap *restrictions, SQLVTScope *scope,
                                      SQLVTreeData *treeData) {
    Bool applied = false, notApplied = false;
    SQLVTCompnrRestrictionMap::Stepper step(*restrictions);
    for (Bool more = step.First(); more; more = step.Next()) {
        const int position = step.GetCurrentKey();
        RefPtr<SQLVTCompnrSetExpr> &expr = step.GetCurrentValue();
        // Inside the loop on purpose: a FULL OUTER join without company restrictions passes, and
        // the first restriction of any kind is refused.
        if (type == SQL_FULL_OUTER_JOIN)
            refuse(std::string(ansi ? "company_nr" : "_compnr") + " join predicate used in a FULL OUTER join", line);
        if (expr->ContainsCompnrSetColumnRef()) recordJoinPredicate(position, expr, scope, treeData);
        // An outer join returns the unmatched rows of its preserved side whatever the ON condition
        // says, so that side must not be narrowed. With leftCols 5 in a LEFT OUTER join, position
        // 7 narrows its table and position 3 does not.
        const Bool narrows = type == SQL_INNER_JOIN || (type == SQL_LEFT_OUTER_JOIN && !onLeft(position)) ||
                             (type == SQL_RIGHT_OUTER_JOIN && onLeft(position));
        if (!narrows) {
            notApplied = true;
            continue;
        }
        SQLVTColumnInfo info;
        scope->GetColumnInfoByPos(position, &info);
        // One column can have several generators, and each has to take the restriction. expr
        // already carries its parameter here, because recordJoinPredicate ran first.
        for (Bool t = info.generators.First(); t; t = info.generators.Next())
            info.generators.GetCurrent()->IntersectCompnrSetExpr(expr);
        applied = true;
    }
    // A restriction that could not be applied is an error only when no other one was. An empty map
    // leaves both flags false and passes.
    if (notApplied && !applied) {
        const char *branch =
            type == SQL_LEFT_OUTER_JOIN    ? "; the right hand branch of the LEFT OUTER JOIN is not restricted"
            : type == SQL_RIGHT_OUTER_JOIN ? "; the left hand branch of the RIGHT OUTER JOIN is not restricted"
                                           : "; none of the branches of the FULL OUTER JOIN is restricted";
        refuse(std::string("Unsupported company join predicate") + branch, line);
    }
}
