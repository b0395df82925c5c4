// Constants: owned copies of their bytes and their trace forms.
#include "sql/VTSC/SQLVTSCConstants.h"

#include <cctype>
#include <cstring>

#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLTextHelpers.h"
#include "sql/Logger/SQLLogger.h"

// Builds the constants that own heap memory, each from a private copy of the caller's bytes, and
// writes the traces of all kinds. Strings carry an extra terminating zero that length does not
// count, so the input needs none and may contain zero bytes.
SQLVTSCStringConst::SQLVTSCStringConst(const char *t, unsigned n, CaseConversion conversion) : length(n) {
    if (conversion != AsIs && conversion != Lower)
        SQL_ABORT("Unknown conversion type: %d", static_cast<int>(conversion));
    text = new char[n + 1];
    std::memcpy(text, t, n);
    text[n] = '\0';
    // The detour over unsigned char is needed because tolower is undefined for negative values
    // other than EOF.
    if (conversion == Lower)
        for (unsigned i = 0; i < n; ++i) text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
}

char *SQLVTSCStringConst::DeleteToString() {
    char *handed = text;
    // Clearing the member keeps the destructor from freeing the text, which the caller must now
    // release with delete[].
    text = nullptr;
    delete this;
    return handed;
}

void SQLVTSCStringConst::Log() const { *SQLLogger::Instance() << "StringConst(" << SQLString(text, length) << ")"; }

SQLVTSCRawConst::SQLVTSCRawConst(const unsigned char *b, unsigned n) : bytes(new unsigned char[n ? n : 1]), length(n) {
    // Skipping the copy lets an empty raw come with a null pointer.
    if (n) std::memcpy(bytes, b, n);
}

void SQLVTSCRawConst::Log() const { *SQLLogger::Instance() << "RawConst(" << raw_to_hexstring(bytes, length) << ")"; }

void SQLVTSCDateConst::Log() const { *SQLLogger::Instance() << "DateConst(" << day << ")"; }

void SQLVTSCTimestampConst::Log() const { *SQLLogger::Instance() << "TimestampConst(" << seconds << ")"; }

void SQLVTSCIntegerConst::Log() const { *SQLLogger::Instance() << "IntegerConst(" << value << ")"; }

void SQLVTSCRealConst::Log() const { *SQLLogger::Instance() << "RealConst(" << value << ")"; }
