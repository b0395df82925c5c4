// The sorted array of row ids keyed by row ids that the execution tree keeps its ordered indexes in.
#pragma once

#include "sql/Templates/Instances/SortedKeyArray.h"
#include "sql/ValueStore/SQLVSBufferId.h"

int SQLVSBufferIdKeySQLVSBufferIdSLDefaultKeyCompare(const SQLVSBufferId &a, const SQLVSBufferId &b,
                                                     const void *userData);

class SQLVSBufferIdKeySQLVSBufferIdArray : public SortedKeyArray<SQLVSBufferId, SQLVSBufferId> {
public:
    explicit SQLVSBufferIdKeySQLVSBufferIdArray(
        CompareFunction compare = SQLVSBufferIdKeySQLVSBufferIdSLDefaultKeyCompare, const void *userData = nullptr)
        : SortedKeyArray(compare, userData) {}
};

// The walker of the index in key order, under the name the execution tree uses.
using SQLVSBufferIdKeySQLVSBufferIdArraystepper = SQLVSBufferIdKeySQLVSBufferIdArray::stepper;
