// CAST, EXTRACT, UPPER/LOWER and CONVERT_TZ: the edge cases of each, the 32-bit limits,
// the process zone restored after every call, descriptors, costs, sameness and traces.
#include <gtest/gtest.h>

#include <cstring>

#include "sql/RowSource/SC/SQLRSSCFunction.h"
#include "sql/RowSource/SC/tests/SQLRSSCExprHarness.h"
#include "tz/dates.h"
#include "tz/kelo_time.h"

using namespace rstest;

namespace {
// The value counts seconds from 1970-01-01 00:00 UTC, so 0 is that midnight.
SQLRSSCValueExpr *Stamp(long long v) { return new SQLRSSCTimestampConst(v); }
// Goes through date_to_num, so operands and expected values share one day numbering.
SQLRSSCValueExpr *Day(int y, int m, int d) { return new SQLRSSCDateConst(date_to_num(y, m, d)); }
// Passes the length next to the bytes, so a NUL inside the text is kept and reaches the cast.
SQLRSSCValueExpr *Text(const std::string &s) {
    return new SQLRSSCStringConst(reinterpret_cast<const unsigned char *>(s.data()), static_cast<unsigned>(s.size()));
}

// Describes a cast target. For strings, fixed means CHAR and not fixed means VARCHAR. The defaults
// suit types without a length.
SQLDataType type(SQLType t, int length = 0, bool fixed = false) {
    SQLDataType d;
    d.type = t;
    d.length = length;
    d.fixed = fixed;
    return d;
}

// Turns a function constructor and its argument makers into an ExprMaker. Each call builds a new
// node with new arguments, which Value needs because every run deletes its tree.
template <class F>
ExprMaker fn(std::function<F *()> make, std::vector<std::function<SQLRSSCValueExpr *()>> args) {
    // Captures by copy, since the maker is called long after the helper that built it has
    // returned.
    return [=] {
        F *f = make();
        // Arguments are appended in order, and the functions tell them apart by position.
        for (const auto &a : args) f->AppendArgument(a());
        return f;
    };
}
// The target type belongs to the node's constructor, so the operand is the one argument.
ExprMaker cast(std::function<SQLRSSCValueExpr *()> operand, SQLDataType target) {
    return fn<SQLRSSCCast>([target] { return new SQLRSSCCast(target); }, {operand});
}
ExprMaker extract(SQLDateTimeField field, std::function<SQLRSSCValueExpr *()> operand) {
    return fn<SQLRSSCExtract>([field] { return new SQLRSSCExtract(field); }, {operand});
}
ExprMaker fold(bool upper, std::function<SQLRSSCValueExpr *()> operand) {
    return fn<SQLRSSCFold>([upper] { return new SQLRSSCFold(upper); }, {operand});
}
// The order is timestamp, source zone, target zone. Evaluation follows it too, as the NULL cases
// below show.
ExprMaker convert(std::function<SQLRSSCValueExpr *()> ts, std::function<SQLRSSCValueExpr *()> from,
                  std::function<SQLRSSCValueExpr *()> to) {
    return fn<SQLRSSCConvertTZ>([] { return new SQLRSSCConvertTZ; }, {ts, from, to});
}
// The lambda keeps its own copy of the string, NUL bytes included. The other one-letter helpers do
// the same for their values.
auto S(std::string v) {
    return [v] { return Text(v); };
}
auto I(int v) {
    return [v] { return Int(v); };
}
auto T(long long v) {
    return [v] { return Stamp(v); };
}
auto D(int y, int m, int d) {
    return [=] { return Day(y, m, d); };
}
auto NUL() {
    return [] { return Null(); };
}
// A STRING that fails when evaluated: proves that an argument was not.
auto BOOM() {
    // The five digits of 12345 do not fit CHAR(1). The result type is STRING, so the node can
    // stand where a zone name is expected.
    return [] {
        auto *c = new SQLRSSCCast(type(JSQL_STRING, 1, true));
        c->AppendArgument(Int(12345));
        return c;
    };
}

// Reads the time zone the process is using now, to show whether a conversion put it back.
std::string zoneNow() {
    char name[64];
    kelo_timezone_get(name, sizeof name);
    return name;
}
}  // namespace

