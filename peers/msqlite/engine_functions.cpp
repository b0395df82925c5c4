// The collations and functions that give translated SQL the engine's semantics.
#include "engine_functions.h"

#include "al_1/kfx_error_table.h"
#include "al_1/strcopy.h"
#include "mb/uxs_compare.h"
#include "tz/dates.h"
#include "tz/kelo_time.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace msqlite {

namespace {

// Gives SQLite the collations, scalar functions and aggregates that translated SQL calls by name;
// register_engine_functions has to run on a connection before a statement there can use them.
// Where a function tests an operand for NULL, it returns without setting a result, which SQLite
// takes as NULL. Failures go through raise_engine_error, which packs the SQLSTATE and native
// number into SQLite's message text, and engine_error takes such a text apart again. The functions
// keep no state between calls, apart from the aggregates, whose state lives in memory that SQLite
// provides per group.
constexpr int64_t kIntMin = std::numeric_limits<int32_t>::min(), kIntMax = std::numeric_limits<int32_t>::max();

// Equality of strings: blank-padded, byte by byte (the engine's equality test). As an order it
// is bytewise.
int padded_compare(void *, int na, const void *a, int nb, const void *b) {
    auto pa = static_cast<const unsigned char *>(a), pb = static_cast<const unsigned char *>(b);
    int n = std::max(na, nb);
    // The shorter string is read as if filled with blanks: "ab" equals "ab  ", while "ab" followed
    // by a tab sorts before "ab", because a tab is less than a blank.
    for (int i = 0; i < n; ++i) {
        unsigned ca = i < na ? pa[i] : ' ', cb = i < nb ? pb[i] : ' ';
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

// The order of strings: the engine's blank-padded collation of UXS text.
int uxs_compare(void *, int na, const void *a, int nb, const void *b) {
    return UxsStringNNCmpWithPadding(static_cast<const unsigned char *>(a), static_cast<const unsigned char *>(b), na,
                                     nb);
}

// Equality and order of strings in one: the engine's order, and strings it orders alike apart
// by their padded bytes, so that equal means the engine's equality and an index serves both.
int string_compare(void *, int na, const void *a, int nb, const void *b) {
    if (int order = uxs_compare(nullptr, na, a, nb, b)) return order;
    return padded_compare(nullptr, na, a, nb, b);
}

bool null(sqlite3_value *v) { return sqlite3_value_type(v) == SQLITE_NULL; }
bool any_null(int n, sqlite3_value **v) {
    for (int i = 0; i < n; ++i)
        if (null(v[i])) return true;
    return false;
}

// The text is fetched before its length, since fetching may convert the value and so change its
// byte count. The view points into SQLite's memory and must not be kept beyond the function call.
std::string_view text(sqlite3_value *v) {
    auto p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return {p ? p : "", size_t(sqlite3_value_bytes(v))};
}

// SQLITE_TRANSIENT makes SQLite copy the bytes at once; callers pass strings that end with their
// own scope.
void result_text(sqlite3_context *c, std::string_view s) {
    sqlite3_result_text(c, s.data(), int(s.size()), SQLITE_TRANSIENT);
}

void division_by_zero(sqlite3_context *c) { raise_engine_error(c, "22012", 306, native_text(306)); }
void out_of_range(sqlite3_context *c) { raise_engine_error(c, "22003", 205, native_text(205)); }
void cast_error(sqlite3_context *c, const std::string &text) { raise_engine_error(c, "42I91", 318, text); }

// eng_real(op, a, b): +, -, * of doubles. SQLite cannot hold a NaN: such a result is refused.
void real_arithmetic(sqlite3_context *c, int, sqlite3_value **v) {
    if (any_null(3, v)) return;
    double a = sqlite3_value_double(v[1]), b = sqlite3_value_double(v[2]);
    int op = sqlite3_value_int(v[0]);
    // Op 0 adds, 1 subtracts and any other value multiplies. An infinite result is let through;
    // infinity minus infinity is a NaN and is refused, where SQLite would turn it into NULL.
    double r = op == 0 ? a + b : op == 1 ? a - b : a * b;
    if (std::isnan(r)) return out_of_range(c);
    sqlite3_result_double(c, r);
}

// eng_div(a, b): the quotient in doubles; a zero divisor (also -0.0) fails.
void divide(sqlite3_context *c, int, sqlite3_value **v) {
    if (any_null(2, v)) return;
    double b = sqlite3_value_double(v[1]);
    if (b == 0.0) return division_by_zero(c);
    double r = sqlite3_value_double(v[0]) / b;
    if (std::isnan(r)) return out_of_range(c);
    sqlite3_result_double(c, r);
}

// eng_mod(a, b): the remainder of 32-bit truncating division.
void modulo(sqlite3_context *c, int, sqlite3_value **v) {
    if (any_null(2, v)) return;
    int32_t a = int32_t(sqlite3_value_int64(v[0])), b = int32_t(sqlite3_value_int64(v[1]));
    if (b == 0) return division_by_zero(c);
    // The remainder by -1 is 0 for every number, and computing it for the smallest 32-bit integer
    // would overflow. Otherwise the sign follows the dividend: -7 and 3 give -1.
    sqlite3_result_int(c, b == -1 ? 0 : a % b);
}

// eng_i64(op, a, b): +, -, * of 64-bit integers, wrapping.
void integer64(sqlite3_context *c, int, sqlite3_value **v) {
    if (any_null(3, v)) return;
    // Unsigned arithmetic wraps by definition, while signed overflow would be undefined. The
    // largest 64-bit integer plus 1 comes back as the smallest.
    uint64_t a = uint64_t(sqlite3_value_int64(v[1])), b = uint64_t(sqlite3_value_int64(v[2]));
    int op = sqlite3_value_int(v[0]);
    sqlite3_result_int64(c, int64_t(op == 0 ? a + b : op == 1 ? a - b : a * b));
}

// eng_trunc(bits, x): a double truncated toward zero into a 32- or 64-bit integer; what does
// not fit is refused.
void truncate(sqlite3_context *c, int, sqlite3_value **v) {
    if (any_null(2, v)) return;
    double x = std::trunc(sqlite3_value_double(v[1]));
    bool wide = sqlite3_value_int(v[0]) == 64;
    // The upper bound is exclusive because the largest 64-bit integer has no exact double. For 32
    // bits, 2147483647.9 is cut to 2147483647 and fits, while 2147483648.0 is refused.
    double low = wide ? -9223372036854775808.0 : double(kIntMin), high = wide ? 9223372036854775808.0 : kIntMax + 1.0;
    if (std::isnan(x) || x < low || x >= high) return out_of_range(c);
    sqlite3_result_int64(c, int64_t(x));
}

// eng_reinterpret(type, x): a number read as a date, time stamp or interval.
void reinterpret(sqlite3_context *c, int, sqlite3_value **v) {
    if (null(v[1])) return;
    int64_t n = 0;
    if (sqlite3_value_type(v[1]) == SQLITE_FLOAT) {
        double d = std::trunc(sqlite3_value_double(v[1]));
        // Checked before the conversion, as casting a double outside the 64-bit range is
        // undefined.
        if (std::isnan(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return raise_engine_error(c, "22008", 205, native_text(205));
        n = int64_t(d);
    } else {
        n = sqlite3_value_int64(v[1]);
    }
    int type = sqlite3_value_int(v[0]);
    // Dates end at the last day number and intervals at the 32-bit maximum, both starting at the
    // 32-bit minimum. Other types take any 64-bit value.
    if (type == JSQL_DATE && (n > kLastDayNumber || n < kIntMin))
        return raise_engine_error(c, "22008", 205, native_text(205));
    if (type == JSQL_INTERVAL_DAYS && (n > kIntMax || n < kIntMin))
        return raise_engine_error(c, "22008", 205, native_text(205));
    sqlite3_result_int64(c, n);
}

// Byte 0x9b opens a character of four bytes; any other byte stands alone. A sequence cut off by
// the end of the string counts as what is left, so the result is at least 1 and loops over it move
// on. The position must lie inside the string.
size_t char_length(std::string_view s, size_t at) {
    return static_cast<unsigned char>(s[at]) == 0x9b ? std::min<size_t>(4, s.size() - at) : 1;
}

// eng_substr(source, start[, length]): by bytes; a RAW source gives a RAW, an empty result a
// STRING.
void substring(sqlite3_context *c, int argc, sqlite3_value **v) {
    if (any_null(argc, v)) return;
    bool raw = sqlite3_value_type(v[0]) == SQLITE_BLOB;
    const char *bytes = raw ? static_cast<const char *>(sqlite3_value_blob(v[0]))
                            : reinterpret_cast<const char *>(sqlite3_value_text(v[0]));
    // Positions count from 1, and e is the position just after the last byte wanted. Without a
    // length it lies behind the end of the source.
    int64_t n = sqlite3_value_bytes(v[0]), s = sqlite3_value_int64(v[1]), e = n + 1;
    if (argc == 3) {
        int64_t l = sqlite3_value_int64(v[2]);
        if (l < 0) return raise_engine_error(c, "22011", 309, native_text(309));
        // A start before the string uses up part of the length: for "abcdef" with start 0 and
        // length 3, e is 3 and the result is "ab".
        e = s + l;
    }
    // A range wholly outside the source gives an empty STRING, even for a RAW source. An empty
    // range that passes this test, such as length 0 at position 2, keeps the type of the source.
    if (s > n || e < 1) return sqlite3_result_text(c, "", 0, SQLITE_STATIC);
    int64_t from = std::max<int64_t>(s, 1), to = std::min(e, n + 1);
    if (to <= from) {
        if (raw) return sqlite3_result_zeroblob(c, 0);
        return sqlite3_result_text(c, "", 0, SQLITE_STATIC);
    }
    if (raw) return sqlite3_result_blob(c, bytes + from - 1, int(to - from), SQLITE_TRANSIENT);
    sqlite3_result_text(c, bytes + from - 1, int(to - from), SQLITE_TRANSIENT);
}

// eng_trim(spec, source[, character]): spec 0 leading, 1 trailing, 2 both; by UXS characters.
void trim(sqlite3_context *c, int argc, sqlite3_value **v) {
    if (null(v[1]) || (argc == 3 && null(v[2]))) return;
    std::string_view s = text(v[1]), ch = " ";
    if (argc == 3) {
        ch = text(v[2]);
        // The trim character must be exactly one UXS character: "ab" is refused because its first
        // character is 1 byte long and the string 2.
        if (ch.empty() || ch.size() != char_length(ch, 0)) return raise_engine_error(c, "22027", 317, native_text(317));
    }
    int spec = sqlite3_value_int(v[0]);
    size_t begin = 0, end = s.size();
    auto is_trim = [&](size_t at, size_t len) { return s.substr(at, len) == ch; };
    if (spec != 1)
        while (begin < end && is_trim(begin, char_length(s, begin))) begin += char_length(s, begin);
    // The end is searched from the front, because a byte near the end may belong to a four-byte
    // character and only a forward walk finds the boundaries. The run variable marks where the
    // latest unbroken row of trim characters began: trimming "x" from the end of "xaxx" leaves it
    // at 2, which gives "xa".
    if (spec != 0) {
        size_t run = std::string_view::npos;
        for (size_t at = begin; at < end; at += char_length(s, at)) {
            if (!is_trim(at, char_length(s, at)))
                run = std::string_view::npos;
            else if (run == std::string_view::npos)
                run = at;
        }
        if (run != std::string_view::npos) end = run;
    }
    result_text(c, s.substr(begin, end - begin));
}

// eng_index(index, count): the index, checked against the array's count.
void array_index(sqlite3_context *c, int, sqlite3_value **v) {
    if (null(v[0])) return;
    int64_t i = sqlite3_value_int64(v[0]);
    // Valid indexes run from 1 to the count. SQLite reads a NULL count as 0, so every index is
    // then refused.
    if (i < 1 || i > sqlite3_value_int64(v[1])) return raise_engine_error(c, "QP999", 308, native_text(308));
    sqlite3_result_int64(c, i);
}

// eng_cast_integer(text): base-10 digits after white space and a sign, then only blanks.
void cast_integer(sqlite3_context *c, int, sqlite3_value **v) {
    if (null(v[0])) return;
    std::string s(text(v[0]));
    // strtoll sets errno on overflow but does not clear it on success, so a value left from
    // earlier would make a good number fail.
    errno = 0;
    char *end = nullptr;
    long long n = std::strtoll(s.c_str(), &end, 10);
    size_t used = size_t(end - s.c_str());
    // "  +12  " gives 12. An empty string fails because nothing was used, "12a" because of the
    // rest, and "3000000000" because it exceeds 32 bits.
    bool ok =
        used > 0 && errno == 0 && n >= kIntMin && n <= kIntMax && s.find_first_not_of(' ', used) == std::string::npos;
    if (!ok) return cast_error(c, "cast() as integer: Invalid string or value out of range");
    sqlite3_result_int64(c, n);
}

// eng_cast_string(integer, length, fixed).
void cast_string(sqlite3_context *c, int, sqlite3_value **v) {
    if (null(v[0])) return;
    std::string s = std::to_string(int32_t(sqlite3_value_int64(v[0])));
    int64_t length = sqlite3_value_int64(v[1]);
    bool fixed = sqlite3_value_int(v[2]) != 0;
    // Length 0 sets no limit. The sign counts: -123 needs 4 places and fails with a length of 3.
    // Only the fixed form is padded, so 123 with length 5 becomes "123" and two blanks.
    if (length != 0 && length < int64_t(s.size()))
        return cast_error(c, std::string("cast(): Cast as ") + (fixed ? "CHAR(" : "VARCHAR(") + std::to_string(length) +
                                 ") : target string too short");
    if (fixed && length > int64_t(s.size())) s.append(size_t(length) - s.size(), ' ');
    result_text(c, s);
}

// eng_cast_date(stamp): the UTC day of a time stamp.
void cast_date(sqlite3_context *c, int, sqlite3_value **v) {
    if (null(v[0])) return;
    int64_t t = sqlite3_value_int64(v[0]);
    int y, mo, d, h, mi, s;
    // Stamps from 0 to 2147483647 are taken; the time of day is dropped.
    if (t < 0 || t > kIntMax || al_unpack_utc(time_t(t), &y, &mo, &d, &h, &mi, &s) != 0)
        return cast_error(c, "cast(): Timestamp is out of range in cast as date");
    sqlite3_result_int(c, date_to_num(y, mo, d));
}

// eng_cast_timestamp(day): 00:00:00 UTC of the day.
void cast_timestamp(sqlite3_context *c, int, sqlite3_value **v) {
    if (null(v[0])) return;
    // Set to zero first because the error text below prints them even when the day number could
    // not be converted.
    int y = 0, mo = 0, d = 0;
    time_t t = 0;
    bool ok = num_to_date(int(sqlite3_value_int64(v[0])), &y, &mo, &d) == 0;
    if (!ok || al_pack_utc(y, mo, d, 0, 0, 0, &t) != 0) {
        char date[32];
        std::snprintf(date, sizeof date, "'%04d-%02d-%02d'", y, mo, d);
        return cast_error(c, std::string("cast(): Date ") + date + " is out of range in cast as timestamp");
    }
    sqlite3_result_int64(c, int64_t(int32_t(t)));
}

// eng_extract(field, timestamp?, value): field 0 year .. 5 second.
void extract(sqlite3_context *c, int, sqlite3_value **v) {
    if (null(v[2])) return;
    // For a date only the first three parts are filled, so hour, minute and second come out as 0.
    int parts[6] = {0, 0, 0, 0, 0, 0};
    int64_t x = sqlite3_value_int64(v[2]);
    if (sqlite3_value_int(v[1])) {
        if (x < 0 || x > kIntMax ||
            al_unpack_utc(time_t(x), &parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &parts[5]) != 0)
            return cast_error(c, "extract(): Timestamp is out of range");
    } else if (num_to_date(int(x), &parts[0], &parts[1], &parts[2]) != 0) {
        return raise_engine_error(c, "22008", 205, native_text(205));
    }
    // The clamp keeps the index inside the array: a field below 0 reads the year, one above 5 the
    // second.
    sqlite3_result_int(c, parts[std::clamp(sqlite3_value_int(v[0]), 0, 5)]);
}

// eng_fold(upper, text): the engine's case conversion of UXS text.
void fold(sqlite3_context *c, int, sqlite3_value **v) {
    if (null(v[1])) return;
    bool upper = sqlite3_value_int(v[0]) != 0;
    // The conversion works in place and keeps the length, so it needs a copy: SQLite's own buffer
    // must not be written to.
    std::string s(text(v[1]));
    if (UxsStringConvertCase(reinterpret_cast<unsigned char *>(s.data()), int(s.size()), upper ? 1 : 0) < 0)
        return raise_engine_error(c, "22502", 330, upper ? "UPPER() failed" : "LOWER() failed");
    result_text(c, s);
}

// The process-wide zone is set back on every way out.
class ZoneKeeper {
public:
    ZoneKeeper() { kelo_timezone_get(saved_, sizeof saved_); }
    ~ZoneKeeper() { kelo_timezone_set(saved_); }
    // A copy would set the zone back a second time when it is destroyed.
    ZoneKeeper(const ZoneKeeper &) = delete;
    ZoneKeeper &operator=(const ZoneKeeper &) = delete;

private:
    char saved_[64] = {};
};

// eng_convert_tz(stamp, from, to): the wall-clock time of the from-zone as the to-zone's.
void convert_tz(sqlite3_context *c, int, sqlite3_value **v) {
    if (any_null(3, v)) return;
    std::string zones[2];
    for (int i = 0; i < 2; ++i) {
        std::string_view name = text(v[1 + i]);
        if (name.size() > 50) return cast_error(c, "convert_tz(): Timezone name too long");
        zones[i] = std::string(name);
        zones[i].resize(std::strlen(strip(zones[i].data())));
    }
    // Created before the first change of zone, so each return in the loop below restores the
    // caller's zone.
    ZoneKeeper keeper;
    time_t seconds = 0;
    // The first pass reads the stamp's clock time as local time of the from-zone and gets the real
    // instant. The second takes that instant's clock time in the to-zone and packs it as if it
    // were UTC. From one hour ahead of UTC to three hours ahead, 43200 (12:00) becomes the instant
    // 39600 and then 50400 (14:00).
    for (int i = 0; i < 2; ++i) {
        if (!zones[i].empty() && !kelo_timezone_is_valid(zones[i].c_str()))
            return cast_error(c, "convert_tz(): Timezone name '" + zones[i] + "' is invalid");
        kelo_timezone_set(zones[i].c_str());
        if (i == 0) {
            time_t stamp = time_t(int32_t(sqlite3_value_int64(v[0])));
            struct tm *broken = kelo_gmtime(&stamp);
            if (broken == nullptr) return cast_error(c, "convert_tz(): Time conversion error");
            struct tm local = *broken;
            // gmtime leaves this at 0, which would mean standard time; -1 lets the zone's own
            // rules decide about daylight saving.
            local.tm_isdst = -1;
            seconds = kelo_mktime(&local);
            // mktime reports failure as -1, so the instant one second before 1970 is refused as
            // well.
            if (seconds == time_t(-1)) return cast_error(c, "convert_tz(): Time conversion error");
        } else {
            struct tm *broken = kelo_localtime(&seconds);
            if (broken == nullptr) return cast_error(c, "convert_tz(): Time conversion error");
            struct tm wall = *broken;
            seconds = kelo_timegm(&wall);
        }
    }
    sqlite3_result_int64(c, int64_t(seconds));
}

// eng_single(x): the value of the one row, NULL without a row, 21000 at a second row.
struct Single {
    // A copy owned by the aggregate, since the argument is valid only during the step;
    // single_final frees it. SQLite zero-fills the state, so it starts as null with 0 rows.
    sqlite3_value *value;
    int64_t rows;
};

void single_step(sqlite3_context *c, int, sqlite3_value **v) {
    auto *s = static_cast<Single *>(sqlite3_aggregate_context(c, sizeof(Single)));
    if (s == nullptr) return sqlite3_result_error_nomem(c);
    // Raised exactly at the second row; later rows only raise the count.
    if (++s->rows == 2) return raise_engine_error(c, "21000", 310, native_text(310));
    if (s->rows == 1) s->value = sqlite3_value_dup(v[0]);
}

void single_final(sqlite3_context *c) {
    // Size 0 asks for existing state without creating any: null means that no row was seen, and
    // the result stays NULL.
    auto *s = static_cast<Single *>(sqlite3_aggregate_context(c, 0));
    if (s == nullptr || s->value == nullptr) return;
    // After a second row the error must stand, so no value is set; the copy is still freed, as
    // SQLite calls the final function after a failed step too.
    if (s->rows == 1) sqlite3_result_value(c, s->value);
    sqlite3_value_free(s->value);
}

// eng_isum(x): the SUM of INTEGERs; a sum beyond 32 bits is refused rather than wrapped.
struct IntegerSum {
    int64_t sum;
    // Tells a sum of 0 from no values at all: with only NULLs, or no rows, the result is NULL.
    bool any;
};

void isum_step(sqlite3_context *c, int, sqlite3_value **v) {
    auto *s = static_cast<IntegerSum *>(sqlite3_aggregate_context(c, sizeof(IntegerSum)));
    if (s == nullptr) return sqlite3_result_error_nomem(c);
    if (null(v[0])) return;
    s->any = true;
    // An addition that leaves the 64-bit range sets the sum to 2147483648, the first value above
    // what isum_final accepts.
    if (__builtin_add_overflow(s->sum, sqlite3_value_int64(v[0]), &s->sum)) s->sum = kIntMax + int64_t(1);
}

void isum_final(sqlite3_context *c) {
    auto *s = static_cast<IntegerSum *>(sqlite3_aggregate_context(c, 0));
    if (s == nullptr || !s->any) return;
    // Only the final total is tested, so a passing excess does no harm: 2147483647 + 1 - 1 gives
    // 2147483647.
    if (s->sum < kIntMin || s->sum > kIntMax) return out_of_range(c);
    sqlite3_result_int64(c, s->sum);
}

using Function = void (*)(sqlite3_context *, int, sqlite3_value **);

// Every function may raise an error, so none is declared deterministic: SQLite must not
// evaluate one ahead of the row (or the branch) that needs it.
void function(sqlite3 *db, const char *name, int arguments, Function f) {
    sqlite3_create_function(db, name, arguments, SQLITE_UTF8, nullptr, f, nullptr, nullptr);
}

}  // namespace

// A number that is not in the table still gives a usable text: "Error " and the number.
std::string native_text(int native) {
    for (const KfxErrorText &e : kfx_error_table())
        if (e.number == native) return e.text;
    return "Error " + std::to_string(native);
}

// Builds a text like "[22012/306] " followed by the message. The SQLSTATE must have exactly five
// characters, because engine_error expects the slash at index 6.
void raise_engine_error(sqlite3_context *c, const char *sqlstate, int native, const std::string &text) {
    std::string message = "[" + std::string(sqlstate) + "/" + std::to_string(native) + "] " + text;
    sqlite3_result_error(c, message.c_str(), int(message.size()));
}

// Returns nothing for a null message or one not in the form of raise_engine_error, so SQLite's own
// errors can be told apart.
std::optional<EngineError> engine_error(const char *message) {
    // The length test comes before index 6 is read. Ten characters is the shortest form: the
    // bracket, five of SQLSTATE, the slash, one digit, the closing bracket and a blank.
    if (message == nullptr || message[0] != '[' || std::strlen(message) < 10 || message[6] != '/') return std::nullopt;
    EngineError e;
    e.sqlstate.assign(message + 1, 5);
    const char *p = message + 7;
    if (*p < '0' || *p > '9') return std::nullopt;
    while (*p >= '0' && *p <= '9' && e.native < 100000) e.native = e.native * 10 + (*p++ - '0');
    // The digit loop stops once the number has reached 100000, which rules out an overflow. If
    // another digit follows, it stands where the bracket should be and the message is rejected.
    if (p[0] != ']' || p[1] != ' ') return std::nullopt;
    e.text = p + 2;
    return e;
}

void register_engine_functions(sqlite3 *db) {
    // Indexes of a file from before the string collation name it until they are re-created.
    sqlite3_create_collation(db, "msq_uxs", SQLITE_UTF8, nullptr, uxs_compare);
    sqlite3_create_collation(db, kStringCollation, SQLITE_UTF8, nullptr, string_compare);
    function(db, "eng_real", 3, real_arithmetic);
    function(db, "eng_div", 2, divide);
    function(db, "eng_mod", 2, modulo);
    function(db, "eng_i64", 3, integer64);
    function(db, "eng_trunc", 2, truncate);
    function(db, "eng_reinterpret", 2, reinterpret);
    // SQLite picks an overload by its number of arguments, so each permitted count is registered
    // by itself; the shared function tells them apart by argc.
    function(db, "eng_substr", 2, substring);
    function(db, "eng_substr", 3, substring);
    function(db, "eng_trim", 2, trim);
    function(db, "eng_trim", 3, trim);
    function(db, "eng_index", 2, array_index);
    function(db, "eng_cast_integer", 1, cast_integer);
    function(db, "eng_cast_string", 3, cast_string);
    function(db, "eng_cast_date", 1, cast_date);
    function(db, "eng_cast_timestamp", 1, cast_timestamp);
    function(db, "eng_extract", 3, extract);
    function(db, "eng_fold", 2, fold);
    function(db, "eng_convert_tz", 3, convert_tz);
    // Aggregates pass a step and a final function and leave the scalar slot null.
    sqlite3_create_function(db, "eng_single", 1, SQLITE_UTF8, nullptr, nullptr, single_step, single_final);
    sqlite3_create_function(db, "eng_isum", 1, SQLITE_UTF8, nullptr, nullptr, isum_step, isum_final);
    register_like_functions(db);
}

}  // namespace msqlite
