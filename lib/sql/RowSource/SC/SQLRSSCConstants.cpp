// Descriptors, sameness, visits and traces of the constants.
#include "sql/RowSource/SC/SQLRSSCConstants.h"

#include <cstring>

#include "sql/Logger/SQLLogger.h"
#include "sql/Visitors/SQLVisitor.h"

// Describes constants as never-null columns and decides when two string or raw constants are the
// same. Constants without an override of their own take their type from the result store and
// report length 0. Strings are compared byte for byte, raw values through the value store's
// comparison.
SQLColumnDescriptor SQLRSSCConstant::GetColumnDescriptor() const {
    return SQLColumnDescriptor("", result.type, 0, false, SQL_VARIANCE_FIXED, TV_FALSE, 1);
}

void SQLRSSCConstant::logAs(const char *name) const {
    *SQLLogger::Instance() << name;
    result.Log();
    *SQLLogger::Instance() << ")";
}

SQLColumnDescriptor SQLRSSCStringConst::GetColumnDescriptor() const {
    // A single 0x9B byte anywhere in the value sets the flag; an empty string finds none and stays
    // single-byte.
    const Bool multibyte = std::memchr(result.Bytes(), 0x9B, result.Length()) != nullptr;
    return SQLColumnDescriptor("", JSQL_STRING, result.Length(), multibyte, SQL_VARIANCE_FIXED, TV_FALSE, 1);
}

Bool SQLRSSCStringConst::IsSameStringConst(const SQLRSSCStringConst *other) const {
    if (other == this) return true;
    // The length test comes first so that memcmp stays within both values. Trailing blanks count:
    // 'a' and 'a ' are different constants here.
    return other->result.Length() == result.Length() &&
           std::memcmp(other->result.Bytes(), result.Bytes(), result.Length()) == 0;
}

SQLColumnDescriptor SQLRSSCRawConst::GetColumnDescriptor() const {
    return SQLColumnDescriptor("", JSQL_RAW, result.Length(), false, SQL_VARIANCE_FIXED, TV_FALSE, 1);
}

Bool SQLRSSCRawConst::IsSameRawConst(const SQLRSSCRawConst *other) const {
    // Anything but a definite TRUE, including UNKNOWN, means not the same.
    return SQLValueStore::Compare(&other->result, &result, SQL_COMP_EQ) == TV_TRUE;
}

void SQLRSSCStringConst::AcceptVisit(SQLVisitor &visitor) { visitor.VisitSQLRSSCStringConst(this); }
void SQLRSSCRawConst::AcceptVisit(SQLVisitor &visitor) { visitor.VisitSQLRSSCRawConst(this); }
void SQLRSSCIntegerConst::AcceptVisit(SQLVisitor &visitor) { visitor.VisitSQLRSSCIntegerConst(this); }
void SQLRSSCRealConst::AcceptVisit(SQLVisitor &visitor) { visitor.VisitSQLRSSCRealConst(this); }
void SQLRSSCDateConst::AcceptVisit(SQLVisitor &visitor) { visitor.VisitSQLRSSCDateConst(this); }
void SQLRSSCTimestampConst::AcceptVisit(SQLVisitor &visitor) { visitor.VisitSQLRSSCTimestampConst(this); }