TEST(SQLRSSCFunction, CastEdgeCases) {
    struct Case {
        const char *what;
        ExprMaker make;
        std::string expected;
    };
    const SQLDataType integer = type(JSQL_INTEGER);
    // Bad text, a target that is too short and a value out of range share this one code. Their
    // messages are told apart in CastMessages.
    const std::string bad = "E:42I91/318";
    // Blanks around a number are accepted, but a tab or a NUL byte is not, even at the end.
    // Integers must fit 32 bits: 2147483647 passes and 2147483648 fails. Length 0 sets no limit,
    // so all eleven characters of -2147483648 come through. 86399 is 23:59:59 on the first day and
    // still casts to 1970-01-01. The last second, 2147483647, falls at 03:14:07 on 2038-01-19, so
    // midnight of that day, 11647 seconds earlier, is 2147472000 and still fits.
    const Case cases[] = {
        {"' 42'", cast(S(" 42"), integer), "I:42"},
        {"'42  '", cast(S("42  "), integer), "I:42"},
        {"'+7'", cast(S("+7"), integer), "I:7"},
        {"'42a'", cast(S("42a"), integer), bad},
        {"''", cast(S(""), integer), bad},
        {"'   '", cast(S("   "), integer), bad},
        {"'-'", cast(S("-"), integer), bad},
        {"'42' tab", cast(S("42\t"), integer), bad},
        {"'42' NUL 'x'", cast(S(std::string("42\0x", 4)), integer), bad},
        {"'42' NUL", cast(S(std::string("42\0", 3)), integer), bad},
        {"2147483647", cast(S("2147483647"), integer), "I:2147483647"},
        {"2147483648", cast(S("2147483648"), integer), bad},
        {"-2147483648", cast(S("-2147483648"), integer), "I:-2147483648"},
        {"-2147483649", cast(S("-2147483649"), integer), bad},
        {"many digits", cast(S("99999999999999999999999"), integer), bad},
        {"12 as CHAR(5)", cast(I(12), type(JSQL_STRING, 5, true)), "S:12   "},
        {"12 as VARCHAR(5)", cast(I(12), type(JSQL_STRING, 5, false)), "S:12"},
        {"12345 as CHAR(3)", cast(I(12345), type(JSQL_STRING, 3, true)), bad},
        {"-5 as VARCHAR(2)", cast(I(-5), type(JSQL_STRING, 2, false)), "S:-5"},
        {"length 0", cast(I(-2147483647 - 1), type(JSQL_STRING, 0, true)), "S:-2147483648"},
        {"23:59:59 UTC is that day", cast(T(86399), type(JSQL_DATE)), "D:" + std::to_string(date_to_num(1970, 1, 1))},
        {"negative stamp", cast(T(-1), type(JSQL_DATE)), bad},
        {"stamp beyond 2038", cast(T(2147483648LL), type(JSQL_DATE)), bad},
        {"last 32-bit second", cast(T(2147483647LL), type(JSQL_DATE)), "D:" + std::to_string(date_to_num(2038, 1, 19))},
        {"2038-01-19", cast(D(2038, 1, 19), type(JSQL_TIMESTAMP)), "T:2147472000"},
        {"1970-01-01", cast(D(1970, 1, 1), type(JSQL_TIMESTAMP)), "T:0"},
        {"1969-12-31", cast(D(1969, 12, 31), type(JSQL_TIMESTAMP)), bad},
        {"2039", cast(D(2039, 1, 1), type(JSQL_TIMESTAMP)), bad},
        {"a cleared DATE", cast([] { return new SQLRSSCDateConst(0); }, type(JSQL_TIMESTAMP)), bad},
        {"NULL", cast(NUL(), integer), "N"},
        {"a driver's value of another type", cast(I(1), type(JSQL_DATE)), "E:QP999/215"},
    };
    for (const Case &c : cases) EXPECT_EQ(Value(c.make), c.expected) << c.what;
}

