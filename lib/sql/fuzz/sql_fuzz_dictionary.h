// A small dictionary for the SQL fuzz targets: tables "t" and "u" of an integer key column
// "a" and a text column "b", every enumeration constant known.
#pragma once

#include "sql/Schema/SQLDictionarySource.h"

namespace sql_fuzz {
const SQLDDColumn colA{"a", 1, 4, 1, 0, 0, nullptr};
const SQLDDColumn colB{"b", 6, 10, 1, 0, 4, nullptr};
const SQLDDColumn *const keyCols[] = {&colA, nullptr};
const SQLDDColumn colIndex{"_index1", 1, 4, 1, 0x40, 0, keyCols};
const SQLDDColumn *const cols[] = {&colA, &colB, &colIndex};
const SQLDDTable tableT{"t", cols, 3, {nullptr, nullptr}, nullptr};

class FuzzDictionary : public SQLDictionarySource {
public:
    const SQLDDTable *FindTable(const char *name) override {
        return (name[0] == 't' || name[0] == 'u') && name[1] == '\0' ? &tableT : nullptr;
    }
    Bool HasIndex(const char *, int number) override { return number == 1; }
    Bool EnumValue(const char *, int *value) override {
        *value = 1;
        return true;
    }
    int MapCompnr(const char *, int compnr) override { return compnr; }
};
}  // namespace sql_fuzz
