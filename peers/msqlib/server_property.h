// msqlib's server-property record: what its SQLite database can do, as 32-bit words at
// the offsets the SQL engine reads.
#pragma once
#include <cstddef>
#include <cstdint>

namespace msqlib {

struct ServerProperty {
    uint32_t reserved0[4];
    uint32_t maxBindString;  // 0x10: the longest string bound as a value
    uint32_t reserved1[8];
    uint32_t ansiParameterMarkers;  // 0x34
    uint32_t reserved2[15];
    uint32_t needsCastsOnParameters;   // 0x74
    uint32_t zeroPaddingRawsForUnion;  // 0x78
    uint32_t subqueriesInAggregates;   // 0x7c
    uint32_t lacksDerivedTables;       // 0x80
    uint32_t columnRefsOnlyInIsNull;   // 0x84
    uint32_t columnRefsOnlyInCount;    // 0x88
    uint32_t lacksCrossJoin;           // 0x8c
    uint32_t lacksFullOuterJoin;       // 0x90
    uint32_t zeroLengthParameters;     // 0x94
    uint32_t usesVarchar;              // 0x98
    uint32_t nullsNotAfterData;        // 0x9c
};
static_assert(offsetof(ServerProperty, maxBindString) == 0x10);
static_assert(offsetof(ServerProperty, ansiParameterMarkers) == 0x34);
static_assert(offsetof(ServerProperty, needsCastsOnParameters) == 0x74);
static_assert(offsetof(ServerProperty, nullsNotAfterData) == 0x9c);

// SQLite: bound values up to a memory item's length, "?" markers, derived tables, CROSS and FULL OUTER
// JOIN, empty strings as values; NULL sorts before the data.
constexpr ServerProperty kServerProperty = {
    .reserved0 = {},
    .maxBindString = 65535,
    .reserved1 = {},
    .ansiParameterMarkers = 1,
    .reserved2 = {},
    .needsCastsOnParameters = 0,
    .zeroPaddingRawsForUnion = 0,
    .subqueriesInAggregates = 1,
    .lacksDerivedTables = 0,
    .columnRefsOnlyInIsNull = 0,
    .columnRefsOnlyInCount = 0,
    .lacksCrossJoin = 0,
    .lacksFullOuterJoin = 0,
    .zeroLengthParameters = 1,
    .usesVarchar = 0,
    .nullsNotAfterData = 1,
};

}  // namespace msqlib
