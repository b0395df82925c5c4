// What the SQL fuzz targets share: a small dictionary (tables "t" and "u" of an integer key
// column "a" and a text column "b", every enumeration constant known) and the run of one
// input, whose first byte is the prepare mode and the rest the statement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sql/Exception/SQLException.h"
#include "sql/Schema/SQLDictionarySource.h"
#include "sql/Templates/Instances/ContainerExceptions.h"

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

// Runs statement(text, mode) over the dictionary; an SQLException or a parser stack overflow
// is an answer, anything else escapes to the fuzzer.
template <class Statement>
int RunStatement(const uint8_t *data, size_t size, Statement statement) {
    static FuzzDictionary dictionary;
    SQLDictionarySource::SetInstance(&dictionary);
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    try {
        statement(text.c_str(), static_cast<int>(data[0]));
    } catch (const SQLException &) {
    } catch (const StackExOverflow &) {
    }
    return 0;
}
}  // namespace sql_fuzz
