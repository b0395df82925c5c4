// Execute's parameter values: each text of the request is read by the declared type of its
// parameter and bound to the statement.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Application.h"
#include "sql/Statement/SQLStatement.h"
#include "tz/dates.h"
#include "tz/kelo_time.h"

namespace {

constexpr int kModeUtcTimestamps = 0x100;

[[noreturn]] void refuse(const char *state, const std::string &message) {
    throw SQLException(state, 205, SQLString(message.c_str()));
}

// Leading blanks, an optional sign and digits; no digits give 0.
int readInteger(const std::string &text) {
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Leading blanks and a decimal number (sign, digits, fraction, exponent); hexadecimal forms,
// "inf" and "nan" are not numbers of the protocol. No digits give 0.
double readReal(const std::string &text) {
    const char *p = text.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    const char *start = p;
    auto digits = [&p] {
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    };
    if (*p == '+' || *p == '-') ++p;
    digits();
    if (*p == '.') {
        ++p;
        digits();
    }
    if ((*p == 'e' || *p == 'E') &&
        (std::isdigit(static_cast<unsigned char>(p[1])) ||
         ((p[1] == '+' || p[1] == '-') && std::isdigit(static_cast<unsigned char>(p[2]))))) {
        p += 2;
        digits();
    }
    return std::strtod(std::string(start, p).c_str(), nullptr);
}

// Dates and time stamps are read from their first digit on.
const char *fromFirstDigit(const std::string &text) {
    const char *p = text.c_str();
    while (*p != '\0' && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
    return p;
}

int readDate(const std::string &text) {
    int year = 0, month = 0, day = 0;
    std::sscanf(fromFirstDigit(text), "%d-%d-%d", &year, &month, &day);
    const int dayNumber = date_to_num(year, month, day);
    if (dayNumber < 0) refuse("42I24", "Invalid date value '" + text + "'");
    return dayNumber;
}

long long readTimestamp(const std::string &text, bool localTime) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::sscanf(fromFirstDigit(text), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
    time_t packed = 0;
    if (al_pack_utc(year, month, day, hour, minute, second, &packed) != 0 || packed < 0)
        refuse("42I78", "Invalid time stamp value '" + text + "'");
    if (!localTime) return packed;
    // The text is wall time of the program's zone; the zone rules decide daylight saving.
    const struct tm *broken = kelo_gmtime(&packed);
    struct tm wall = broken ? *broken : tm{};
    wall.tm_isdst = -1;
    const time_t utc = broken ? kelo_mktime(&wall) : -1;
    if (utc == -1) refuse("42I77", "Time stamp value '" + text + "' cannot be converted from local time to utc");
    return utc;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two digits a byte; an odd last digit is the high half of a last byte.
std::vector<unsigned char> readRaw(const std::string &text) {
    std::vector<unsigned char> bytes((text.size() + 1) / 2, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0) refuse("22018", "Invalid raw value '" + text + "'");
        bytes[i / 2] |= static_cast<unsigned char>(i % 2 == 0 ? digit << 4 : digit);
    }
    return bytes;
}

int bindText(SQLStatement &statement, int n, SQLType type, const std::string &text) {
    switch (type) {
        case JSQL_INTEGER:
        case JSQL_INTERVAL_DAYS:
        case JSQL_INTERVAL_SECONDS:
            return statement.BindInteger(n, readInteger(text));
        case JSQL_STRING:
            return statement.BindString(n, reinterpret_cast<const unsigned char *>(text.data()),
                                        static_cast<unsigned>(text.size()));
        case JSQL_REAL:
            return statement.BindReal(n, readReal(text));
        case JSQL_DATE:
            return statement.BindDate(n, readDate(text));
        case JSQL_TIMESTAMP:
            return statement.BindTimestamp(n,
                                           readTimestamp(text, (statement.GetPrepareMode() & kModeUtcTimestamps) == 0));
        case JSQL_RAW: {
            const std::vector<unsigned char> bytes = readRaw(text);
            return statement.BindRaw(n, bytes.data(), static_cast<unsigned>(bytes.size()));
        }
        default:  // ARRAY, ML_STRING and BLOB values are not bound from text
            return 0;
    }
}

}  // namespace

int Application::BindParameters(StatementWrapper &wrapper, const ParameterValueList &values) {
    SQLStatement &statement = *wrapper.statement;
    for (const ParameterValue &parameter : values) {
        SQLType type = JSQL_UNDEFINED;
        int result = statement.GetParameterDesc(parameter.number, nullptr, &type);
        if (result != 0) return result;
        result = parameter.value ? bindText(statement, parameter.number, type, *parameter.value)
                                 : statement.BindNull(parameter.number);
        if (result != 0) return result;
    }
    return 0;
}
