// Search conditions and value expressions of a plan as SQLite SQL with the engine's semantics.
#include "sql_expr.h"

#include <cmath>
#include <cstdio>

namespace msqlite {

namespace {

using Reader = PlanReader;

[[noreturn]] void not_runnable(const std::string &text) { throw NotRunnable("QP999", 215, text); }

const SqlExpr &scalar(const SqlExpr &e, const char *where) {
    if (!e.elements.empty() || e.type.depth != 1 || e.type.type == JSQL_ML_STRING || e.type.type == JSQL_BLOB)
        not_runnable(std::string("an array, multi-language or BLOB value in ") + where + " is not run by this driver");
    return e;
}

bool is_number(SQLType t) { return t == JSQL_INTEGER || t == JSQL_REAL; }

// Types the engine's value comparison accepts together.
bool comparable(SQLType a, SQLType b) { return a == b || (is_number(a) && is_number(b)); }

}  // namespace

class Translator {
public:
    Translator(Reader &r, ExprScope &s) : r_(r), s_(s) {}

    SqlExpr value();
    std::string condition();

private:
    SqlExpr constant(uint16_t code);
    std::string comparison(uint16_t code);
    std::string compare(const SqlExpr &l, const SqlExpr &r, const char *op);
    std::string lexicographic(const std::vector<SqlExpr> &l, const std::vector<SqlExpr> &r, size_t i, const char *op,
                              bool all_equal);
    std::vector<SqlExpr> values(size_t n) {
        std::vector<SqlExpr> out;
        for (size_t i = 0; i < n; ++i) out.push_back(value());
        return out;
    }
    size_t count2() {
        int16_t n = r_.bs2();
        if (n < 0) r_.fail("negative count " + std::to_string(n));
        return size_t(n);
    }

    Reader &r_;
    ExprScope &s_;
};

SQLType read_type(PlanReader &r) {
    switch (r.token()) {
        case SQLNWTTypeString:
            return JSQL_STRING;
        case SQLNWTTypeInteger:
            return JSQL_INTEGER;
        case SQLNWTTypeReal:
            return JSQL_REAL;
        case SQLNWTTypeDate:
            return JSQL_DATE;
        case SQLNWTTypeTimeStamp:
            return JSQL_TIMESTAMP;
        case SQLNWTTypeIntervalDays:
            return JSQL_INTERVAL_DAYS;
        case SQLNWTTypeIntervalSeconds:
            return JSQL_INTERVAL_SECONDS;
        case SQLNWTTypeRaw:
            return JSQL_RAW;
    }
    r.fail("not a type token");
}

std::string sql_blob(std::string_view bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "X'";
    for (unsigned char c : bytes) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out + "'";
}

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
            if (std::isnan(d)) not_runnable("a REAL constant that is not a number is not run by this driver");
            if (std::isinf(d)) {
                e.sql = d > 0 ? "9e999" : "-9e999";
                return e;
            }
            char text[40];
            std::snprintf(text, sizeof text, "%.17g", d);
            e.sql = text;
            if (e.sql.find_first_of(".en") == std::string::npos) e.sql += ".0";
            if (e.sql[0] == '-') e.sql = "(" + e.sql + ")";
            return e;
        }
    }
}

SqlExpr Translator::value() {
    uint16_t code = r_.token();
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
            if (level > 0 || column < 0)
                r_.fail("column reference " + std::to_string(level) + "," + std::to_string(column));
            return s_.column_ref(level, column);
        }
        case SQLNWTVEParameterRef: {
            int32_t id = r_.bs4();
            OutType t;
            t.type = read_type(r_);
            int32_t length = r_.bs4();
            int32_t depth = r_.bs4();
            if (depth < 1) r_.fail("parameter of depth " + std::to_string(depth));
            t.length = uint32_t(length);
            t.depth = depth;
            t.multibyte = t.type == JSQL_STRING;
            t.variance = 2;
            t.nullable = TV_TRUE;
            return s_.parameter_ref(id, t);
        }
    }
    r_.fail("value expression token " + std::to_string(code) + " is unknown");
}

