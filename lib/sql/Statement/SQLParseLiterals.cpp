// Literals, parameters and identifiers as the grammar reads them from the token texts.
#include "sql/Statement/SQLParseActions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "sql/Common/SQLTextHelpers.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/PTNode/SQLPTJoin.h"
#include "sql/PTNode/SQLPTTable.h"
#include "sql/Schema/SQLDictionarySource.h"
#include "sql/Schema/SQLSchema.h"
#include "sql/Statement/SQLLexer.h"
#include "sql/Statement/SQLParse.h"
#include "sql/VTNode/SQLVTHints.h"
#include "sql/VTNode/SQLVTMultiJoin.h"
#include "sql/VTNode/SQLVTProject.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTSelectList.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTUpdateDelete.h"
#include "sql/VTSC/SQLVTSCArithmetic.h"
#include "sql/VTSC/SQLVTSCCase.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCEnumDescription.h"
#include "sql/VTSC/SQLVTSCFunction.h"
#include "sql/VTSC/SQLVTSCLogical.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"
#include "sql/VTSC/SQLVTSCPredicates.h"
#include "sql/VTSC/SQLVTSCRefers.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"
#include "sql/VTSC/SQLVTSCScalarSubquery.h"
#include "sql/VTSC/SQLVTSCSetFuncSpec.h"
#include "sql/VTSC/SQLVTSCStringFunctions.h"
#include "sql/VTSC/pSQLVTSCIdentifierDelArray.h"
#include "tz/dates.h"
#include "tz/kelo_time.h"

#include "sql/Statement/SQLParseHelpers.h"

using namespace sqlparse;

namespace {
// Backs the pointer returned by SQLActIntervalText. It is a copy, so the text survives when the
// buffer it came from changes.
std::string intervalText;
}  // namespace

SQLVTSCValueExpr *SQLActDateToNum(SQLVTSCIntegerConst *year, SQLVTSCIntegerConst *month, SQLVTSCIntegerConst *day) {
    const int y = year->GetValue(), m = month->GetValue(), d = day->GetValue();
    const int dayNumber = date_to_num(y, m, d);
    // date_to_num signals an impossible date by a negative number. Nothing has been replaced yet,
    // so the three constants are still in their entries when this throws.
    if (dayNumber < 0)
        fail("42I24",
             SQLString("DATE.TO.NUM(") + num(y) + "," + num(m) + "," + num(d) + ") does not represent a valid date",
             line());
    auto *c = new SQLVTSCDateConst(dayNumber);
    c->SetLineNumber(line());
    // The new constant replaces the entries before the old constants are deleted; the other order
    // would leave the stack pointing to deleted objects for a while.
    adopt(3, c);
    delete year;
    delete month;
    delete day;
    return c;
}

namespace {
// The reference is wrapped in a cast so that the expression has the requested type. The cast takes
// the reference over, which is why the guard lets go only after the constructor has returned.
// There are no parts on the stack, so the result is pushed rather than adopted.
SQLVTSCValueExpr *castOfParameter(SQLParameter *parameter, SQLType type) {
    std::unique_ptr<SQLVTSCParameterRef> ref(new SQLVTSCParameterRef(parameter));
    ref->SetLineNumber(line());
    auto *cast = new SQLVTSCCast(ref.get(), type, 0, true);
    ref.release();
    cast->SetLineNumber(line());
    return push(static_cast<SQLVTSCValueExpr *>(cast));
}
}  // namespace

SQLVTSCValueExpr *SQLActCurrentDate() {
    return castOfParameter(S.treeData->GetOrCreateCurrentDateParameter(), JSQL_DATE);
}

SQLVTSCValueExpr *SQLActCurrentTimestamp() {
    return castOfParameter(S.treeData->GetOrCreateCurrentTimestampParameter(), JSQL_TIMESTAMP);
}

