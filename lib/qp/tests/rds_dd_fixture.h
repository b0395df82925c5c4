// A dictionary table built in memory: a 2-byte company, an 8-character name, a 4-byte
// number, a column kept out of the database and a combined column; key 1 is (company, name).
#pragma once

#include <cstring>

#include "qpd/dd_records.h"

struct DdTableFixture {
    _dd_column columns[5] = {};
    _dd_column *children[3] = {};
    _dd_column *key_parts[3] = {};
    dd_key keys[1] = {};
    _dd_table table = {};

    DdTableFixture() {
        set(columns[0], "pxcus010.compnr", DD_INT16, 0, 2);
        set(columns[1], "pxcus010.name", DD_STRING, 2, 8);
        set(columns[2], "pxcus010.number", DD_INT32, 10, 4);
        set(columns[3], "pxcus010.scratch", DD_INT32, 14, 4);
        columns[3].flags = DDC_NOT_STORED;
        set(columns[4], "pxcus010.both", DD_COMBINED, 0, 10);
        children[0] = &columns[0];
        children[1] = &columns[1];
        columns[4].children = children;
        key_parts[0] = &columns[4];
        keys[0].parts = key_parts;
        keys[0].nr = 1;
        table.columns = columns;
        table.ncolumns = 5;
        table.keys = keys;
        table.nkeys = 1;
        table.real_len = 14;
        strcpy(table.name, "pxcus010");
    }

    static void set(_dd_column &c, const char *name, int type, int offset, int size) {
        strcpy(c.name, name);
        c.type = static_cast<uint8_t>(type);
        c.offset = static_cast<uint16_t>(offset);
        c.size = static_cast<uint16_t>(size);
        c.dept = 1;
    }
};
