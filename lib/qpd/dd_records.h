// The records of the data dictionary: tables, columns, keys, references, domains and
// enumeration constants, as the dump readers build them (native 64-bit layouts).
#pragma once

#include <cstdint>

#include "yy_1/yy_expr.h"

// Column and domain type codes.
enum DdType : uint8_t {
    DD_BYTE = 1,
    DD_INT16 = 2,
    DD_INT32 = 3,
    DD_FLOAT = 4,
    DD_DOUBLE = 5,
    DD_STRING = 6,
    DD_DATE = 7,
    DD_UTC = 8,
    DD_LONG_U = 9,
    DD_LONG_V = 10,
    DD_ENUM = 11,
    DD_SET = 12,
    DD_COMBINED = 13,
    DD_MBSTRING = 14,
    DD_RAW = 15,
    DD_BLOB = 18,
};

// Column flags.
enum DdColumnFlags : uint16_t {
    DDC_ARRAY = 0x01,
    DDC_FKEY = 0x02,
    DDC_CHILD = 0x04,
    DDC_HAS_REF = 0x08,
    DDC_CHILD_OF_REF = 0x10,
    DDC_NOT_STORED = 0x20,
    DDC_INDEX = 0x40,
    DDC_AUDITED = 0x80,
    DDC_MULA = 0x200,
    DDC_CDF = 0x400,
};

// Table flags (the mode bits are those of dd_info).
enum DdTableFlags : uint16_t {
    DDT_MODE3 = 0x04,
    DDT_MODE1 = 0x08,
    DDT_MULA = 0x200,
    DDT_BLOB = 0x400,
};

// Reference mode word.
enum DdRefMode : uint16_t {
    DDR_CHECK_MASK = 0x03,
    DDR_OFF = 0x100,
    DDR_PHYSICAL = 0x1000,
};
constexpr int DDR_UPDATE_SHIFT = 2;
constexpr int DDR_DELETE_SHIFT = 5;
constexpr int DDR_ACTION_MASK = 0x7;

constexpr int DD_TABLE_NAME_LEN = 8;
constexpr int DD_FULL_NAME_LEN = 17;
constexpr int DD_DOMAIN_NAME_LEN = 12;
constexpr int DD_STAMP_LEN = 13;
// Bytes behind every row image: delayed-lock id (4) and company number (2).
constexpr int DD_ROW_TRAILER = 6;

struct dd_domain;
struct _dd_column;
struct _dd_table;

struct dd_enum_entry {
    char *keyword;  // at most 16 characters
    char *text;     // at most 256 characters, shared between equal texts
    int32_t value;
};

struct dd_enum_lang {
    dd_enum_lang *next;
    dd_enum_entry *entries;
    uint16_t count;  // 16 bits: a domain may number its constants up to 999
    char lang;
    uint8_t maxlen;
};

struct dd_domain {
    union {
        dd_enum_lang *enums;  // types 11 and 12
        char convert;         // string types 6 and 14
        int32_t div;          // other types
    };
    yy_expr_code *range;  // compiled range expression or null
    char *attrs;          // lechar, ilchar, oformat, iformat, dom_err: five NUL-terminated strings
    int16_t clen;
    uint8_t adjust;
    char name[DD_DOMAIN_NAME_LEN + 1];
    uint8_t type;
    uint8_t digv;
    uint8_t diga;
    uint8_t rn;
    int16_t positions;
    char package[2];         // no terminator
    const char *range_text;  // the range expression as written, or null
};

struct dd_domain_list {
    char package[3];
    dd_domain *domains;  // sorted by name
    uint16_t count;
    uint8_t mode;  // DDT_MODE1 or DDT_MODE3
};

struct _dd_column {
    union {
        dd_domain *domain;      // every type but 13
        _dd_column **children;  // type 13: null-terminated
    };
    uint16_t offset;
    uint16_t size;
    uint8_t dept;
    uint8_t type;
    uint8_t flags8;
    char name[DD_FULL_NAME_LEN + 1];
    uint16_t flags;
};

struct dd_key {
    _dd_column **parts;  // null-terminated, in key order
    uint8_t nr;
    uint8_t active;
    uint8_t dupl;
};

struct dd_ref_node {
    _dd_column *column;  // set when the table is linked
    _dd_table *table;
    char from[DD_FULL_NAME_LEN + 1];
    char to[DD_FULL_NAME_LEN + 1];
    char err[DD_STAMP_LEN + 1];
    uint16_t flag;
};

struct dd_refc_entry {
    char f_name[DD_FULL_NAME_LEN + 1];
    uint16_t flag;
};

struct _dd_table {
    _dd_column *columns;  // ncolumns, sorted by the column part of the name
    _dd_column *primary_column;
    dd_key *keys;
    uint16_t *relations;  // count, then per relation a member count and column positions
    _dd_column *refcnt_up_column;
    _dd_column *refcnt_down_column;
    uint16_t *audit_ranges;  // (offset, length) pairs ended by a length of 0
    char stamp_u[DD_STAMP_LEN + 1];
    char stamp_d[DD_STAMP_LEN + 1];
    unsigned char *default_row;  // row_size bytes
    dd_ref_node *ref_nodes;      // sorted by the column part of from
    dd_refc_entry *refc_entries;
    char name[DD_TABLE_NAME_LEN + 1];
    uint16_t real_len;
    uint16_t int_len;
    uint16_t ncolumns;
    uint16_t nref_nodes;
    uint16_t nrefc_entries;
    uint8_t nkeys;
    uint16_t flags;
    _dd_column **sequence_columns;
    _dd_column *rcd_utc_column;
    // Bytes a row buffer of this table needs: columns kept out of the database may lie
    // beyond int_len, and a bind or copy to them must stay inside the buffer.
    uint16_t row_size;
};