SQLVTSCValueExpr *SQLActParameter(SQLVTSCIdentifier *name) {
    SQLParameter *parameter;
    if (name) {
        // DeleteToString uses the identifier up, so its entry has to go first.
        S.stack->Pop();
        parameter = S.treeData->GetImplementationParameter(name->DeleteToString());
    } else {
        parameter = S.treeData->GetImplementationParameter(nullptr);
    }
    auto *ref = push(static_cast<SQLVTSCValueExpr *>(new SQLVTSCParameterRef(parameter)));
    ref->SetLineNumber(line());
    return ref;
}

SQLVTSCIdentifier *SQLActNamedParameter(const char *text) {
    // Skips the marker character, so a marker followed by abc gives the name abc. The name does
    // not go through SQLActIdentifier, so a dot in it is not treated as a separator here.
    std::unique_ptr<SQLVTSCIdentifier::String> token(new SQLVTSCIdentifier::String(text + 1));
    token->SetLineNumber(line());
    auto *identifier = new SQLVTSCIdentifier(nullptr, token.release());
    return push(identifier);
}

bool SQLGetEnumValue(const char *text, int *value) { return SQLDictionarySource::Instance()->EnumValue(text, value); }

SQLVTSCValueExpr *SQLActEnumConstant(SQLVTSCIdentifier *name) {
    int value = 0;
    // On an unknown name the identifier stays in its entry, and its text is still available for
    // the message.
    if (!SQLGetEnumValue(name->GetText(), &value))
        fail("42I28", SQLString("Unknown enum value '") + name->GetText() + "'", line());
    auto *c = new SQLVTSCIntegerConst(value);
    c->SetLineNumber(line());
    // The entry is switched to the constant before the identifier is deleted.
    adopt(1, static_cast<SQLVTSCValueExpr *>(c));
    delete name;
    return c;
}

SQLVTSCValueExpr *SQLActIntegerConst(int value) {
    auto *c = push(static_cast<SQLVTSCValueExpr *>(new SQLVTSCIntegerConst(value)));
    c->SetLineNumber(line());
    return c;
}

SQLVTSCIdentifier *SQLActIdentifier(SQLVTSCIdentifier::String *qualifier, SQLVTSCIdentifier::String *name) {
    const int n = qualifier ? 2 : 1;
    // The identifier takes the tokens over whether or not it can be built.
    for (int i = 0; i < n; ++i) S.stack->Pop();
    // An unquoted a.b that arrives as one token goes to the constructor that takes a single token.
    // A quoted "a.b" keeps its dot as part of the name, as does a name that already has a
    // qualifier.
    SQLVTSCIdentifier *identifier = (qualifier || name->IsQuoted() || !std::strchr(name->GetText(), '.'))
                                        ? new SQLVTSCIdentifier(qualifier, name)
                                        : new SQLVTSCIdentifier(name);
    return push(identifier);
}

SQLVTSCIdentifier::String *SQLActToken(const char *text, Bool delimited) {
    SQLVTSCIdentifier::String *token;
    if (delimited) {
        const std::string inner = unquoted(text);
        token = new SQLVTSCIdentifier::String(inner.c_str());
        // The mark has to be kept because the quotes are gone from the text; SQLActIdentifier uses
        // it to decide about dots.
        token->SetQuoted();
    } else {
        token = new SQLVTSCIdentifier::String(text);
    }
    token->SetLineNumber(line());
    return push(token);
}

