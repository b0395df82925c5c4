// Search conditions and value expressions of a plan as SQLite SQL with the engine's semantics:
// constants, references, conditions, subqueries, CASE and COALESCE.
#include "engine_functions.h"
#include "sql_translator.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

namespace msqlite {

namespace {

// Nesting beyond this is refused: the reader recurses once per level (SQLite's parser refuses
// far less deep SQL at prepare).
constexpr int kMaxNesting = 200;
// Translated SQL beyond these is refused (row comparisons, IN sets and CASE repeat their
// operands): one node's, and all nodes' together.
constexpr size_t kMaxSql = 1 << 20;
// Both limits are counted in bytes: 1 << 20 is 1048576 for one node, and 16 << 20 is 16777216 for
// everything one Translator has charged through spend().
constexpr size_t kMaxTotalSql = 16 << 20;

bool is_number(SQLType t) { return t == JSQL_INTEGER || t == JSQL_REAL; }

// Types the engine's value comparison accepts together.
bool comparable(SQLType a, SQLType b) { return a == b || (is_number(a) && is_number(b)); }

// Either sign is enough: SQL kept per element, or a type depth other than 1. Most operators accept
// only values for which this is false.
bool is_array(const SqlExpr &e) { return !e.elements.empty() || e.type.depth != 1; }

// Hands its argument back, so a caller can use it in place or call it only for the refusal. The
// text in `where` completes the diagnostic.
const SqlExpr &scalar(const SqlExpr &e, const char *where) {
    if (is_array(e) || e.type.type == JSQL_ML_STRING || e.type.type == JSQL_BLOB)
        not_runnable(std::string("an array, multi-language or BLOB value in ") + where + " is not run by this driver");
    return e;
}

// A text of exactly kMaxSql bytes still passes. The result refers to the argument, so a caller
// that passes a temporary must copy it within the same expression.
const std::string &checked(const std::string &sql) {
    if (sql.size() > kMaxSql) not_runnable("the expression is too large for this driver");
    return sql;
}

// A value converted to the type of a CASE or COALESCE result.
std::string as_type(const SqlExpr &e, SQLType type) {
    // SQLite keeps the type of whichever branch it picks, so without the cast a REAL result would
    // come out as INTEGER on some rows.
    if (type == JSQL_REAL && e.type.type == JSQL_INTEGER) return "CAST(" + e.sql + " AS REAL)";
    return e.sql;
}

// The position after the parenthesis that opens at `at`, or after the quoted text that starts
// there; npos when it does not close.
size_t past_group(std::string_view s, size_t at) {
    // For "(a)+b" from 0 the depth rises to 1 at "(", falls to 0 at ")", and the result is 3.
    // Parentheses inside quotes are jumped over and do not count.
    int depth = 0;
    for (size_t i = at; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\'' || c == '"') {
            size_t end = s.find(c, i + 1);
            if (end == std::string_view::npos) return end;
            i = end;
            // At depth 0 the quoted text was itself the start, so its end is the answer. Inside
            // parentheses the scan goes on, and a doubled quote simply closes one text and opens
            // the next.
            if (depth == 0) return i + 1;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

bool name_char(char c) {
    // The cast matters because isalnum is undefined for negative char values. A minus sign is left
    // out on purpose of the test: "-5" or "1e-05" is not one name and gets parentheses from
    // sql_operand.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == ':' || c == '?';
}

// One name, number, literal, call or parenthesized whole.
bool primary(std::string_view s) {
    // Accepts "t.a", "f(x)" and "(a)", and rejects "a || b" at the space and "(a)+(b)" because
    // past_group stops at 3, where a "+" follows. A wrong true would let a neighbouring operator
    // bind into the text; a wrong false only costs a pair of parentheses.
    size_t i = 0;
    while (i < s.size() && (name_char(s[i]) || s[i] == '"')) {
        if (s[i] == '"') {
            size_t end = past_group(s, i);
            if (end == std::string_view::npos) return false;
            i = end;
        } else {
            ++i;
        }
    }
    if (i == s.size()) return i > 0;
    if (s[i] != '(' && s[i] != '\'') return false;
    // A quote may follow a name only as the X prefix of a blob literal.
    if (s[i] == '\'' && i > 0 && !(i == 1 && (s[0] == 'X' || s[0] == 'x'))) return false;
    // The literal 'a''b' is walked in two steps: past_group gives 3, where the second quote of the
    // pair stands, then 6, which is the end of the text.
    for (size_t end = past_group(s, i); end != std::string_view::npos; end = past_group(s, end)) {
        if (end == s.size()) return true;
        if (s[end] != '\'') return false;  // '' inside a literal
    }
    return false;
}

// The longest list sql_list writes without grouping, and also the largest number of groups it
// makes at one level.
constexpr size_t kFlatList = 8;

// A condition as an operand of an operator that binds as `op` does.
std::string bound(const Cond &c, Binding op) { return c.binding < op ? "(" + c.sql + ")" : c.sql; }

// The collation is written on the operand that stands on the left: SQLite lets an explicit COLLATE
// there govern the whole comparison, so the right operand needs none. Parentheses come first
// because COLLATE binds tighter than other operators.
std::string collated(const SqlExpr &e) {
    return e.type.type == JSQL_STRING ? sql_operand(e.sql) + " COLLATE " + kStringCollation : sql_operand(e.sql);
}

}  // namespace

std::string sql_operand(const std::string &sql) { return primary(sql) ? sql : "(" + sql + ")"; }

// Joins items with an associative operator. A flat chain of n operands parses into a tree n levels
// deep, which SQLite limits, so a long list becomes nested groups whose depth grows only with the
// logarithm of n. The caller parenthesizes items that bind weaker than `op`; an empty list gives
// an empty text.
std::string sql_list(const std::vector<std::string> &items, const char *op) {
    std::string out;
    if (items.size() <= kFlatList) {
        for (size_t i = 0; i < items.size(); ++i) out += (i ? op : "") + items[i];
        return out;
    }
    // Rounded up so that there are at most 8 groups and the last call joins them flat. With 100
    // items the chunk is (100 + 7) / 8 = 13: seven groups of 13 and one of 9, each split again by
    // the recursion.
    size_t chunk = (items.size() + kFlatList - 1) / kFlatList;
    std::vector<std::string> groups;
    for (size_t at = 0; at < items.size(); at += chunk) {
        std::vector<std::string> part(items.begin() + long(at),
                                      items.begin() + long(std::min(items.size(), at + chunk)));
        groups.push_back(part.size() == 1 ? part[0] : "(" + sql_list(part, op) + ")");
    }
    return sql_list(groups, op);
}

// The common exit for a plan that is readable but that this driver does not run. Plans whose items
// are broken go through the reader's fail() instead.
void not_runnable(const std::string &text) { throw NotRunnable("QP999", 215, text); }

// Three-valued OR, used here to merge nullability: FALSE with UNKNOWN stays UNKNOWN, and one TRUE
// decides.
SQLTruthValue tv_or(SQLTruthValue a, SQLTruthValue b) {
    if (a == TV_TRUE || b == TV_TRUE) return TV_TRUE;
    if (a == TV_FALSE && b == TV_FALSE) return TV_FALSE;
    return TV_UNKNOWN;
}

// Holds one level of depth for the life of a value() or condition() call. Both share the counter,
// so conditions nested in values and values nested in conditions are bounded together: 200 levels
// pass and the next is refused.
struct Nesting {
    explicit Nesting(Translator &t) : t_(t) {
        if (++t_.depth_ > kMaxNesting)
            not_runnable("an expression nested deeper than " + std::to_string(kMaxNesting) +
                         " levels is not run by this driver");
    }
    ~Nesting() { --t_.depth_; }
    Translator &t_;
};

SQLType read_type(PlanReader &r) {
    static constexpr std::pair<uint16_t, SQLType> kTypes[] = {
        {SQLNWTTypeString, JSQL_STRING},
        {SQLNWTTypeInteger, JSQL_INTEGER},
        {SQLNWTTypeReal, JSQL_REAL},
        {SQLNWTTypeDate, JSQL_DATE},
        {SQLNWTTypeTimeStamp, JSQL_TIMESTAMP},
        {SQLNWTTypeIntervalDays, JSQL_INTERVAL_DAYS},
        {SQLNWTTypeIntervalSeconds, JSQL_INTERVAL_SECONDS},
        {SQLNWTTypeRaw, JSQL_RAW},
    };
    // The token is only peeked at and is consumed on a match, so an unknown code is reported with
    // the reader still standing on it. BLOB and multi-language types are not in the table and fail
    // here.
    uint16_t code = r.peek_token();
    for (auto [token, type] : kTypes)
        if (token == code) {
            r.token();
            return type;
        }
    r.fail("token " + std::to_string(code) + " is not a type");
}

std::string sql_blob(std::string_view bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "X'";
    // The loop variable is unsigned so that bytes from 0x80 up do not give a negative index. The
    // bytes 0A FF become X'0AFF', and no bytes become X''.
    for (unsigned char c : bytes) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out + "'";
}

// Printable ASCII is written as a literal with its quotes doubled, so it's becomes 'it''s'. Text
// with any other byte goes through a blob, because a NUL would end the statement text and other
// bytes would depend on how the text is read; the cast keeps the bytes as they are.
std::string sql_text(std::string_view bytes) {
    bool plain = true;
    for (unsigned char c : bytes) plain = plain && c >= 0x20 && c < 0x7f;
    if (!plain) return "CAST(" + sql_blob(bytes) + " AS TEXT)";
    std::string out = "'";
    for (char c : bytes) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// The sign is tested before the conversion, since a negative count would turn into a huge size_t
// and drive the loops that read that many values.
size_t Translator::count2() {
    int16_t n = r_.bs2();
    if (n < 0) r_.fail("negative count " + std::to_string(n));
    return size_t(n);
}

// The upper bound keeps a broken 32-bit count from driving a long run of reads.
size_t Translator::count4() {
    int32_t n = r_.bs4();
    if (n < 0 || n > 65535) r_.fail("count " + std::to_string(n) + " out of range");
    return size_t(n);
}

// The plan repeats the number of arguments. A mismatch must stop the translation, because the
// items that follow would be read as the wrong operands.
void Translator::arguments(size_t n) {
    size_t got = count2();
    if (got != n) r_.fail(std::to_string(got) + " arguments where the function takes " + std::to_string(n));
}

std::vector<SqlExpr> Translator::values(size_t n) {
    std::vector<SqlExpr> out;
    for (size_t i = 0; i < n; ++i) out.push_back(value());
    return out;
}

// A null token in the place of a value means that the clause has none, such as a CASE without
// ELSE. It is consumed, so the reader stands on the next item either way.
std::optional<SqlExpr> Translator::optional_value() {
    if (r_.take(SQLNWTNull)) return std::nullopt;
    return value();
}

// Reads the value that follows a constant's token, in the width that token implies. Dates and
// timestamps stay plain numbers in the SQL and only their type tells them apart from integers. A
// constant is never NULL, which later lets order_key leave out the NULLS clause.
SqlExpr Translator::constant(uint16_t code) {
    SqlExpr e;
    e.type.nullable = TV_FALSE;
    switch (code) {
        case SQLNWTVEStringConst: {
            std::string_view s = r_.memory();
            e.sql = sql_text(s);
            e.type.type = JSQL_STRING;
            e.type.length = uint32_t(s.size());
            e.type.multibyte = s.find('\x9b') != std::string_view::npos;
            return e;
        }
        case SQLNWTVERawConst: {
            std::string_view s = r_.memory();
            e.sql = sql_blob(s);
            e.type.type = JSQL_RAW;
            e.type.length = uint32_t(s.size());
            return e;
        }
        case SQLNWTVEIntegerConst:
            e.sql = std::to_string(r_.bs4());
            e.type.type = JSQL_INTEGER;
            return e;
        case SQLNWTVEDateConst:
            e.sql = std::to_string(r_.bs4());
            e.type.type = JSQL_DATE;
            return e;
        case SQLNWTVETimeStampConst:
            e.sql = std::to_string(r_.bs8());
            e.type.type = JSQL_TIMESTAMP;
            return e;
        default: {  // SQLNWTVERealConst
            double d = r_.real();
            e.type.type = JSQL_REAL;
            // SQLite turns a NaN into NULL.
            if (std::isnan(d)) not_runnable("a REAL constant that is not a number is not run by this driver");
            if (std::isinf(d)) {
                // SQLite has no word for infinity, but a literal too large for a double is read as
                // one.
                e.sql = d > 0 ? "9e999" : "(-9e999)";
                return e;
            }
            char text[40];
            // Seventeen significant digits bring back exactly the same double.
            std::snprintf(text, sizeof text, "%.17g", d);
            e.sql = text;
            // "%.17g" prints 2.0 as "2", which SQLite would take for an INTEGER and then divide as
            // one. The added ".0" keeps it REAL.
            if (e.sql.find_first_of(".e") == std::string::npos) e.sql += ".0";
            // Without the parentheses a minus sign written before the constant would form "--",
            // which starts a comment in SQL.
            if (e.sql[0] == '-') e.sql = "(" + e.sql + ")";
            return e;
        }
    }
}

SqlExpr Translator::parameter() {
    int32_t id = r_.bs4();
    OutType t;
    t.type = read_type(r_);
    int32_t length = r_.bs4();
    int32_t depth = r_.bs4();
    // Depth 1 is a scalar; a greater depth makes the parameter an array for is_array.
    if (depth < 1 || depth > 65535) r_.fail("parameter of depth " + std::to_string(depth));
    t.length = uint32_t(length);
    t.depth = depth;
    // The plan carries no value for the parameter, so the wider assumption is made: a STRING may
    // hold multibyte text, and below, any parameter may be NULL.
    t.multibyte = t.type == JSQL_STRING;
    t.variance = 2;
    t.nullable = TV_TRUE;
    return s_.parameter_ref(id, t);
}

// value() and condition() charge every node with its whole text, operands included, so a piece
// nested ten levels deep counts ten times. The limit therefore bounds the copying work and not
// just the size of the final SQL.
void Translator::spend(size_t bytes) {
    spent_ += bytes;
    if (spent_ > kMaxTotalSql) not_runnable("the expression is too large for this driver");
}

// The entry for every nested value: it guards the depth and the size around value_node, so the
// operator methods should read operands through here and not call value_node themselves. The SQL
// of array elements is charged to the total as well.
SqlExpr Translator::value() {
    Nesting nesting(*this);
    SqlExpr e = value_node();
    size_t bytes = checked(e.sql).size();
    for (const std::string &element : e.elements) bytes += element.size();
    spend(bytes);
    return e;
}

// The counterpart of value() for conditions, with the same depth counter and the same total.
Cond Translator::condition() {
    Nesting nesting(*this);
    Cond c = condition_node();
    spend(checked(c.sql).size());
    return c;
}

// The plan is in prefix form: an operator's token comes first and its operands follow. Each method
// called here must consume exactly its own items, in plan order, or the rest of the plan is
// misread.
SqlExpr Translator::value_node() {
    // Taken before the token is read, so that the message for an unknown token names where the
    // item starts.
    size_t at = r_.offset();
    uint16_t code = r_.token();
    SqlExpr e;
    switch (code) {
        case SQLNWTVEStringConst:
        case SQLNWTVERawConst:
        case SQLNWTVEIntegerConst:
        case SQLNWTVERealConst:
        case SQLNWTVEDateConst:
        case SQLNWTVETimeStampConst:
            return constant(code);
        case SQLNWTVEColRef: {
            int level = r_.bs2();
            int column = r_.bs2();
            // Levels are 0 or negative and columns count from 0; anything else is a broken plan.
            if (level > 0 || column < 0)
                r_.fail("column reference " + std::to_string(level) + "," + std::to_string(column));
            return s_.column_ref(level, column);
        }
        case SQLNWTVEParameterRef:
            return parameter();
        case SQLNWTVEAdd:
        case SQLNWTVESubtract:
        case SQLNWTVEMultiply:
        case SQLNWTVEDivide:
        case SQLNWTVEModulo:
            e = arithmetic(code);
            break;
        case SQLNWTVEConcatenate:
            e = concatenate();
            break;
        case SQLNWTVESubstr:
            e = substr();
            break;
        case SQLNWTVETrim:
            e = trim();
            break;
        case SQLNWTVEIndexing:
            e = indexing();
            break;
        case SQLNWTVEReinterpretCast:
            e = reinterpret();
            break;
        case SQLNWTVEScalarSubquery:
            e = scalar_subquery();
            break;
        case SQLNWTVESimpleCase:
            e = simple_case();
            break;
        case SQLNWTVESearchedCase:
            e = searched_case();
            break;
        case SQLNWTVECoalesce:
            e = coalesce();
            break;
        case SQLNWTVETextContent:
            e = text_content();
            break;
        case SQLNWTVEPTFunc:
            e = pass_through();
            break;
        case SQLNWTVEConvertTZ:
            e = convert_tz();
            break;
        case SQLNWTVECast:
            e = cast();
            break;
        case SQLNWTVEExtract:
            e = extract();
            break;
        case SQLNWTVEUpper:
        case SQLNWTVELower:
            e = fold(code == SQLNWTVEUpper);
            break;
        case SQLNWTVEMLOneLang:
        case SQLNWTVEMLLangOf:
        case SQLNWTVEMLCheckInLang:
            e = multi_language(code);
            break;
        default:
            r_.fail("value expression token " + std::to_string(code) + " (item at " + std::to_string(at) +
                    ") is unknown");
    }
    return e;
}

// One comparison of two values: strings blank-padded, equality by bytes and order by the
// engine's collation; numbers, dates and raws as SQLite orders them; arrays only for equality,
// element by element.
std::string Translator::compare(const SqlExpr &l, const SqlExpr &r, const char *op) {
    // Only "=" starts with this character; "<=" and ">=" start with their other sign and count as
    // order comparisons.
    bool equality = op[0] == '=';
    if (equality && is_array(l) && is_array(r) && l.elements.size() == r.elements.size() &&
        l.type.type != JSQL_ML_STRING && r.type.type != JSQL_ML_STRING) {
        std::vector<std::string> each;
        // Each pair becomes a scalar comparison of its own: the elements are cleared and the depth
        // is set to 1, or the recursion would come back to this branch. Arrays a, b and c, d give
        // "(a = c AND b = d)".
        for (size_t i = 0; i < l.elements.size(); ++i) {
            SqlExpr a = l, b = r;
            a.elements.clear(), b.elements.clear();
            a.type.depth = b.type.depth = 1;
            a.sql = l.elements[i], b.sql = r.elements[i];
            each.push_back(compare(a, b, "="));
        }
        return "(" + sql_list(each, " AND ") + ")";
    }
    // Arrays that get this far are compared by order, differ in element count, or meet a scalar,
    // and are refused here.
    scalar(l, "a comparison");
    scalar(r, "a comparison");
    if (!comparable(l.type.type, r.type.type))
        not_runnable("a comparison of types " + std::to_string(l.type.type) + " and " + std::to_string(r.type.type));
    return collated(l) + " " + op + " " + sql_operand(r.sql);
}

// Position i onwards of a lexicographic comparison: equal positions go on, the first other
// one decides.
std::string Translator::lexicographic(const std::vector<SqlExpr> &l, const std::vector<SqlExpr> &r, size_t i,
                                      const char *op, bool all_equal) {
    if (i == l.size()) return all_equal ? "1" : "0";
    // Equality and order agree at every position, so the last one decides with `op` alone.
    std::string here = compare(l[i], r[i], op);
    if (i + 1 == l.size()) return here;
    // (a, b) < (c, d) becomes CASE WHEN a = c THEN b < d ELSE a < c END. When a or c is NULL the
    // WHEN is not true and the ELSE gives NULL, so the result stays unknown.
    return checked("(CASE WHEN " + compare(l[i], r[i], "=") + " THEN " + lexicographic(l, r, i + 1, op, all_equal) +
                   " ELSE " + here + " END)");
}

// Writes the comparison as an SQLite row value, such as "(a, b) < (c, d)", or returns an empty
// text when it cannot. Values that may raise are left to the CASE form, which reaches a later
// position only when the earlier ones are equal; types that do not compare are left to it too,
// since compare() then reports them.
std::string Translator::row_value(const std::vector<SqlExpr> &l, const std::vector<SqlExpr> &r, const char *op) {
    std::string left, right;
    for (size_t i = 0; i < l.size(); ++i) {
        if (l[i].may_raise || r[i].may_raise || is_array(l[i]) || is_array(r[i]) ||
            !comparable(l[i].type.type, r[i].type.type))
            return "";
        left += (i ? ", " : "") + collated(l[i]);
        right += (i ? ", " : "") + sql_operand(r[i].sql);
    }
    return "(" + left + ") " + op + " (" + right + ")";
}

Cond Translator::comparison(uint16_t code) {
    size_t n = count2();
    if (n == 0) r_.fail("comparison of no values");
    std::vector<SqlExpr> l = values(n);
    // This peek must stay between the reading of the left and the right values, while the reader
    // stands on the right operand's token. The range test relies on the constant tokens being
    // numbered without a gap from string to timestamp.
    bool constant_right =
        n == 1 && (r_.peek_token() == SQLNWTVEParameterRef ||
                   (r_.peek_token() >= SQLNWTVEStringConst && r_.peek_token() <= SQLNWTVETimeStampConst));
    std::vector<SqlExpr> r = values(n);
    if (code == SQLNWTSCEquals || code == SQLNWTSCNotEquals) {
        std::vector<std::string> each;
        for (size_t i = 0; i < n; ++i) each.push_back(compare(l[i], r[i], "="));
        // The binding tells callers when to add parentheses: several equalities joined by AND bind
        // weaker than a single one.
        Cond all{sql_list(each, " AND "), n > 1 || is_array(l[0]) ? Binding::And : Binding::Comparison};
        // Inequality negates the whole equality, so (a, b) <> (c, d) becomes NOT (a = c AND b =
        // d), and a NULL that leaves the equality unknown leaves this unknown too.
        if (code == SQLNWTSCNotEquals) return {"NOT " + bound(all, Binding::Not), Binding::Not};
        // Marks a single equality with a constant or parameter, so that and_or can later fold
        // several of them into one IN.
        if (constant_right && !is_array(l[0]) && !is_array(r[0]) && !l[0].may_raise && !r[0].may_raise)
            all.in_left = collated(l[0]), all.in_member = r[0].sql;
        return all;
    }
    static const char *const ops[] = {"<", "<=", ">", ">="};
    // The table is indexed by the distance from the less-than token, so its order must match the
    // order of the four token codes.
    const char *op = ops[code - SQLNWTSCLessThan];
    bool or_equal = code == SQLNWTSCLessThanOrEquals || code == SQLNWTSCGreaterThanOrEquals;
    // A row value lets SQLite step an index in the order ORDER BY asks for.
    if (n > 1)
        if (std::string row = row_value(l, r, op); !row.empty()) return {row, Binding::Comparison};
    return {lexicographic(l, r, 0, op, or_equal), Binding::Comparison};
}

// LIKE: the subject's text against the pattern by the pattern engine. A constant pattern is
// compiled now, so that its faults are reported before any row, as the engine does.
std::string Translator::like(bool ansi) {
    SqlExpr subject = value();
    std::optional<std::string> constant_pattern;
    if (r_.peek_token() == SQLNWTVEStringConst) {
        // A copy of the reader looks at the constant's bytes; the real reader stays in place, and
        // value() below still reads the pattern as usual.
        PlanReader ahead = r_;
        ahead.token();
        constant_pattern = std::string(ahead.memory());
    }
    SqlExpr pattern = value();
    std::optional<SqlExpr> escape;
    std::optional<std::string> constant_escape;
    if (ansi) {
        if (!r_.at_end() && r_.peek_type() == SQLNWTtoken && r_.peek_token() == SQLNWTVEStringConst) {
            PlanReader ahead = r_;
            ahead.token();
            constant_escape = std::string(ahead.memory());
        }
        escape = optional_value();
    }
    for (const SqlExpr *e : {&subject, &pattern}) {
        scalar(*e, "LIKE");
        if (e->type.type != JSQL_STRING) not_runnable("LIKE over a value that is not a STRING");
    }
    if (escape) {
        scalar(*escape, "LIKE");
        if (escape->type.type != JSQL_STRING) not_runnable("a LIKE escape that is not a STRING");
    }
    // With an escape that is not a constant the pattern cannot be judged yet, so this early check
    // is left out. A fault found here carries its own state and not the general one of
    // not_runnable.
    if (constant_pattern && (!escape || constant_escape)) {
        if (auto fault = like_pattern_fault(ansi, *constant_pattern, constant_escape))
            throw NotRunnable(fault->sqlstate, fault->native, fault->text);
    }
    if (!ansi) return "eng_like_regexp(" + subject.sql + ", " + pattern.sql + ")";
    if (!escape) return "eng_like_ansi(" + subject.sql + ", " + pattern.sql + ")";
    return "eng_like_ansi(" + subject.sql + ", " + pattern.sql + ", " + escape->sql + ")";
}

// AND and OR lists without parentheses of their own; an OR of equalities of one value with
// constants is that value IN the constants (the same three-valued result).
Cond Translator::and_or(uint16_t code) {
    size_t n = count2();
    if (n == 0) r_.fail("AND or OR without operands");
    Binding op = code == SQLNWTSCAnd ? Binding::And : Binding::Or;
    std::vector<Cond> operands;
    for (size_t i = 0; i < n; ++i) operands.push_back(condition());
    // A list of one is its operand, with that operand's binding and IN marks kept.
    if (n == 1) return operands[0];
    bool one_in = op == Binding::Or;
    // Every operand must be a marked equality whose left text is identical: x = 1 OR x = 2 becomes
    // x IN (1, 2), while x = 1 OR y = 2 stays an OR.
    for (const Cond &c : operands) one_in = one_in && !c.in_left.empty() && c.in_left == operands[0].in_left;
    std::vector<std::string> items;
    for (const Cond &c : operands) items.push_back(one_in ? c.in_member : bound(c, op));
    if (one_in) return in_list(operands[0].in_left, items);
    return {checked(sql_list(items, op == Binding::And ? " AND " : " OR ")), op};
}

Cond Translator::in_set() {
    SqlExpr v = value();
    size_t n = count2();
    std::vector<SqlExpr> members = values(n);
    // Membership in an empty set is false even for a NULL value. The value before it was still
    // read, which keeps the reader in step.
    if (n == 0) return {"0"};
    // The IN form writes the tested value once. An array, or an operand that may raise, gets one
    // comparison per member joined by OR, which repeats the value's text each time.
    bool one_in = !is_array(v) && !v.may_raise;
    for (const SqlExpr &m : members) one_in = one_in && !is_array(m) && !m.may_raise;
    std::vector<std::string> items;
    for (const SqlExpr &m : members) {
        if (one_in) {
            compare(v, m, "=");  // refuses what the engine does not compare
            items.push_back(m.sql);
        } else {
            items.push_back(compare(v, m, "="));
        }
    }
    if (one_in) return in_list(collated(v), items);
    return {checked(sql_list(items, " OR ")), Binding::Or};
}

Cond Translator::in_list(const std::string &left, const std::vector<std::string> &members) {
    std::string list;
    // The size is tested after each member, so an oversized list stops growing early. `left` must
    // come in already collated, because SQLite takes the collation of IN from its left side.
    for (const std::string &m : members) checked(list += (list.empty() ? "" : ", ") + m);
    return {left + " IN (" + list + ")", Binding::Comparison};
}

Cond Translator::condition_node() {
    uint16_t code = r_.token();
    switch (code) {
        case SQLNWTSCAnd:
        case SQLNWTSCOr:
            return and_or(code);
        case SQLNWTSCNot:
            return {"NOT " + bound(condition(), Binding::Not), Binding::Not};
        case SQLNWTSCEquals:
        case SQLNWTSCNotEquals:
        case SQLNWTSCLessThan:
        case SQLNWTSCLessThanOrEquals:
        case SQLNWTSCGreaterThan:
        case SQLNWTSCGreaterThanOrEquals: {
            Cond c = comparison(code);
            checked(c.sql);
            return c;
        }
        case SQLNWTSCIsNull: {
            // The value is read even when the answer is a constant, since its items must be
            // consumed.
            SqlExpr v = value();
            // An array value is never NULL.
            if (is_array(v)) return {"0"};
            scalar(v, "IS NULL");
            return {sql_operand(v.sql) + " IS NULL", Binding::Comparison};
        }
        case SQLNWTSCBetween: {
            size_t n = count2();
            if (n == 0) r_.fail("BETWEEN of no values");
            // The initializers run from left to right, which matches the plan: all tested values,
            // then all low bounds, then all high bounds.
            std::vector<SqlExpr> v = values(n), lo = values(n), hi = values(n);
            if (n == 1) {
                compare(v[0], lo[0], "<");  // refuses what the engine does not compare
                compare(v[0], hi[0], "<");
                return {collated(v[0]) + " BETWEEN " + sql_operand(lo[0].sql) + " AND " + sql_operand(hi[0].sql),
                        Binding::Comparison};
            }
            // Both bounds belong to the range, so positions that are all equal count as true on
            // either side.
            return {checked(lexicographic(v, lo, 0, ">=", true) + " AND " + lexicographic(v, hi, 0, "<=", true)),
                    Binding::And};
        }
        case SQLNWTSCInSet:
            return in_set();
        case SQLNWTSCLikeRegexp:
        case SQLNWTSCLikeAnsi:
            return {like(code == SQLNWTSCLikeAnsi)};
        case SQLNWTSCInSubquery: {
            SqlExpr v = value();
            scalar(v, "IN");
            SqlQuery q = s_.subquery(r_);
            if (q.columns.empty() || q.columns[0].depth != 1 || !comparable(v.type.type, q.columns[0].type))
                not_runnable("an IN subquery whose column does not compare with the tested value");
            // SQLite wants exactly one column on the right of IN. With a tail the SELECT is
            // rebuilt with its first item alone; otherwise a query of several columns is wrapped
            // and only o0 is taken from it.
            std::string rows = !q.tail.empty()         ? "SELECT " + q.items[0] + " " + q.tail
                               : q.columns.size() == 1 ? q.sql
                                                       : "SELECT o0 FROM (" + q.sql + ")";
            return {checked(collated(v) + " IN (" + rows + ")"), Binding::Comparison};
        }
        case SQLNWTSCExists: {
            SqlQuery q = s_.subquery(r_);
            // Only the presence of a row counts, so the select list shrinks to 1. An aggregate
            // query keeps its own list: SELECT count(*) over an empty table gives one row, while
            // SELECT 1 over it gives none.
            return {checked("EXISTS (" + (q.tail.empty() || q.aggregate ? q.sql : "SELECT 1 " + q.tail) + ")")};
        }
    }
    r_.fail("search condition token " + std::to_string(code) + " is unknown");
}

// The first column of the one row of a subquery, NULL without a row, 21000 with two.
SqlExpr Translator::scalar_subquery() {
    SqlQuery q = s_.subquery(r_);
    if (q.columns.empty()) r_.fail("scalar subquery without columns");
    if (q.columns[0].depth != 1) not_runnable("a scalar subquery of an array column is not run by this driver");
    SqlExpr e;
    e.type = q.columns[0];
    // Even a column that is never NULL gives NULL here when the subquery has no row.
    e.type.nullable = TV_TRUE;
    // An aggregate's one row needs no check for a second.
    e.sql = q.tail.empty() ? "(SELECT eng_single(o0) FROM (" + q.sql + "))"
            : q.aggregate  ? "(SELECT " + q.items[0] + " " + q.tail + ")"
                           : "(SELECT eng_single(" + q.items[0] + ") " + q.tail + ")";
    // Keeps the value out of row values and IN lists, which are written only for operands that
    // cannot raise.
    e.may_raise = true;
    return e;
}

namespace {

// The common type of CASE results (INTEGER meets REAL as REAL).
SQLType common_type(SQLType a, SQLType b) {
    // A mismatch such as STRING with INTEGER gives JSQL_UNDEFINED, which stays undefined when
    // merged with any further type and is refused at the end of case_type.
    if (a == b) return a;
    if (is_number(a) && is_number(b)) return JSQL_REAL;
    return JSQL_UNDEFINED;
}

// The result attributes of a CASE: its THEN results (null: a clause without one) and its
// ELSE result (null: none).
OutType case_type(const std::vector<const SqlExpr *> &thens, const SqlExpr *otherwise) {
    // Merges the results one after the other: the first sets the type, the length and the
    // variance, and each later one can only widen them. A missing THEN or ELSE makes the CASE
    // nullable.
    OutType t;
    t.nullable = TV_FALSE;
    bool first = true;
    auto candidate = [&](const SqlExpr &e) {
        if (is_array(e)) not_runnable("a CASE of array values is not run by this driver");
        if (first) {
            t.type = e.type.type, t.length = e.type.length, t.variance = e.type.variance;
            first = false;
        } else {
            t.type = common_type(t.type, e.type.type);
            // Must run before the length is widened on the next statement, as it compares the new
            // length with the old one. Lengths 5 and 8 give variance 3 and length 8.
            t.variance = e.type.length == t.length ? std::max(t.variance, e.type.variance) : 3;
            t.length = std::max(t.length, e.type.length);
        }
        t.multibyte = t.multibyte || e.type.multibyte;
        t.nullable = tv_or(t.nullable, e.type.nullable);
    };
    for (const SqlExpr *e : thens) {
        if (e)
            candidate(*e);
        else
            t.nullable = TV_TRUE;
    }
    if (otherwise)
        candidate(*otherwise);
    else
        t.nullable = TV_TRUE;
    // `first` is still set when no branch has a value at all, which leaves the CASE without a
    // type.
    if (first || t.type == JSQL_UNDEFINED || t.type == JSQL_ML_STRING || t.type == JSQL_BLOB)
        not_runnable("a CASE without one result type is not run by this driver");
    return t;
}

}  // namespace

// Builds the CASE for both forms. `whens` and `results` run in parallel, and a null result is
// written as NULL. The outer parentheses let the text stand as an operand anywhere.
SqlExpr Translator::choose(const std::vector<std::string> &whens, const std::vector<const SqlExpr *> &results,
                           const SqlExpr *otherwise) {
    SqlExpr e;
    e.type = case_type(results, otherwise);
    e.sql = "(CASE";
    for (size_t i = 0; i < whens.size(); ++i)
        checked(e.sql += " WHEN " + whens[i] + " THEN " + (results[i] ? as_type(*results[i], e.type.type) : "NULL"));
    e.sql += " ELSE " + (otherwise ? as_type(*otherwise, e.type.type) : std::string("NULL")) + " END)";
    e.may_raise = true;
    return e;
}

// Written as a searched CASE: the operand's text is repeated in each WHEN, so that compare()
// checks the types and sets the collation for every pair.
SqlExpr Translator::simple_case() {
    SqlExpr operand = value();
    size_t n = count4();
    std::vector<SqlExpr> whens_values;
    std::vector<std::optional<SqlExpr>> thens;
    for (size_t i = 0; i < n; ++i) {
        whens_values.push_back(value());
        thens.push_back(optional_value());
    }
    std::optional<SqlExpr> otherwise = optional_value();
    std::vector<std::string> whens;
    std::vector<const SqlExpr *> results;
    // The pointers into `thens` are taken only now that the vector is complete, as a push_back
    // could move its elements.
    for (size_t i = 0; i < n; ++i) {
        whens.push_back(compare(operand, whens_values[i], "="));
        // These comparisons do not pass through condition(), so they are charged here; a large
        // operand repeated over many WHENs then meets the total limit while the list is still
        // being built.
        spend(whens.back().size());
        results.push_back(thens[i] ? &*thens[i] : nullptr);
    }
    return choose(whens, results, otherwise ? &*otherwise : nullptr);
}

SqlExpr Translator::searched_case() {
    size_t n = count4();
    std::vector<std::string> whens;
    std::vector<std::optional<SqlExpr>> thens;
    for (size_t i = 0; i < n; ++i) {
        whens.push_back(condition().sql);
        thens.push_back(optional_value());
    }
    std::optional<SqlExpr> otherwise = optional_value();
    std::vector<const SqlExpr *> results;
    for (auto &t : thens) results.push_back(t ? &*t : nullptr);
    return choose(whens, results, otherwise ? &*otherwise : nullptr);
}

SqlExpr Translator::coalesce() {
    size_t n = count4();
    if (n == 0) r_.fail("COALESCE without arguments");
    std::vector<SqlExpr> args = values(n);
    std::vector<const SqlExpr *> results;
    for (auto &a : args) results.push_back(&a);
    SqlExpr e;
    // Passing no ELSE makes the result nullable whatever the arguments are.
    e.type = case_type(results, nullptr);
    e.sql = "COALESCE(";
    for (size_t i = 0; i < n; ++i) e.sql += (i ? ", " : "") + as_type(args[i], e.type.type);
    // SQLite's COALESCE takes at least two arguments, so a single one is followed by NULL, which
    // does not change the result.
    e.sql += n == 1 ? ", NULL)" : ")";
    e.may_raise = true;
    return e;
}

// Uses the same collation as compare(), so that values equal under "=" fall into the same group.
std::string equality_key(const SqlExpr &e) {
    scalar(e, "a grouping");
    return collated(e);
}

SortKey order_key(const SqlExpr &e, bool descending) {
    scalar(e, "a sort");
    std::string key = collated(e);
    // NULLs sort after the values ascending; a value that is never NULL needs no NULLS clause,
    // so that an index in the key's order serves the sort.
    if (e.type.nullable == TV_FALSE) return {key, descending ? " DESC" : " ASC"};
    // SQLite sorts NULL below every value, first when ascending and last when descending, so the
    // opposite has to be written out. Nullability that is merely unknown gets the clause too.
    return {key, descending ? " DESC NULLS FIRST" : " ASC NULLS LAST"};
}

// Each call makes its own Translator, so the depth and the size total apply to one expression at a
// time.
SqlExpr translate_value(PlanReader &r, ExprScope &s) { return Translator(r, s).value(); }

std::string translate_condition(PlanReader &r, ExprScope &s) {
    // Bound as an operand of AND: an OR comes back in parentheses and the caller can append
    // further conditions with AND.
    return bound(Translator(r, s).condition(), Binding::And);
}

}  // namespace msqlite
