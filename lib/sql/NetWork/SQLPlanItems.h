// Items of a driver's plan shared by the row sources and the network fetch. A type without a token (ML_STRING, BLOB,
// ARRAY) cannot travel in a plan: the serialisation raises SQLExUnsupported instead, which the push-downs catch so that
// the work stays in the engine and user SQL never stops the process.
#pragma once

#include <cstddef>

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

// A driver reads a SQLNWTbs2 item as a signed 16-bit number and a memory item's length as an
// unsigned 16-bit one. These appenders refuse what does not fit before they write anything:
// SQLExUnsupported (QP999, 215) names the item and the limit, so that a push-down keeps the
// work in the engine and a plan the driver must run fails its statement. A cut value would
// let the driver read the rest of the plan as other items.
// A list's element count: at most 32767.
void SQLAppendPlanCount(SQLTokenString *target, long long count, const char *list);
// Any other 16-bit number (column, level, language, company): -32768 to 32767.
void SQLAppendPlanBs2(SQLTokenString *target, long long value, const char *what);
// At most 65535 bytes.
void SQLAppendPlanMemory(SQLTokenString *target, const void *bytes, std::size_t length, const char *what);
// A table's name and company, the head of a table read and of a searched DELETE or UPDATE.
void SQLAppendPlanTable(SQLTokenString *target, const char *table, int compnr);

// SQLNWTRSHints, the items of the hints that are set, SQLNWTTerminator.
void SQLAppendHintItems(SQLTokenString *target, const SQLHints &hints);
// SQLNWTRSSort, the count, per spec its column, language and order.
void SQLAppendSortItems(SQLTokenString *target, SQLSortSpecList *specs);
// SQLNWTRSGroup, the grouping columns, then the group specs with their arguments.
void SQLAppendGroupItems(SQLTokenString *target, List<SQLRSGroupCol> *columns, List<SQLRSGroupSpec> *specs, int level,
                         SQLRSNetFetchParams *outer);
