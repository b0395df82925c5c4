// FALSE dominates AND, TRUE dominates OR, UNKNOWN otherwise.
#include "sql/Type/SQLTruthValueLogic.h"

// Combines truth values by testing for the dominant operand first, so FALSE AND UNKNOWN is FALSE
// while TRUE AND UNKNOWN stays UNKNOWN.
SQLTruthValue TVAnd(SQLTruthValue a, SQLTruthValue b) {
    if (a == TV_FALSE || b == TV_FALSE) return TV_FALSE;
    if (a == TV_TRUE && b == TV_TRUE) return TV_TRUE;
    return TV_UNKNOWN;
}

SQLTruthValue TVOr(SQLTruthValue a, SQLTruthValue b) {
    if (a == TV_TRUE || b == TV_TRUE) return TV_TRUE;
    if (a == TV_FALSE && b == TV_FALSE) return TV_FALSE;
    return TV_UNKNOWN;
}

// UNKNOWN is its own negation.
SQLTruthValue TVNot(SQLTruthValue a) {
    if (a == TV_TRUE) return TV_FALSE;
    if (a == TV_FALSE) return TV_TRUE;
    return TV_UNKNOWN;
}