// The code is the same for these failures, so the text alone tells a user which argument was
// wrong.
TEST(SQLRSSCFunction, CastMessages) {
    auto message = [](ExprMaker make) {
        // Evaluates the expression directly, without a row source around it, and owns it for the
        // length of the call.
        std::unique_ptr<SQLRSSCValueExpr> e(make());
        SQLRSPrepareContext context;
        // Prepare has to come before Evaluate, as it does in a query.
        e->Prepare(&context);
        try {
            e->Evaluate();
        } catch (const SQLException &x) {
            // Copies the text while the exception still exists.
            return std::string(x.GetMessageText()->GetString());
        }
        // Returned when nothing was thrown, so a missing error shows up as a mismatch.
        return std::string("no error");
    };
    EXPECT_EQ(message(cast(I(12345), type(JSQL_STRING, 3, true))), "cast(): Cast as CHAR(3) : target string too short");
    // The message quotes the offending date in readable form.
    EXPECT_EQ(message(cast(D(1969, 12, 31), type(JSQL_TIMESTAMP))),
              "cast(): Date '1969-12-31' is out of range in cast as timestamp");
    // The cleared DATE, number 0, is reported without a date in the text, unlike the case above.
    EXPECT_EQ(message(cast([] { return new SQLRSSCDateConst(0); }, type(JSQL_TIMESTAMP))),
              "cast(): Date is out of range in cast as timestamp");
    EXPECT_EQ(message(cast(T(-1), type(JSQL_DATE))), "cast(): Timestamp is out of range in cast as date");
    EXPECT_EQ(message(cast(S("x"), type(JSQL_INTEGER))), "cast() as integer: Invalid string or value out of range");
    EXPECT_EQ(message(extract(SQL_DTF_YEAR, T(-1))), "extract(): Timestamp is out of range");
    // 51 characters are one over the limit of 50, so the length is reported before the name is
    // tried as a zone.
    EXPECT_EQ(message(convert(T(0), S(std::string(51, 'A')), S(""))), "convert_tz(): Timezone name too long");
    // The quoted name has lost its two trailing blanks, so stripping happens before the lookup.
    EXPECT_EQ(message(convert(T(0), S("no-such-zone  "), S(""))),
              "convert_tz(): Timezone name 'no-such-zone' is invalid");
}

TEST(SQLRSSCFunction, ExtractAndFold) {
    struct Case {
        const char *what;
        ExprMaker make;
        std::string expected;
    };
    // Noon plus 3 h, 4 min and 5 s. The six fields are 2024, 7, 1, 15, 4 and 5, all different, so
    // mixing up two of them cannot go unnoticed.
    const long long stamp = 1719835200 + 3 * 3600 + 4 * 60 + 5;  // 2024-07-01 15:04:05 UTC
    // Months count from 1, so January gives 1. A DATE has no time of day and yields 0 for the
    // second. A timestamp outside 0 to 2147483647 is an error here as in CAST.
    const Case cases[] = {
        {"year", extract(SQL_DTF_YEAR, T(stamp)), "I:2024"},
        {"month", extract(SQL_DTF_MONTH, T(stamp)), "I:7"},
        {"day", extract(SQL_DTF_DAY, T(stamp)), "I:1"},
        {"hour", extract(SQL_DTF_HOUR, T(stamp)), "I:15"},
        {"minute", extract(SQL_DTF_MINUTE, T(stamp)), "I:4"},
        {"second", extract(SQL_DTF_SECOND, T(stamp)), "I:5"},
        {"January", extract(SQL_DTF_MONTH, D(2024, 1, 31)), "I:1"},
        {"second of a DATE", extract(SQL_DTF_SECOND, D(2024, 1, 31)), "I:0"},
        {"stamp beyond 2038", extract(SQL_DTF_YEAR, T(2147483648LL)), "E:42I91/318"},
        {"negative stamp", extract(SQL_DTF_YEAR, T(-1)), "E:42I91/318"},
        {"NULL", extract(SQL_DTF_YEAR, NUL()), "N"},
        {"upper", fold(true, S("abC")), "S:ABC"},
        {"lower", fold(false, S("AbC")), "S:abc"},
        {"upper NULL", fold(true, NUL()), "N"},
    };
    for (const Case &c : cases) EXPECT_EQ(Value(c.make), c.expected) << c.what;
}

