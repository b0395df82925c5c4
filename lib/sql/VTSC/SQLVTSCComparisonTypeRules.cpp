// The ten comparison rules, in the order they are tried, and the scan over them.
#include "sql/VTSC/SQLVTSCComparisonTypeRules.h"

namespace {

// Finds the common type of a comparison by testing each rule's left and right types against the
// type sets of the two sides. The first rule that fits fixes the type, and a later fit must be
// readable as that type, which is why the numeric rules have to come first in the table.
struct ComparisonRule {
    SQLType left;
    SQLType right;
    SQLType result;
};

constexpr ComparisonRule cComparisonRules[] = {
    {JSQL_REAL, JSQL_REAL, JSQL_REAL},
    {JSQL_REAL, JSQL_INTEGER, JSQL_REAL},
    {JSQL_INTEGER, JSQL_REAL, JSQL_REAL},
    {JSQL_INTEGER, JSQL_INTEGER, JSQL_INTEGER},
    {JSQL_DATE, JSQL_DATE, JSQL_DATE},
    {JSQL_TIMESTAMP, JSQL_TIMESTAMP, JSQL_TIMESTAMP},
    {JSQL_INTERVAL_DAYS, JSQL_INTERVAL_DAYS, JSQL_INTERVAL_DAYS},
    {JSQL_INTERVAL_SECONDS, JSQL_INTERVAL_SECONDS, JSQL_INTERVAL_SECONDS},
    {JSQL_STRING, JSQL_STRING, JSQL_STRING},
    {JSQL_RAW, JSQL_RAW, JSQL_RAW},
};

Bool IsDateTime(SQLType t) {
    return t == JSQL_DATE || t == JSQL_TIMESTAMP || t == JSQL_INTERVAL_DAYS || t == JSQL_INTERVAL_SECONDS;
}

}  // namespace

Bool IsSubOrDowncastableType(SQLType t, SQLType target) {
    if (t == target) return true;
    if (target == JSQL_REAL) return t == JSQL_INTEGER || IsDateTime(t);
    if (target == JSQL_INTEGER) return IsDateTime(t);
    return false;
}

SQLVTSCScanResult ScanComparisonRules(const SQLTypeSet *left, const SQLTypeSet *right, SQLType *result) {
    Bool found = false;
    SQLType type = JSQL_UNDEFINED;
    for (const ComparisonRule &rule : cComparisonRules) {
        if (!left->Contains(rule.left) || !right->Contains(rule.right)) continue;
        // Two integer constants fit INTEGER first and then the four date-time rules, all readable
        // as INTEGER, so INTEGER stands; two sides that allow just DATE and TIMESTAMP are
        // ambiguous.
        if (!found) {
            found = true;
            type = rule.result;
        } else if (!IsSubOrDowncastableType(rule.result, type)) {
            return SQL_SCAN_AMBIGUOUS;
        }
    }
    if (!found) return SQL_SCAN_NO_RULE;
    *result = type;
    return SQL_SCAN_FOUND;
}
