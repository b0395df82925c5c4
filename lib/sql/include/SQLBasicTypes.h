// Small value vocabularies shared by every layer of the SQL engine.
#pragma once

using Bool = bool;

// Value types; single bits so that sets of types are masks.
enum SQLType : int {
    JSQL_UNDEFINED = 0,
    JSQL_INTEGER = 1,
    JSQL_STRING = 2,
    JSQL_REAL = 4,
    JSQL_DATE = 8,
    JSQL_TIMESTAMP = 16,
    JSQL_INTERVAL_DAYS = 32,
    JSQL_INTERVAL_SECONDS = 64,
    JSQL_ARRAY = 128,
    JSQL_RAW = 256,
    JSQL_ML_STRING = 512,
    JSQL_BLOB = 1024,
};

// Three-valued logic; single bits so that conditions can collect the values they may take.
enum SQLTruthValue : int {
    TV_FALSE = 1,
    TV_TRUE = 2,
    TV_UNKNOWN = 4,
};

enum SQLJoinType : int {
    SQL_INNER_JOIN = 0,
    SQL_LEFT_OUTER_JOIN = 1,
    SQL_RIGHT_OUTER_JOIN = 2,
    SQL_FULL_OUTER_JOIN = 3,
};

enum SQLTrimSpec : int {
    SQL_TRIM_LEADING = 0,
    SQL_TRIM_TRAILING = 1,
    SQL_TRIM_BOTH = 2,
};

enum SQLDateTimeField : int {
    SQL_DTF_YEAR = 0,
    SQL_DTF_MONTH = 1,
    SQL_DTF_DAY = 2,
    SQL_DTF_HOUR = 3,
    SQL_DTF_MINUTE = 4,
    SQL_DTF_SECOND = 5,
};

enum SQLCompOperator : int {
    SQL_COMP_EQ = 0,
    SQL_COMP_NE = 1,
    SQL_COMP_LT = 2,
    SQL_COMP_GT = 3,
    SQL_COMP_LE = 4,
    SQL_COMP_GE = 5,
};

// How a string column's length is known.
enum SQLStrVariance : int {
    SQL_VARIANCE_FIXED = 1,
    SQL_VARIANCE_EXEC_FIXED = 2,
    SQL_VARIANCE_VARIABLE = 3,
};