TEST(SQLRSSCFunction, ConvertTZ) {
    // Gives the process a zone of its own that differs from UTC and from the other zones in use,
    // so a conversion that forgets to restore it is caught.
    kelo_timezone_set("Europe/Amsterdam");
    const long long noon = 1719835200;  // 2024-07-01 12:00:00 UTC
    // The leading colon marks a zone file path instead of a rule. These cases need the zone files
    // installed on the machine.
    const std::string tokyo = ":/usr/share/zoneinfo/Asia/Tokyo";
    const std::string amsterdam = ":/usr/share/zoneinfo/Europe/Amsterdam";
    struct Case {
        const char *what;
        ExprMaker make;
        std::string expected;
    };
    // The result moves by the difference between the zones' wall clocks. XST5 lies five hours
    // behind GMT0, so noon becomes 07:00, five hours less. In July Tokyo is at +9 and Amsterdam at
    // +2, so that conversion takes off seven hours. Fifty letters pass the length check and then
    // fail as an unknown zone, with the same code as fifty-one. A NULL argument ends the
    // evaluation, so the failing arguments behind it are not reached.
    const Case cases[] = {
        {"rule to rule", convert(T(noon), S("GMT0"), S("XST5")), "T:" + std::to_string(noon - 5 * 3600)},
        {"rule back", convert(T(noon), S("XST5"), S("GMT0")), "T:" + std::to_string(noon + 5 * 3600)},
        {"file to file", convert(T(noon), S(tokyo), S(amsterdam)), "T:" + std::to_string(noon - 7 * 3600)},
        {"trailing blanks are stripped", convert(T(noon), S("GMT0   "), S(tokyo + "  ")),
         "T:" + std::to_string(noon + 9 * 3600)},
        {"own zone to own zone", convert(T(noon), S(""), S("")), "T:" + std::to_string(noon)},
        {"fifty characters pass the length check", convert(T(noon), S(std::string(50, 'A')), S("")), "E:42I91/318"},
        {"fifty-one do not", convert(T(noon), S(std::string(51, 'A')), S("")), "E:42I91/318"},
        {"invalid from", convert(T(noon), S("no-such-zone"), S("GMT0")), "E:42I91/318"},
        {"invalid to", convert(T(noon), S("GMT0"), S("no-such-zone")), "E:42I91/318"},
        {"stamp beyond 32 bits", convert(T(1LL << 40), S("GMT0"), S("GMT0")), "E:42I91/318"},
        {"NULL stamp skips the rest", convert(NUL(), BOOM(), BOOM()), "N"},
        {"NULL from skips the to zone", convert(T(noon), NUL(), BOOM()), "N"},
        {"NULL to", convert(T(noon), S("GMT0"), NUL()), "N"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Value(c.make), c.expected) << c.what;
        // Checked after every case, the failing ones included: the zone belongs to the whole
        // process, and one left behind would change the results of unrelated code.
        EXPECT_EQ(zoneNow(), "Europe/Amsterdam") << c.what;
    }
    // Drops the Amsterdam setting so that later tests do not run under it.
    kelo_timezone_set("");
}

