// Test helper: a dictionary of given tables installed for the lifetime of the object, with
// the schema cache emptied before and after so no other test's schemas leak in.
#pragma once

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "sql/Schema/SQLDictionarySource.h"
#include "sql/Schema/SQLSchemaMgr.h"

class SQLDictionaryDouble : public SQLDictionarySource {
public:
    SQLDictionaryDouble() {
        SQLSchemaMgr::Exit();
        SQLDictionarySource::SetInstance(this);
    }
    ~SQLDictionaryDouble() override {
        SQLSchemaMgr::Exit();
        SQLDictionarySource::SetInstance(nullptr);
    }
    SQLDictionaryDouble &Table(const SQLDDTable &table) {
        tables[table.name] = &table;
        return *this;
    }
    SQLDictionaryDouble &Index(const char *table, int number) {
        indexes.insert({table, number});
        return *this;
    }
    SQLDictionaryDouble &Enum(const char *text, int value) {
        enums[text] = value;
        return *this;
    }

    const SQLDDTable *FindTable(const char *name) override {
        ++lookups[name];
        auto found = tables.find(name);
        return found == tables.end() ? nullptr : found->second;
    }
    Bool HasIndex(const char *table, int number) override { return indexes.count({table, number}) > 0; }
    Bool EnumValue(const char *text, int *value) override {
        auto found = enums.find(text);
        if (found == enums.end()) return false;
        *value = found->second;
        return true;
    }
    int MapCompnr(const char *table, int compnr) override {
        auto found = compnrOffsets.find(table);
        return found == compnrOffsets.end() ? compnr : compnr + found->second;
    }

    std::map<std::string, int> lookups;
    std::map<std::string, int> compnrOffsets;

private:
    std::map<std::string, const SQLDDTable *> tables;
    std::set<std::pair<std::string, int>> indexes;
    std::map<std::string, int> enums;
};

// A new[]-allocated copy of text (null stays null), as the tree's constructors take names.
inline char *SQLTestText(const char *text) {
    if (!text) return nullptr;
    char *copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return copy;
}
