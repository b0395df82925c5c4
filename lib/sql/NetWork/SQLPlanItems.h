// Items of a driver's plan shared by the row sources and the network fetch. A type without a token (ML_STRING, BLOB,
// ARRAY) cannot travel in a plan: the serialisation raises SQLExUnsupported instead, which the push-downs catch so that
// the work stays in the engine and user SQL never stops the process.
#pragma once

#include "sql/include/SQLBasicTypes.h"

#include "sql/Templates/Instances/SQLListInstances.h"

class SQLTokenString;
class SQLHints;
class SQLRSGroupCol;
class SQLRSGroupSpec;
class SQLRSNetFetchParams;

Bool SQLPlanHasType(SQLType type);
// Raises SQLExUnsupported (QP999, 215) for a type without a token.
void SQLRequirePlanType(SQLType type);
// Appends the type's token, or raises as SQLRequirePlanType.
void SQLAppendPlanType(SQLTokenString *target, SQLType type);

// SQLNWTRSHints, the items of the hints that are set, SQLNWTTerminator.
void SQLAppendHintItems(SQLTokenString *target, const SQLHints &hints);
// SQLNWTRSSort, the count, per spec its column, language and order.
void SQLAppendSortItems(SQLTokenString *target, SQLSortSpecList *specs);
// SQLNWTRSGroup, the grouping columns, then the group specs with their arguments.
void SQLAppendGroupItems(SQLTokenString *target, List<SQLRSGroupCol> *columns, List<SQLRSGroupSpec> *specs, int level,
                         SQLRSNetFetchParams *outer);