SQLVTSCValueExpr *SQLActStringLiteral(const char *text, Bool cString) {
    // Doubled quotes are reduced here, before the loop below resolves backslashes.
    std::string value = unquoted(cString ? text + 1 : text);
    if (cString) {
        std::string escaped;
        for (size_t i = 0; i < value.size(); ++i) {
            // A backslash at the very end has nothing to escape and is kept as an ordinary
            // character.
            if (value[i] != '\\' || i + 1 >= value.size()) {
                escaped += value[i];
                continue;
            }
            // A hex escape needs two more characters after the x. With fewer, the else branch
            // applies, which drops the backslash and keeps the x.
            if (value[i + 1] == 'x' && i + 3 < value.size() + 0 && i + 3 <= value.size() - 1) {
                auto digit = [](char c) {
                    const unsigned char u = static_cast<unsigned char>(c);
                    // Letters are lowered first: A becomes a, code 97, and 97 - 87 gives 10. So
                    // \x4A yields 4 * 16 + 10 = 74, the letter J.
                    return (u >= '0' && u <= '9') ? u - '0' : std::tolower(u) - 87;
                };
                escaped += static_cast<char>(digit(value[i + 2]) * 16 + digit(value[i + 3]));
                i += 3;
            } else {
                escaped += value[++i];
            }
        }
        // Cuts the value at the first zero byte, so a \x00 escape ends the string as it would in
        // C.
        value = escaped.substr(0, std::strlen(escaped.c_str()));
    }
    auto *c = push(static_cast<SQLVTSCValueExpr *>(
        new SQLVTSCStringConst(value.data(), static_cast<unsigned>(value.size()), SQLVTSCStringConst::AsIs)));
    c->SetLineNumber(line());
    return c;
}

SQLVTSCValueExpr *SQLActRawLiteral(const char *text) {
    // The 3 are the prefix and the two quotes, so the text must have at least these. For x'0AFF'
    // that leaves 4 digits and 2 bytes; an odd count is rounded up, so 3 digits also take 2 bytes.
    const unsigned digits = static_cast<unsigned>(std::strlen(text)) - 3;
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[(digits + 1) / 2 + 1]);
    hexstring_to_raw(text + 2, digits, bytes.get());
    auto *c = push(static_cast<SQLVTSCValueExpr *>(new SQLVTSCRawConst(bytes.get(), (digits + 1) / 2)));
    c->SetLineNumber(line());
    return c;
}

SQLVTSCIntegerConst *SQLActUnsignedInteger(const char *text) {
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    // ERANGE covers platforms with a 32-bit long, the comparisons those with a 64-bit one. Thus
    // 2147483647 is accepted and 2147483648 is refused on both.
    if (errno == ERANGE || value > 2147483647L || value < -2147483647L - 1)
        fail("42I05", SQLString("The value of the numeric literal '") + text + "' is out of range", line());
    auto *c = push(new SQLVTSCIntegerConst(static_cast<int>(value)));
    c->SetLineNumber(line());
    return c;
}

SQLVTSCValueExpr *SQLActRealLiteral(int negative, const char *text) {
    errno = 0;
    double value = std::strtod(text, nullptr);
    // A literal such as 1e999 exceeds a double, which strtod reports only through errno; hence
    // errno is cleared beforehand.
    if (errno == ERANGE)
        fail("42I05", SQLString("The value of the numeric literal '") + text + "' is out of range", line());
    if (negative) value = -value;
    auto *c = push(static_cast<SQLVTSCValueExpr *>(new SQLVTSCRealConst(value)));
    c->SetLineNumber(line());
    return c;
}

namespace {
// Reads digits at *p into *value (at most 9 of them); false when there is no digit.
Bool readNumber(const char *&p, int *value) {
    if (*p < '0' || *p > '9') return false;
    long v = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        // The limit keeps the value at 999999999 or below, which fits both a 32-bit long and an
        // int. A tenth digit makes the whole read fail instead of being left over.
        if (++digits > 9) return false;
        v = v * 10 + (*p++ - '0');
    }
    *value = static_cast<int>(v);
    return true;
}

Bool parseDate(const char *&p, int *y, int *m, int *d) {
    // Tests the form only, and leading zeros are optional: 2024-2-5 passes. So does 2024-2-30,
    // which the callers then refuse through date_to_num. After a failure, p and some of the
    // numbers are not meaningful.
    return readNumber(p, y) && *p++ == '-' && readNumber(p, m) && *p++ == '-' && readNumber(p, d);
}
}  // namespace