// One comparison of two scalar values: strings blank-padded, equality by bytes and order by
// the engine's collation; numbers, dates and raws as SQLite orders them.
std::string Translator::compare(const SqlExpr &l, const SqlExpr &r, const char *op) {
    scalar(l, "a comparison");
    scalar(r, "a comparison");
    if (!comparable(l.type.type, r.type.type))
        not_runnable("a comparison of types " + std::to_string(l.type.type) + " and " + std::to_string(r.type.type));
    if (l.type.type == JSQL_STRING) {
        bool equality = op[0] == '=' || (op[0] == '<' && op[1] == '>');
        return "((" + l.sql + ") COLLATE " + (equality ? "msq_pad " : "msq_uxs ") + op + " (" + r.sql + "))";
    }
    return "((" + l.sql + ") " + op + " (" + r.sql + "))";
}

// Position i onwards of a lexicographic comparison: equal positions go on, the first other
// one decides.
std::string Translator::lexicographic(const std::vector<SqlExpr> &l, const std::vector<SqlExpr> &r, size_t i,
                                      const char *op, bool all_equal) {
    if (i == l.size()) return all_equal ? "1" : "0";
    std::string here = compare(l[i], r[i], op);
    if (i + 1 == l.size() && !all_equal) return here;
    return "(CASE WHEN " + compare(l[i], r[i], "=") + " IS 1 THEN " + lexicographic(l, r, i + 1, op, all_equal) +
           " ELSE " + here + " END)";
}

std::string Translator::comparison(uint16_t code) {
    size_t n = count2();
    if (n == 0) r_.fail("comparison of no values");
    std::vector<SqlExpr> l = values(n), r = values(n);
    if (code == SQLNWTSCEquals || code == SQLNWTSCNotEquals) {
        std::string all;
        for (size_t i = 0; i < n; ++i) all += (i ? " AND " : "") + compare(l[i], r[i], "=");
        if (n > 1) all = "(" + all + ")";
        return code == SQLNWTSCEquals ? all : "(NOT " + all + ")";
    }
    static const char *const ops[] = {"<", "<=", ">", ">="};
    const char *op = ops[code - SQLNWTSCLessThan];
    bool or_equal = code == SQLNWTSCLessThanOrEquals || code == SQLNWTSCGreaterThanOrEquals;
    return lexicographic(l, r, 0, op, or_equal);
}

std::string Translator::condition() {
    uint16_t code = r_.token();
    switch (code) {
        case SQLNWTSCAnd:
        case SQLNWTSCOr: {
            size_t n = count2();
            if (n == 0) r_.fail("AND or OR without operands");
            std::string out = "(";
            for (size_t i = 0; i < n; ++i) out += (i ? (code == SQLNWTSCAnd ? " AND " : " OR ") : "") + condition();
            return out + ")";
        }
        case SQLNWTSCNot:
            return "(NOT " + condition() + ")";
        case SQLNWTSCEquals:
        case SQLNWTSCNotEquals:
        case SQLNWTSCLessThan:
        case SQLNWTSCLessThanOrEquals:
        case SQLNWTSCGreaterThan:
        case SQLNWTSCGreaterThanOrEquals:
            return comparison(code);
        case SQLNWTSCIsNull: {
            SqlExpr v = value();
            // An array value is never NULL.
            if (!v.elements.empty() || v.type.depth > 1) return "0";
            return "((" + v.sql + ") IS NULL)";
        }
        case SQLNWTSCBetween: {
            size_t n = count2();
            if (n == 0) r_.fail("BETWEEN of no values");
            std::vector<SqlExpr> v = values(n), lo = values(n), hi = values(n);
            return "(" + lexicographic(v, lo, 0, ">=", true) + " AND " + lexicographic(v, hi, 0, "<=", true) + ")";
        }
        case SQLNWTSCInSet: {
            SqlExpr v = value();
            size_t n = count2();
            if (n == 0) return "0";
            std::string out = "(";
            for (size_t i = 0; i < n; ++i) out += (i ? " OR " : "") + compare(v, value(), "=");
            return out + ")";
        }
    }
    r_.fail("search condition token " + std::to_string(code) + " is unknown");
}

SqlExpr translate_value(PlanReader &r, ExprScope &s) { return Translator(r, s).value(); }

std::string translate_condition(PlanReader &r, ExprScope &s) { return Translator(r, s).condition(); }

}  // namespace msqlite
