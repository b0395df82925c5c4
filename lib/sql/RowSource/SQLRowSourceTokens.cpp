// How the row sources write themselves into a driver's plan: their token, their own items,
// their conditions or expressions, then their inputs. Operators that exist only in the
// engine (put in after optimisation) are never part of a plan.
#include "sql/Abort/SQLAbort.h"
#include "sql/NetWork/SQLPlanItems.h"
#include "sql/NetWork/SQLTokenString.h"
#include "sql/RowSource/SQLRSClearUnref.h"
#include "sql/RowSource/SQLRSCloner.h"
#include "sql/RowSource/SQLRSCompnrTable.h"
#include "sql/RowSource/SQLRSConstLeftOuterJoin.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSGroup.h"
#include "sql/RowSource/SQLRSHashProbe.h"
#include "sql/RowSource/SQLRSHints.h"
#include "sql/RowSource/SQLRSJoin.h"
#include "sql/RowSource/SQLRSNullify.h"
#include "sql/RowSource/SQLRSPrepare.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSort.h"
#include "sql/RowSource/SQLRSUnion.h"

// Turns an operator tree into a flat plan by recursion: an operator appends its own part to the
// shared target and then calls the same method on its child, or on left and then right. The result
// is a prefix encoding without end marks, so a reader must know from what it has read how many
// inputs follow. level and outer are handed down unchanged for the expressions to use. The order
// of the appends is therefore the format itself, and changing it here changes what the receiving
// side must parse. Operators that must not be in a plan abort instead.
void SQLRSFilter::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTRSFilter);
    condition->createTokenString(target, level, outer);
    child->createTokenString(target, level, outer);
}

void SQLRSSort::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    // No operator token is appended here, so whatever marks the sort in the plan has to come from
    // this helper; the group and the hints work the same way.
    SQLAppendSortItems(target, specs);
    child->createTokenString(target, level, outer);
}

void SQLRSGroup::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    SQLAppendGroupItems(target, groupColumns, specs, level, outer);
    child->createTokenString(target, level, outer);
}

void SQLRSProject::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTRSProject);
    target->AppendToken(distinct ? SQLNWTDistinct : SQLNWTAll);
    // The count goes before the expressions because nothing marks the end of the list.
    SQLAppendPlanCount(target, list->NrElements(), "select list");
    // The list itself holds the position of this walk, so nothing called from the loop may walk
    // the same list.
    for (Bool more = list->First(); more; more = list->Next())
        list->GetCurrent()->createTokenString(target, level, outer);
    child->createTokenString(target, level, outer);
}

void SQLRSHints::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    SQLAppendHintItems(target, hints);
    child->createTokenString(target, level, outer);
}

void SQLRSJoin::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTRSJoin);
    target->AppendJoinType(type);
    // The condition is optional, but its place in the plan is not: SQLNWTNull fills it, so that
    // the left input is not read as the condition.
    if (condition)
        condition->createTokenString(target, level, outer);
    else
        target->AppendToken(SQLNWTNull);
    // Only the order tells the two inputs apart, which matters for a join type that is not
    // symmetric.
    left->createTokenString(target, level, outer);
    right->createTokenString(target, level, outer);
}

void SQLRSHashProbe::createTokenString(SQLTokenString *, int, SQLRSNetFetchParams *) {
    // The parent has already appended its own token when this is reached, so target then holds the
    // start of a plan.
    SQL_ABORT("Unexpected message SQLRSHashProbe::createTokenString");
}

void SQLRSConstLeftOuterJoin::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTRSConstLeftOuterJoin);
    // No join type and no second input are written, unlike the plain join; a missing condition is
    // again filled by SQLNWTNull.
    if (condition)
        condition->createTokenString(target, level, outer);
    else
        target->AppendToken(SQLNWTNull);
    child->createTokenString(target, level, outer);
}

void SQLRSUnion::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTRSUnion);
    // The choice travels as the number 1 or 0 here, while the projection writes its distinct
    // choice as a token.
    target->AppendBs2(all ? 1 : 0);
    left->createTokenString(target, level, outer);
    right->createTokenString(target, level, outer);
}

void SQLRSPrepare::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTRSPrepare);
    child->createTokenString(target, level, outer);
}

// A null generator, a per-company template, clear/unref and the cloner never travel.
void SQLRSNullify::createTokenString(SQLTokenString *, int, SQLRSNetFetchParams *) {
    SQL_ABORT("Unexpected message SQLRSNullify::createTokenString");
}

void SQLRSCompnrTable::createTokenString(SQLTokenString *, int, SQLRSNetFetchParams *) {
    SQL_ABORT("Unexpected message SQLRSCompnrTable::createTokenString");
}

void SQLRSClearUnref::createTokenString(SQLTokenString *, int, SQLRSNetFetchParams *) {
    SQL_ABORT("Unexpected message SQLRSClearUnref::createTokenString");
}

void SQLRSCloner::createTokenString(SQLTokenString *, int, SQLRSNetFetchParams *) {
    SQL_ABORT("Unexpected message SQLRSCloner::createTokenString");
}
