// Default order of the row-id array.
#include "sql/ValueStore/SQLVSBufferIdKeySQLVSBufferIdArray.h"

int SQLVSBufferIdKeySQLVSBufferIdSLDefaultKeyCompare(const SQLVSBufferId &a, const SQLVSBufferId &b, const void *) {
    return SQLVSBufferId::Compare(a, b);
}
