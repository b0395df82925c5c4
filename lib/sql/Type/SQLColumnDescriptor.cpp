// Column descriptors: owned or shared names, copying and the trace form.
#include "sql/Type/SQLColumnDescriptor.h"

#include <cstring>

#include "sql/Logger/SQLLogger.h"

// Builds, copies, releases and logs column descriptors whose name is either borrowed or owned. The
// constructors store the name pointer as given, and ownsName alone decides whether the destructor
// and assignment free it. Copying goes through copyFrom, which duplicates an owned name and shares
// a borrowed one.
SQLColumnDescriptor::SQLColumnDescriptor(const char *n, SQLType t, SQLTruthValue null, int d)
    : SQLColumnDescriptor(n, t, 0, false, SQL_VARIANCE_FIXED, null, d) {}

// When owns is true, n must come from new[], because it is released with delete[].
SQLColumnDescriptor::SQLColumnDescriptor(char *n, SQLType t, SQLTruthValue null, int d, Bool owns)
    : SQLColumnDescriptor(n, t, 0, false, SQL_VARIANCE_FIXED, null, d, owns) {}

// The name is borrowed, so the caller must keep it alive as long as this descriptor and its
// copies.
SQLColumnDescriptor::SQLColumnDescriptor(const char *n, SQLType t, unsigned len, Bool m, SQLStrVariance v,
                                         SQLTruthValue null, int d)
    : type(t), length(len), depth(d), name(n), mb(m), variance(v), nullable(null), ownsName(false) {}

SQLColumnDescriptor::SQLColumnDescriptor(char *n, SQLType t, unsigned len, Bool m, SQLStrVariance v, SQLTruthValue null,
                                         int d, Bool owns)
    : type(t), length(len), depth(d), name(n), mb(m), variance(v), nullable(null), ownsName(owns) {}

SQLColumnDescriptor::SQLColumnDescriptor(const SQLColumnDescriptor &other) : name(nullptr), ownsName(false) {
    copyFrom(other);
}

SQLColumnDescriptor &SQLColumnDescriptor::operator=(const SQLColumnDescriptor &other) {
    // Without this test, self-assignment would free an owned name and then copy from the freed
    // memory.
    if (this != &other) {
        if (ownsName) delete[] name;
        copyFrom(other);
    }
    return *this;
}

SQLColumnDescriptor::~SQLColumnDescriptor() {
    if (ownsName) delete[] name;
}

// Overwrites name without freeing it, so the caller must release an owned one first.
void SQLColumnDescriptor::copyFrom(const SQLColumnDescriptor &other) {
    type = other.type;
    length = other.length;
    depth = other.depth;
    mb = other.mb;
    variance = other.variance;
    nullable = other.nullable;
    ownsName = other.ownsName;
    // An owned null name takes the other branch, since strlen needs a real string; delete[] on
    // null does nothing later.
    if (other.ownsName && other.name) {
        const std::size_t size = std::strlen(other.name) + 1;
        char *copy = new char[size];
        std::memcpy(copy, other.name, size);
        name = copy;
    } else {
        name = other.name;
    }
}

void SQLColumnDescriptor::Log() const {
    SQLLogger &logger = *SQLLogger::Instance();
    // A null name is logged as an empty string.
    logger << "ColumnDescriptor(\"" << (name ? name : "") << "\"," << type;
    if (mb) logger << "(MB)";
    if (variance == SQL_VARIANCE_VARIABLE)
        logger << "(VAR)";
    else if (variance == SQL_VARIANCE_EXEC_FIXED)
        logger << "(Exec fixed)";
    logger << ",length=" << length << ",depth=" << depth;
    if (nullable == TV_TRUE) logger << ",nullable";
    logger << ")";
}