TEST(SQLRSSCFunction, DescriptorsCostsSameness) {
    SQLColumnDescriptor s10("", JSQL_STRING, 10, true, SQL_VARIANCE_FIXED, TV_TRUE, 1);
    // c1 and c2 differ in target length alone, and c1 and c3 in nothing, so sameness has to take
    // the target type into account as well as the argument.
    SQLRSSCCast c1(type(JSQL_STRING, 5, true)), c2(type(JSQL_STRING, 6, true)), c3(type(JSQL_STRING, 5, true));
    for (SQLRSSCCast *c : {&c1, &c2, &c3}) c->AppendArgument(Col(0));
    EXPECT_FALSE(c1.IsSameValueExpr(&c2));
    EXPECT_TRUE(c1.IsSameValueExpr(&c3));
    // Type, length and variance come from the cast target, not from the operand.
    SQLColumnDescriptor d = c1.GetColumnDescriptor();
    EXPECT_EQ(d.type, JSQL_STRING);
    EXPECT_EQ(d.length, 5u);
    EXPECT_EQ(d.variance, SQL_VARIANCE_FIXED);
    EXPECT_EQ(d.nullable, TV_TRUE);

    // All three read the same column, so up and down differ in direction alone.
    SQLRSSCFold up(true), down(false), up2(true);
    up.AppendArgument(new SQLRSSCColumnRef(0, 0, &s10));
    down.AppendArgument(new SQLRSSCColumnRef(0, 0, &s10));
    up2.AppendArgument(new SQLRSSCColumnRef(0, 0, &s10));
    EXPECT_FALSE(up.IsSameValueExpr(&down));
    EXPECT_TRUE(up.IsSameValueExpr(&up2));
    // The operand is declared FIXED, yet the folded result is VARIABLE.
    EXPECT_EQ(up.GetColumnDescriptor().variance, SQL_VARIANCE_VARIABLE);
    // One class serves both functions, so the direction has to select the token: 573 for upper and
    // 574 for lower.
    EXPECT_EQ(up.GetNetworkToken(), 573);
    EXPECT_EQ(down.GetNetworkToken(), 574);

    SQLRSSCExtract year(SQL_DTF_YEAR), month(SQL_DTF_MONTH);
    year.AppendArgument(Col(0));
    month.AppendArgument(Col(0));
    // The field is part of the identity: YEAR and MONTH of one column are different expressions.
    EXPECT_FALSE(year.IsSameValueExpr(&month));
    // Comparing with a different kind of function must answer false, not treat it as an EXTRACT.
    EXPECT_FALSE(year.IsSameValueExpr(&up));

    SQLRSSCConvertTZ tz;
    for (int i = 0; i < 3; ++i) tz.AppendArgument(Col(i));
    // Starts at -1 so that outputs left unwritten would not match the expected 0 and 13.
    double s = -1, o = -1;
    tz.Cost(s, o);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(o, 13);
    EXPECT_EQ(tz.GetColumnDescriptor().type, JSQL_TIMESTAMP);
    // A clone with equal arguments counts as the same expression, unlike a CASE, which is the same
    // as itself but not as its copy.
    std::unique_ptr<SQLRSSCValueExpr> copy(tz.Clone(nullptr));
    EXPECT_TRUE(copy->IsSameValueExpr(&tz));
    IntervalList none;
    // With no arguments there is nothing that could be NULL, so the answer is TV_FALSE.
    SQLRSSCConvertTZ empty;
    EXPECT_EQ(empty.NullValueOnNullifiedCols(0, &none), TV_FALSE);
}

TEST(SQLRSSCFunction, Traces) {
    // Created before the first Log, and it gathers the three traces into one text.
    TraceCapture capture(SQLLogger::Tree::Rs);
    // A target that is not fixed is printed as VARCHAR, with its length in brackets.
    SQLRSSCCast c(type(JSQL_STRING, 5, false));
    c.AppendArgument(Int(1));
    SQLRSSCExtract e(SQL_DTF_MONTH);
    e.AppendArgument(Int(2));
    SQLRSSCConvertTZ tz;
    // The values 0, 1 and 2 make the argument order visible in the trace.
    for (int i = 0; i < 3; ++i) tz.AppendArgument(Int(i));
    // The list type is spelled out because the three pointers have different classes, and the
    // compiler could not deduce a common one.
    for (SQLRSSCValueExpr *x : std::initializer_list<SQLRSSCValueExpr *>{&c, &e, &tz}) {
        x->Log();
        *SQLLogger::Instance() << endl;
    }
    EXPECT_EQ(capture.Text(),
              "CAST(IntegerConst(Int:1) AS VARCHAR(5))\nEXTRACT(MONTH FROM IntegerConst(Int:2))\n"
              "CONVERT_TZ(IntegerConst(Int:0),IntegerConst(Int:1),IntegerConst(Int:2))\n");
}
