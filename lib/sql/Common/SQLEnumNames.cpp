// Enumeration names; the texts are constants, so callers may keep the pointers.
#include "sql/Common/SQLEnumNames.h"

#include "sql/Abort/SQLAbort.h"

// Maps enumeration values to constant texts, with one switch per enumeration. The functions differ
// in what an unlisted value does: type, join and trim names abort, date-time field and truth value
// names give a placeholder, and SQLGetValueTypeName falls back to the number.
const char *SQLGetTypeName(SQLType type) {
    switch (type) {
        case JSQL_INTEGER:
            return "INTEGER";
        case JSQL_STRING:
            return "STRING";
        case JSQL_REAL:
            return "REAL";
        case JSQL_DATE:
            return "DATE";
        case JSQL_TIMESTAMP:
            return "TIMESTAMP";
        case JSQL_INTERVAL_DAYS:
            return "INTERVAL DAYS";
        case JSQL_INTERVAL_SECONDS:
            return "INTERVAL SECONDS";
        case JSQL_RAW:
            return "RAW";
        case JSQL_ML_STRING:
            return "ML STRING";
        case JSQL_BLOB:
            return "BLOB";
        default:
            // Nothing is returned after the switch, so this branch relies on SQL_ABORT not coming
            // back.
            SQL_ABORT("Unexpected type %d", static_cast<int>(type));
    }
}

// Repeats the case list of SQLGetTypeName instead of calling it for every value, since its default
// branch aborts. The two lists must stay in step: a type added only there prints here as a number,
// and one added only here stops the engine. The result is a std::string because the number's text
// is built on the spot.
std::string SQLGetValueTypeName(SQLType type) {
    switch (type) {
        case JSQL_INTEGER:
        case JSQL_STRING:
        case JSQL_REAL:
        case JSQL_DATE:
        case JSQL_TIMESTAMP:
        case JSQL_INTERVAL_DAYS:
        case JSQL_INTERVAL_SECONDS:
        case JSQL_RAW:
        case JSQL_ML_STRING:
        case JSQL_BLOB:
            return SQLGetTypeName(type);
        // Named here because SQLGetTypeName has no case for arrays and would abort.
        case JSQL_ARRAY:
            return "ARRAY";
        default:
            // A value without a case, say 99, comes back as the text "99".
            return std::to_string(static_cast<int>(type));
    }
}

const char *SQLGetJoinTypeName(SQLJoinType joinType) {
    switch (joinType) {
        case SQL_INNER_JOIN:
            return "INNER JOIN";
        case SQL_LEFT_OUTER_JOIN:
            return "LEFT OUTER JOIN";
        case SQL_RIGHT_OUTER_JOIN:
            return "RIGHT OUTER JOIN";
        case SQL_FULL_OUTER_JOIN:
            return "FULL OUTER JOIN";
        default:
            SQL_ABORT("Unexpected JoinType %d", static_cast<int>(joinType));
    }
}

const char *SQLGetTrimSpecName(SQLTrimSpec trimSpec) {
    switch (trimSpec) {
        case SQL_TRIM_LEADING:
            return "LEADING";
        case SQL_TRIM_TRAILING:
            return "TRAILING";
        case SQL_TRIM_BOTH:
            return "BOTH";
        default:
            SQL_ABORT("Unknown trim spec %d", static_cast<int>(trimSpec));
    }
}

const char *SQLGetDateTimeFieldName(SQLDateTimeField field) {
    switch (field) {
        case SQL_DTF_YEAR:
            return "YEAR";
        case SQL_DTF_MONTH:
            return "MONTH";
        case SQL_DTF_DAY:
            return "DAY";
        case SQL_DTF_HOUR:
            return "HOUR";
        case SQL_DTF_MINUTE:
            return "MINUTE";
        case SQL_DTF_SECOND:
            return "SECOND";
        default:
            return "<?>";
    }
}

const char *SQLGetTruthValueName(SQLTruthValue value) {
    switch (value) {
        case TV_FALSE:
            return "FALSE";
        case TV_TRUE:
            return "TRUE";
        case TV_UNKNOWN:
            return "UNKNOWN";
        default:
            return "<?>";
    }
}
