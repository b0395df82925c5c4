// The operators and functions of a plan as SQLite SQL: arithmetic as the engine computes it
// (32-bit wrap of integers, 22012), strings by bytes of UXS text, casts, date-time and
// multi-language functions. Each result carries the type the engine's node describes.
#include "sql_translator.h"

#include <algorithm>
#include <cctype>

namespace msqlite {

namespace {

// Both tests are needed: an ML_STRING can carry per-language elements while its depth is still 1,
// and a depth other than 1 marks an array even when no elements were filled in.
bool is_array(const SqlExpr &e) { return !e.elements.empty() || e.type.depth != 1; }

// Must run before an operand's `sql` is used: an array or multi-language value leaves `sql` empty,
// so building an operator from it would give broken SQL text. A refusal leaves by exception, so
// callers carry on without testing a result.
void plain(const SqlExpr &e, const char *where) {
    if (is_array(e) || e.type.type == JSQL_ML_STRING || e.type.type == JSQL_BLOB)
        not_runnable(std::string("an array, multi-language or BLOB value in ") + where + " is not run by this driver");
}

// Demands the exact engine type with no implicit conversion. DATE and INTEGER are both SQLite
// integers, so SQLite itself would not notice a mix-up.
void want(const SqlExpr &e, SQLType type, const char *where) {
    plain(e, where);
    if (e.type.type != type)
        not_runnable(std::string("an operand of type ") + std::to_string(e.type.type) + " in " + where);
}

// `x` is a sum, difference or product of operands: it binds tighter than the + and & around it.
std::string wrap32(const std::string &x) { return "(" + x + " + 2147483648 & 4294967295) - 2147483648"; }

// For operands placed beside an SQL operator. Function arguments take `sql` as it is, since the
// commas already delimit them.
std::string in(const SqlExpr &e) { return sql_operand(e.sql); }

// `sql` of an operator over l and r, which evaluates r only when l is not NULL (SQLite
// evaluates every argument of a function).
std::string lazy(const SqlExpr &l, const SqlExpr &r, const std::string &sql) {
    // An operand that cannot raise may be evaluated needlessly without any visible effect, so the
    // SQL stays short.
    if (!r.may_raise) return sql;
    // The text of l now stands twice, once in the test and once inside `sql`, so nested guards
    // make the statement longer.
    return "(CASE WHEN " + in(l) + " IS NULL THEN NULL ELSE " + sql + " END)";
}

// Length, depth, multibyte and variance keep the OutType defaults (0, 1, false, 1). A caller that
// returns a string has to set length, multibyte and variance itself.
SqlExpr result(SQLType type, std::string sql, SQLTruthValue nullable, bool may_raise) {
    SqlExpr e;
    e.type.type = type;
    e.type.nullable = nullable;
    e.sql = std::move(sql);
    e.may_raise = may_raise;
    return e;
}

}  // namespace

// Picks the result type and SQL form from the pair of operand types. `type` stays JSQL_UNDEFINED
// until a branch calls `set`, and a pair that no branch accepts is refused at translation, before
// any SQL runs.
SqlExpr Translator::arithmetic(uint16_t code) {
    // Each call consumes the plan, so left must be read before right. Separate declarators
    // guarantee that order, which arguments of one function call would not.
    SqlExpr l = value(), r = value();
    plain(l, "arithmetic");
    plain(r, "arithmetic");
    SQLType a = l.type.type, b = r.type.type;
    auto number = [](SQLType t) { return t == JSQL_INTEGER || t == JSQL_REAL; };
    const std::string L = in(l), R = in(r);
    const char *op = code == SQLNWTVEAdd ? " + " : code == SQLNWTVESubtract ? " - " : " * ";
    // The operator as a number for eng_real and eng_i64: 0 adds, 1 subtracts, 2 multiplies.
    std::string op64 = code == SQLNWTVEAdd ? "0" : code == SQLNWTVESubtract ? "1" : "2";
    std::string sql;
    SQLType type = JSQL_UNDEFINED;
    bool raises = false;
    auto set = [&](SQLType t, std::string s, bool may_raise = false) {
        type = t;
        sql = std::move(s);
        raises = may_raise;
    };
    auto real = [&] { set(JSQL_REAL, "eng_real(" + op64 + ", " + L + ", " + R + ")", true); };
    // The wrap is done in SQLite's 64-bit integers, so no function call is needed and nothing can
    // raise. 2147483647 + 1 becomes 2147483648; adding 2147483648 and masking gives 0, and the
    // final subtraction gives -2147483648.
    auto i32 = [&](SQLType t) { set(t, wrap32(L + op + R)); };
    // The operands go to the function separately, not as a finished sum, because SQLite's own
    // operators turn a 64-bit integer result that overflows into a real.
    auto i64 = [&](SQLType t) { set(t, "eng_i64(" + op64 + ", " + L + ", " + R + ")"); };
    // Here SQLite computes the product itself, as a real because one operand is REAL, and the
    // function gets that product with the width of the target integer.
    auto truncated = [&](SQLType t, int bits) {
        set(t, "eng_trunc(" + std::to_string(bits) + ", " + L + op + R + ")", true);
    };
    // Operand order matters for the date-time types: DATE + INTEGER is accepted but DATE - INTEGER
    // and INTEGER + DATE are not, and an interval may stand left of a DATE or TIMESTAMP only when
    // adding. The difference of two dates is an interval: day 10 - day 3 gives 7 days.
    switch (code) {
        case SQLNWTVEAdd:
        case SQLNWTVESubtract:
            if (a == JSQL_INTEGER && b == JSQL_INTEGER)
                i32(JSQL_INTEGER);
            else if (number(a) && number(b))
                real();
            else if (a == JSQL_DATE && (b == JSQL_INTERVAL_DAYS || (b == JSQL_INTEGER && code == SQLNWTVEAdd)))
                i32(JSQL_DATE);
            else if (a == JSQL_DATE && b == JSQL_DATE && code == SQLNWTVESubtract)
                i32(JSQL_INTERVAL_DAYS);
            else if (a == JSQL_INTERVAL_DAYS && b == JSQL_INTERVAL_DAYS)
                i32(JSQL_INTERVAL_DAYS);
            else if (a == JSQL_INTERVAL_DAYS && b == JSQL_DATE && code == SQLNWTVEAdd)
                i32(JSQL_DATE);
            else if (a == JSQL_TIMESTAMP && b == JSQL_INTERVAL_SECONDS)
                i64(JSQL_TIMESTAMP);
            else if (a == JSQL_TIMESTAMP && b == JSQL_TIMESTAMP && code == SQLNWTVESubtract)
                i64(JSQL_INTERVAL_SECONDS);
            else if (a == JSQL_INTERVAL_SECONDS && b == JSQL_INTERVAL_SECONDS)
                i64(JSQL_INTERVAL_SECONDS);
            else if (a == JSQL_INTERVAL_SECONDS && b == JSQL_TIMESTAMP && code == SQLNWTVEAdd)
                i64(JSQL_TIMESTAMP);
            break;
        // Two 32-bit factors give at most 2^62, so the product is still an exact integer when it
        // is wrapped: 65536 * 65536 = 4294967296 wraps to 0. An interval may stand on either side
        // of an INTEGER, but only on the left of a REAL.
        case SQLNWTVEMultiply:
            if (a == JSQL_INTEGER && b == JSQL_INTEGER)
                i32(JSQL_INTEGER);
            else if (number(a) && number(b))
                real();
            else if ((a == JSQL_INTEGER && b == JSQL_INTERVAL_DAYS) || (a == JSQL_INTERVAL_DAYS && b == JSQL_INTEGER))
                i32(JSQL_INTERVAL_DAYS);
            else if ((a == JSQL_INTEGER && b == JSQL_INTERVAL_SECONDS) ||
                     (a == JSQL_INTERVAL_SECONDS && b == JSQL_INTEGER))
                i64(JSQL_INTERVAL_SECONDS);
            else if (a == JSQL_INTERVAL_DAYS && b == JSQL_REAL)
                truncated(JSQL_INTERVAL_DAYS, 32);
            else if (a == JSQL_INTERVAL_SECONDS && b == JSQL_REAL)
                truncated(JSQL_INTERVAL_SECONDS, 64);
            break;
        case SQLNWTVEDivide:
            // The engine describes every quotient as REAL; an interval dividend would hold an
            // interval under that description, so only numbers are run.
            if (number(a) && number(b)) set(JSQL_REAL, "eng_div(" + L + ", " + R + ")", true);
            break;
        // Takes every code not named above, so the caller must pass arithmetic operators only.
        default:  // SQLNWTVEModulo
            if (a == JSQL_INTEGER && b == JSQL_INTEGER) set(JSQL_INTEGER, "eng_mod(" + L + ", " + R + ")", true);
    }
    if (type == JSQL_UNDEFINED)
        not_runnable("operator " + std::to_string(code) + " over types " + std::to_string(a) + " and " +
                     std::to_string(b) + " is not run by this driver");
    // An operand's ability to raise carries over to the result even if the operator itself cannot
    // raise; an enclosing operator relies on this flag to decide whether its right side needs the
    // NULL guard.
    return result(type, lazy(l, r, sql), tv_or(l.type.nullable, r.type.nullable), raises || l.may_raise || r.may_raise);
}

SqlExpr Translator::concatenate() {
    SqlExpr l = value(), r = value();
    plain(l, "a concatenation");
    plain(r, "a concatenation");
    if (l.type.type != r.type.type || (l.type.type != JSQL_STRING && l.type.type != JSQL_RAW))
        not_runnable("a concatenation of types " + std::to_string(l.type.type) + " and " + std::to_string(r.type.type));
    std::string sql = in(l) + " || " + in(r);
    // SQLite's || gives TEXT even for two BLOBs, so a RAW result has to be turned back into a
    // BLOB.
    if (l.type.type == JSQL_RAW) sql = "CAST(" + sql + " AS BLOB)";
    SqlExpr e =
        result(l.type.type, lazy(l, r, sql), tv_or(l.type.nullable, r.type.nullable), l.may_raise || r.may_raise);
    // This length marks an unbounded string and must not enter the sum: 0xffffffff + 5 would wrap
    // to 4.
    uint32_t unknown = 0xffffffffu;
    e.type.length = l.type.length == unknown || r.type.length == unknown ? unknown : l.type.length + r.type.length;
    e.type.multibyte = l.type.multibyte || r.type.multibyte;
    // The less fixed operand decides: a fixed string (1) joined to a variable one (3) is variable.
    e.type.variance = std::max(l.type.variance, r.type.variance);
    return e;
}

SqlExpr Translator::substr() {
    SqlExpr source = value(), start = value();
    // When the length is absent, eng_substr is called with two arguments instead of three.
    std::optional<SqlExpr> length = optional_value();
    plain(source, "SUBSTR");
    if (source.type.type != JSQL_STRING && source.type.type != JSQL_RAW)
        not_runnable("SUBSTR of type " + std::to_string(source.type.type));
    want(start, JSQL_INTEGER, "SUBSTR");
    SQLTruthValue nullable = tv_or(source.type.nullable, start.type.nullable);
    std::string sql = "eng_substr(" + source.sql + ", " + start.sql;
    if (length) {
        want(*length, JSQL_INTEGER, "SUBSTR");
        nullable = tv_or(nullable, length->type.nullable);
        sql += ", " + length->sql;
    }
    SqlExpr e = result(source.type.type, sql + ")", nullable, true);
    // How much is cut is known only at execution, so the source's length stays as the described
    // length and the variance becomes variable.
    e.type.length = source.type.length;
    e.type.multibyte = source.type.multibyte;
    e.type.variance = 3;
    return e;
}

SqlExpr Translator::trim() {
    uint16_t spec = r_.token();
    // The subtraction below relies on this range check: it turns the token into 0 for leading up
    // to the offset of SQLNWTTrimBoth.
    if (spec < SQLNWTTrimLeading || spec > SQLNWTTrimBoth) r_.fail("trim specification " + std::to_string(spec));
    // The plan holds the trim character before the source, while eng_trim takes it last, and only
    // if it is given.
    std::optional<SqlExpr> character = optional_value();
    SqlExpr source = value();
    want(source, JSQL_STRING, "TRIM");
    SQLTruthValue nullable = source.type.nullable;
    std::string sql = "eng_trim(" + std::to_string(spec - SQLNWTTrimLeading) + ", " + source.sql;
    if (character) {
        want(*character, JSQL_STRING, "TRIM");
        nullable = tv_or(nullable, character->type.nullable);
        sql += ", " + character->sql;
    }
    SqlExpr e = result(JSQL_STRING, sql + ")", nullable, true);
    e.type.length = source.type.length;
    e.type.multibyte = source.type.multibyte;
    e.type.variance = 3;
    return e;
}

// An element of an array: the index is checked before the array is read.
SqlExpr Translator::indexing() {
    SqlExpr array = value(), index = value();
    want(index, JSQL_INTEGER, "indexing");
    if (array.elements.empty() || array.type.type == JSQL_ML_STRING || array.type.type == JSQL_BLOB)
        not_runnable("indexing of a value that is not an array");
    // For three elements this gives CASE eng_index(i, 3) WHEN 1 THEN a WHEN 2 THEN b WHEN 3 THEN c
    // END. The index counts from 1, only the chosen element is evaluated, and a NULL from
    // eng_index matches no WHEN and so gives NULL.
    std::string sql = "(CASE eng_index(" + index.sql + ", " + std::to_string(array.elements.size()) + ")";
    for (size_t i = 0; i < array.elements.size(); ++i)
        sql += " WHEN " + std::to_string(i + 1) + " THEN " + array.elements[i];
    SqlExpr e;
    e.type = array.type;
    // The rest of the array's type describes the single element too; only the depth has to drop to
    // that of a scalar.
    e.type.depth = 1;
    e.sql = sql + " END)";
    e.may_raise = true;
    return e;
}

SqlExpr Translator::reinterpret() {
    SQLType target = read_type(r_);
    SqlExpr operand = value();
    plain(operand, "a reinterpret cast");
    if (operand.type.type != JSQL_INTEGER && operand.type.type != JSQL_REAL)
        not_runnable("a reinterpret cast of type " + std::to_string(operand.type.type));
    if (target != JSQL_DATE && target != JSQL_TIMESTAMP && target != JSQL_INTERVAL_DAYS &&
        target != JSQL_INTERVAL_SECONDS)
        not_runnable("a reinterpret cast to type " + std::to_string(target));
    // The target's type number goes along because the four targets share one function and all are
    // plain integers in SQLite.
    return result(target, "eng_reinterpret(" + std::to_string(int(target)) + ", " + operand.sql + ")",
                  operand.type.nullable, true);
}

SqlExpr Translator::cast() {
    SQLType target = read_type(r_);
    // Length and the fixed flag are read for every target, since they stand in the plan before the
    // operand; only the cast to STRING passes them on to its function.
    int32_t length = r_.bs4();
    bool fixed = r_.boolean();
    arguments(1);
    SqlExpr operand = value();
    plain(operand, "CAST");
    SQLType source = operand.type.type;
    std::string sql;
    // Only these four pairs are run; even a cast of INTEGER to INTEGER is refused.
    if (target == JSQL_INTEGER && source == JSQL_STRING)
        sql = "eng_cast_integer(" + operand.sql + ")";
    else if (target == JSQL_STRING && source == JSQL_INTEGER)
        sql = "eng_cast_string(" + operand.sql + ", " + std::to_string(length) + ", " + (fixed ? "1" : "0") + ")";
    else if (target == JSQL_DATE && source == JSQL_TIMESTAMP)
        sql = "eng_cast_date(" + operand.sql + ")";
    else if (target == JSQL_TIMESTAMP && source == JSQL_DATE)
        sql = "eng_cast_timestamp(" + operand.sql + ")";
    else
        not_runnable("CAST of type " + std::to_string(source) + " to type " + std::to_string(target));
    SqlExpr e = result(target, sql, operand.type.nullable, true);
    // A length of -1 becomes 0xffffffff here, the value that concatenate() treats as unknown.
    e.type.length = uint32_t(length);
    e.type.multibyte = operand.type.multibyte;
    e.type.variance = fixed ? 1 : 3;
    return e;
}

SqlExpr Translator::extract() {
    uint16_t field = r_.token();
    if (field < SQLNWTDateTimeYear || field > SQLNWTDateTimeSecond) r_.fail("date-time field " + std::to_string(field));
    arguments(1);
    SqlExpr operand = value();
    plain(operand, "EXTRACT");
    if (operand.type.type != JSQL_DATE && operand.type.type != JSQL_TIMESTAMP)
        not_runnable("EXTRACT from type " + std::to_string(operand.type.type));
    // The field is passed as its offset from the year, which is 0. The second argument tells the
    // function whether the integer counts seconds (1, TIMESTAMP) or days (0, DATE), which the
    // value alone does not show.
    return result(JSQL_INTEGER,
                  "eng_extract(" + std::to_string(field - SQLNWTDateTimeYear) + ", " +
                      (operand.type.type == JSQL_TIMESTAMP ? "1" : "0") + ", " + operand.sql + ")",
                  operand.type.nullable, true);
}

// Serves both UPPER and LOWER, which differ only in the flag given to eng_fold.
SqlExpr Translator::fold(bool upper) {
    arguments(1);
    SqlExpr operand = value();
    want(operand, JSQL_STRING, upper ? "UPPER" : "LOWER");
    SqlExpr e = result(JSQL_STRING, std::string("eng_fold(") + (upper ? "1" : "0") + ", " + operand.sql + ")",
                       operand.type.nullable, true);
    e.type.length = operand.type.length;
    e.type.multibyte = operand.type.multibyte;
    e.type.variance = 3;
    return e;
}

SqlExpr Translator::convert_tz() {
    arguments(3);
    SqlExpr stamp = value(), from = value(), to = value();
    want(stamp, JSQL_TIMESTAMP, "CONVERT_TZ");
    want(from, JSQL_STRING, "CONVERT_TZ");
    want(to, JSQL_STRING, "CONVERT_TZ");
    // A NULL in any of the three arguments counts towards the result's nullability, not just one
    // in the time stamp.
    return result(JSQL_TIMESTAMP, "eng_convert_tz(" + stamp.sql + ", " + from.sql + ", " + to.sql + ")",
                  tv_or(tv_or(stamp.type.nullable, from.type.nullable), to.type.nullable), true);
}

// MLOneLang, MLLangOf, MLCheckInLang over a multi-language value (by data language, with each
// element's language code), an array of STRINGs by data language, or a plain STRING.
SqlExpr Translator::multi_language(uint16_t code) {
    int32_t language = r_.bs4();
    arguments(1);
    SqlExpr operand = value();
    if (operand.type.type != JSQL_ML_STRING && operand.type.type != JSQL_STRING)
        not_runnable("a multi-language function over type " + std::to_string(operand.type.type));
    std::string text = operand.sql, lang_code;
    // True for a plain STRING and for an array of STRINGs: neither carries a language, so MLLangOf
    // answers 'und  ' and MLCheckInLang answers 0 for them.
    bool in_language = operand.type.type == JSQL_STRING;  // a STRING has no language ("und  ")
    if (!operand.elements.empty()) {
        // The data language is an index from 0: language 2 needs at least three elements.
        if (language < 0 || size_t(language) >= operand.elements.size())
            not_runnable("data language " + std::to_string(language) + " beyond the value's languages");
        text = operand.elements[size_t(language)];
        // `lang_code` stays empty when the value brings no codes, which means that its text is in
        // the language asked for; the cases below depend on that.
        if (operand.type.type == JSQL_ML_STRING && !operand.languages.empty())
            lang_code = operand.languages[size_t(language)];
    } else if (operand.type.type == JSQL_ML_STRING) {
        not_runnable("a multi-language value without its languages");
    } else {
        plain(operand, "a multi-language function");
    }
    SqlExpr e;
    e.type.nullable = operand.type.nullable;
    e.may_raise = operand.may_raise;
    // Leaves the CASE open: each use must add its branches and close it with "END)". A NULL text
    // thus gives NULL, not a language or a 0.
    const std::string null_test = "(CASE WHEN (" + text + ") IS NULL THEN NULL ";
    const std::string blanks = "'     '";
    switch (code) {
        case SQLNWTVEMLOneLang:
            e.type.type = JSQL_STRING;
            e.type.length = operand.type.length;
            e.type.multibyte = operand.type.multibyte;
            e.type.variance = operand.type.variance;
            e.sql = text;
            return e;
        case SQLNWTVEMLLangOf: {
            e.type.type = JSQL_STRING;
            e.type.length = 5;
            std::string asked = "'und  '";
            if (!in_language) {
                // The callback may be unset; the code is then empty and refused below like that of
                // an unknown language.
                std::string c = s_.language_code ? s_.language_code(language) : std::string();
                if (c.size() < 5) not_runnable("data language " + std::to_string(language) + " has no code");
                asked = sql_text(c.substr(0, 5));
            }
            // With a code per element the choice is made for each row: five blanks give the code
            // of the language asked for, anything else is returned as the element's own code.
            if (lang_code.empty())
                e.sql = null_test + "ELSE " + asked + " END)";
            else
                e.sql = null_test + "WHEN (" + lang_code + ") = " + blanks + " THEN " + asked + " ELSE (" + lang_code +
                        ") END)";
            return e;
        }
        default:  // SQLNWTVEMLCheckInLang
            e.type.type = JSQL_INTEGER;
            // Three cases: a STRING gives 0, a value without codes gives 1, and otherwise 1 only
            // when the row's code is five blanks.
            if (in_language)
                e.sql = null_test + "ELSE 0 END)";
            else if (lang_code.empty())
                e.sql = null_test + "ELSE 1 END)";
            else
                e.sql = null_test + "WHEN (" + lang_code + ") = " + blanks + " THEN 1 ELSE 0 END)";
            return e;
    }
}

SqlExpr Translator::text_content() {
    SqlExpr number = value(), language = value();
    int32_t company = r_.bs4();
    want(number, JSQL_INTEGER, "text_content");
    want(language, JSQL_STRING, "text_content");
    // Tested after the operands are read and checked, so a wrong operand type is reported first.
    if (!s_.text_content) not_runnable("text_content is not run by this driver");
    SqlExpr e = s_.text_content(number, language, company);
    // Replaces whatever type the callback set, keeping its SQL and may_raise. The result is
    // nullable even when both operands are not.
    e.type = OutType{};
    e.type.type = JSQL_STRING;
    e.type.length = 0xffffffffu;
    e.type.multibyte = true;
    e.type.variance = 3;
    e.type.nullable = TV_TRUE;
    return e;
}

namespace {

// The pass-through functions this driver evaluates: SQLite's own, on bytes, with a text result.
struct PassThrough {
    const char *name;
    int arguments;
};
// Names are in upper case to match the folded plan name, and the argument count must match
// exactly: ROUND with one argument is not found.
constexpr PassThrough kPassThrough[] = {{"HEX", 1}, {"REPLACE", 3}, {"ABS", 1}, {"ROUND", 2}};

}  // namespace

SqlExpr Translator::pass_through() {
    std::string_view name = r_.memory();
    // The NUL is part of the name's bytes in the plan; left in place, it would make every
    // comparison with the table fail.
    if (name.empty() || name.back() != '\0') r_.fail("pass-through function name without its NUL");
    name.remove_suffix(1);
    size_t n = count4();
    std::vector<SqlExpr> args = values(n);
    std::string upper(name);
    // The unsigned char parameter matters: std::toupper is undefined for the negative values that
    // bytes above 127 can have as plain char.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    const PassThrough *known = nullptr;
    for (const PassThrough &p : kPassThrough)
        if (upper == p.name && size_t(p.arguments) == n) known = &p;
    if (!known) throw NotRunnable("ab123", 333, "Cannot evaluate pass-through function '" + std::string(name) + "'");
    // `upper` equals a table entry at this point, so no other text from the plan can become a
    // function name in the SQL.
    std::string sql = "CAST(" + upper + "(";
    for (size_t i = 0; i < n; ++i) {
        plain(args[i], "a pass-through function");
        sql += (i ? ", " : "") + args[i].sql;
    }
    // The cast gives every function a STRING result, numeric ones included: ABS of -5 yields the
    // text '5'.
    SqlExpr e = result(JSQL_STRING, sql + ") AS TEXT)", TV_TRUE, false);
    for (auto &a : args) e.may_raise = e.may_raise || a.may_raise;
    e.type.length = 1234;
    e.type.multibyte = true;
    e.type.variance = 3;
    return e;
}

}  // namespace msqlite
