// The trace form of a value store.
#include <cstdio>
#include <string>

#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Common/SQLTextHelpers.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/ValueStore/SQLValueStore.h"

namespace {
// Printable bytes as themselves, the others as \xHH.
SQLString escapedBytes(const unsigned char *bytes, unsigned length) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // Room for the unescaped case; each escaped byte takes four characters and may make the string
    // grow.
    text.reserve(length);
    for (unsigned i = 0; i < length; ++i) {
        const unsigned char c = bytes[i];
        // DEL and everything above it are escaped too, so 0x9B is logged as \x9B. A backslash
        // passes through as itself.
        if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            text += "\\x";
            text += digits[c >> 4];
            text += digits[c & 0xF];
        }
    }
    return SQLString(text.data(), static_cast<unsigned>(text.size()));
}

// Calls itself for array elements. An array's own null flag is ignored, as in IsNull, and its
// elements are then logged one by one.
void logValue(SQLLogger &logger, const SQLValueStore &v) {
    if (v.type != JSQL_ARRAY && v.null) {
        logger << "NULL";
        return;
    }
    char text[64];
    switch (v.type) {
        case JSQL_UNDEFINED:
            logger << "<Undefined>";
            break;
        case JSQL_INTEGER:
            logger << "Int:" << v.value.i;
            break;
        case JSQL_REAL:
            logger << "Real:" << v.value.r;
            break;
        // The raw day number is logged beside the readable date, so a number that DayNumberToDate
        // rejects can still be seen next to 'Invalid'.
        case JSQL_DATE: {
            int year, month, day;
            if (SQLRuntime::DayNumberToDate(v.value.i, &year, &month, &day) == 0)
                std::snprintf(text, sizeof text, "%04d/%02d/%02d", year, month, day);
            else
                std::snprintf(text, sizeof text, "Invalid");
            logger << "Date:" << v.value.i << "<" << text << ">";
            break;
        }
        // Same form as a date: the raw seconds first, then the unpacked time or 'Invalid'.
        case JSQL_TIMESTAMP: {
            int year, month, day, hour, minute, second;
            if (SQLRuntime::UnpackUtc(v.value.l, &year, &month, &day, &hour, &minute, &second) == 0)
                std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", year, month, day, hour, minute,
                              second);
            else
                std::snprintf(text, sizeof text, "Invalid");
            logger << "Time:" << static_cast<long long>(v.value.l) << "<" << text << ">";
            break;
        }
        case JSQL_INTERVAL_DAYS:
            logger << "IntDays:" << v.value.i;
            break;
        case JSQL_INTERVAL_SECONDS:
            logger << "IntSecs:" << static_cast<long long>(v.value.l);
            break;
        case JSQL_STRING:
            // The length goes in front and the text in quotes, which makes trailing blanks
            // visible.
            logger << "Str(" << v.Length() << "):'" << escapedBytes(v.data, v.Length()) << "'";
            break;
        case JSQL_ML_STRING:
            // The code is taken as exactly five bytes. Unlike a STRING, the text is logged as it
            // is, without escapes.
            logger << "MLStr(" << v.Length() << "):["
                   << SQLString(reinterpret_cast<const char *>(v.LanguageCode()), SQLValueStore::kLanguageCodeLength)
                   << "]'" << SQLString(reinterpret_cast<const char *>(v.Bytes()), v.Length()) << "'";
            break;
        case JSQL_RAW:
            logger << "Raw:" << raw_to_hexstring(v.data, v.Length());
            break;
        case JSQL_BLOB:
            logger << "Blob:" << escapedBytes(v.data, v.Length());
            break;
        // Each element follows its index: an array of INTEGER 1 and a null gives
        // Arr:[0:Int:1,1:NULL].
        case JSQL_ARRAY:
            logger << "Arr:[";
            for (int i = 0; i < v.ElementCount(); ++i) {
                if (i > 0) logger << ",";
                logger << i << ":";
                logValue(logger, v.Element(i));
            }
            logger << "]";
            break;
        // An unknown type is only marked in the log, where IsEmpty would abort.
        default:
            logger << "?:???";
            break;
    }
}
}  // namespace

void SQLValueStore::Log() const {
    SQLLogger &logger = *SQLLogger::Instance();
    // The flag is tested first, so nothing is formatted when it is off.
    if (logger.LogFlagIsSet(SQLLogger::Always)) logValue(logger, *this);
}
