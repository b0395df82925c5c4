// The type rules of comparisons: which common type two sides are compared in.
#pragma once

#include "sql/Type/SQLTypeSet.h"

enum SQLVTSCScanResult : int { SQL_SCAN_FOUND = 0, SQL_SCAN_NO_RULE = 1, SQL_SCAN_AMBIGUOUS = 2 };

// Walks the comparison rules over the possible types of both sides; stores the common type
// in *result when one is found.
SQLVTSCScanResult ScanComparisonRules(const SQLTypeSet *left, const SQLTypeSet *right, SQLType *result);
// True when t is target, or a value of t can be read as target (INTEGER and the date-time
// types as REAL, the date-time types as INTEGER).
Bool IsSubOrDowncastableType(SQLType t, SQLType target);
