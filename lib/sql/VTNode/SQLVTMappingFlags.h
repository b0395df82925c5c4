// The mapping flags that name resolution passes down the tree, and the masks for nested
// queries.
#pragma once

enum SQLVTMappingFlag : int {
    SQL_MAP_OUTERMOST = 0x1,           // the statement's own query
    SQL_MAP_CLEAR_UNREF = 0x2,         // under a clear-unreferenced node
    SQL_MAP_SELECT_MODE = 0x4,         // read by the select list
    SQL_MAP_QUOTED_ARRAY_INDEX = 0x8,  // "col(3)" as one identifier names an element
    SQL_MAP_ANSI = 0x10,
    SQL_MAP_IN_SET_FUNCTION = 0x20,      // inside an aggregate's argument
    SQL_MAP_ZERO_ROW_TIMESTAMP = 0x100,  // a missing rcd_utc reads as time stamp 0
    SQL_MAP_ML_WHOLE = 0x200,            // multi-language columns stay whole
    SQL_MAP_BLOB = 0x400,                // BLOB columns may be used
    SQL_MAP_SUBQUERY_MASK = 0x118,
    SQL_MAP_DERIVED_TABLE_MASK = 0x718,
};