SQLVTSCValueExpr *SQLActDateLiteral(const char *text) {
    const char *p = text + 1;
    int y, m, d;
    // The closing quote must be the same character as the opening one and must end the text, so
    // trailing characters are refused.
    if (!parseDate(p, &y, &m, &d) || p[0] != text[0] || p[1] != '\0')
        fail("42I84", SQLString("Invalid date string ") + text, line());
    const int day = date_to_num(y, m, d);
    if (day < 0) fail("42I24", SQLString("Date string ") + text + " does not represent a valid date", line());
    auto *c = push(static_cast<SQLVTSCValueExpr *>(new SQLVTSCDateConst(day)));
    c->SetLineNumber(line());
    return c;
}

SQLVTSCValueExpr *SQLActTimestampLiteral(const char *text) {
    const char *p = text + 1;
    int y, mo, d, h, mi, s;
    // The parts are read strictly from left to right, each test moving p on, so reordering them
    // would break the parse. All three time parts are required, with exactly one space before
    // them.
    if (!parseDate(p, &y, &mo, &d) || *p++ != ' ' || !readNumber(p, &h) || *p++ != ':' || !readNumber(p, &mi) ||
        *p++ != ':' || !readNumber(p, &s) || p[0] != text[0] || p[1] != '\0')
        fail("42I78", SQLString("Invalid timestamp string ") + text, line());
    const SQLString invalid = SQLString("Timestamp string ") + text + " does not represent a valid timestamp";
    // The hour, minute and second only have upper bounds, since readNumber cannot yield a negative
    // number. A second of 60 is refused.
    if (h > 23 || mi > 59 || s > 59 || date_to_num(y, mo, d) < 0) fail("42I77", invalid, line());
    struct tm broken = {};
    // struct tm counts years from 1900 and months from 0, so 2024-3-5 becomes 124, 2 and 5.
    broken.tm_year = y - 1900;
    broken.tm_mon = mo - 1;
    broken.tm_mday = d;
    broken.tm_hour = h;
    broken.tm_min = mi;
    broken.tm_sec = s;
    // A negative value says that it is not known whether daylight saving time applies.
    broken.tm_isdst = -1;
    errno = 0;
    // The mode bit decides whether the literal is read as UTC or as local time.
    const long long seconds = (S.prepareMode & 0x100) ? kelo_timegm(&broken) : kelo_mktime(&broken);
    // -1 is also the proper result for one second before 1970, so only errno, cleared above, tells
    // a failed conversion apart. Such a genuine -1 then falls under the next test and gets the
    // range error.
    if (seconds == -1 && errno == ERANGE) fail("42I77", invalid, line());
    if (seconds < 0)
        fail("22501",
             SQLString("Timestamp ") + text + " is out of range. Its UTC value should be at least 1970-1-1 0:0:0",
             line());
    auto *c = push(static_cast<SQLVTSCValueExpr *>(new SQLVTSCTimestampConst(seconds)));
    c->SetLineNumber(line());
    return c;
}

const char *SQLActIntervalText(const char *text) {
    intervalText = text;
    return intervalText.c_str();
}

SQLVTSCValueExpr *SQLActInterval(int negative, const char *text, Bool seconds) {
    // getSimpleInterval: read with 64 bits, checked against the 32-bit range.
    const char *p = text + 1;
    // strtoll would accept leading blanks and a sign, so the first character after the quote must
    // be a digit.
    if (*p < '0' || *p > '9') fail("42I92", SQLString("Invalid interval string ") + text, line());
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(p, &end, 10);
    // The range is tested before the sign is applied, so the limits are 2147483647 in both
    // directions and the negation below cannot overflow.
    if (errno == ERANGE || value > 2147483647LL)
        fail("42I92", SQLString("The value of the interval literal '") + text + "' is out of range", line());
    // The number must run up to a quote: '12' passes, while '12x' or '1.5' stops early and is
    // refused.
    if (*end != '\'' && *end != '"') fail("42I92", SQLString("Invalid interval string ") + text, line());
    const int v = static_cast<int>(negative ? -value : value);
    SQLVTSCValueExpr *c =
        seconds ? static_cast<SQLVTSCValueExpr *>(new SQLVTSCIntervalSecondsConst(v)) : new SQLVTSCIntervalDaysConst(v);
    push(c);
    c->SetLineNumber(line());
    return c;
}
