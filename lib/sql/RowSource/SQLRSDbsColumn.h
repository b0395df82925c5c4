// The driver dictionary's column record, as an in-process driver library fills it: both the
// native statements and the bridge's queries point into the same records.
#pragma once

#include <cstdint>

// One flag word for both readers; the bits must stay apart.
enum DbsColumnFlags : uint16_t {
    DBSC_NOT_SELECTABLE = 0x4,  // no query of the bridge may select it
    DBSC_CONTINUES = 0x8,       // the logical column continues in the next record
};
static_assert((DBSC_NOT_SELECTABLE & DBSC_CONTINUES) == 0);

// One native column. The records of a logical column stored in several native columns (an
// array's elements, a split column's parts) lie consecutively; each but the last carries
// DBSC_CONTINUES, and the bridge reads the element count from the first.
struct _dbs_column {
    char name[64] = {};  // the native name; it begins the record
    uint16_t flags = 0;
    int16_t dbs_type = 0;
    int32_t length = 0;
    int32_t array_size = 1;                  // elements of an array column, 1 for a scalar
    const _dbs_column *indicator = nullptr;  // of a multi-language column: its indicator record
};
