// Indexes of the data tables in the dictionary's key orders; strings in the order the plans
// sort and compare them (the string collation), so that a positioned read steps the index.
#include "dictionary_indexes.h"

#include "sql_expr.h"
#include "sql_layout.h"

#include <algorithm>
#include <cstring>

namespace msqlite {

namespace {

std::string quoted(const std::string &name) { return "\"" + name + "\""; }

// The typed columns of the stored columns, in their order, each once.
std::string key_columns(const TableDef &def, const std::vector<uint16_t> &positions) {
    std::vector<SqlColumn> typed = sql_columns(def);
    std::vector<uint16_t> seen;
    std::string out;
    for (uint16_t p : positions) {
        // The first occurrence of a column keeps its place. Index columns 3, 1 followed by primary
        // key columns 1, 2 give the order 3, 1, 2.
        if (std::find(seen.begin(), seen.end(), p) != seen.end()) continue;
        seen.push_back(p);
        for (const SqlColumn &c : typed) {
            // One stored column can have several typed columns; those of language 0 enter the
            // index and the others stay out.
            if (c.column != p || c.language != 0) continue;
            if (!out.empty()) out += ", ";
            out += c.name;
            // SQLite uses an index for a comparison or sort when the collations agree, so this has
            // to stay the collation the statements use.
            if (std::strcmp(c.type, "TEXT") == 0) out += " COLLATE " + std::string(kStringCollation);
        }
    }
    return out;
}

std::string create(const std::string &name, const std::string &table, const std::string &columns) {
    // An empty column list gives an empty text instead of invalid SQL; callers test for it before
    // they keep the statement.
    return columns.empty()
               ? ""
               : "CREATE INDEX IF NOT EXISTS " + quoted(name) + " ON " + quoted(table) + "(" + columns + ")";
}

std::string index_sql(const TableDef &def, const std::string &t, const Index &index) {
    std::vector<uint16_t> positions = index.columns;
    const Index *primary = def.primary();
    // The test against the primary key compares addresses, so index must be the element held by
    // def and not a copy of it.
    if (index.dupl && primary && primary != &index)
        positions.insert(positions.end(), primary->columns.begin(), primary->columns.end());
    return create(dictionary_index_name(t, index.nr), t, key_columns(def, positions));
}

}  // namespace

std::string dictionary_index_name(const std::string &data_table, uint8_t nr) {
    return data_table + "_x" + std::to_string(nr);
}

std::string dictionary_index_sql(const TableDef &def, const std::string &data_table, uint8_t nr) {
    // An unknown number falls through to the empty text.
    for (const Index &i : def.indexes)
        if (i.nr == nr) return index_sql(def, data_table, i);
    return "";
}

std::vector<std::string> reference_index_sql(const TableDef &def, const std::string &table,
                                             const std::string &trailing) {
    std::vector<std::string> out;
    // The number in the name is the position among the table's references, so a skipped reference
    // leaves a gap and the names of the others stay the same.
    for (size_t k = 0; k < def.from_refs.size(); ++k) {
        const std::string &from = def.from_refs[k].from;
        size_t dot = from.find('.');
        // The columns stand behind the first dot; a reference text without one names no columns to
        // index.
        if (dot == std::string::npos) continue;
        std::string columns = key_columns(def, def.columns_of(from.substr(dot + 1)));
        if (columns.empty()) continue;
        out.push_back(create(table + "_r" + std::to_string(k), table, columns + trailing));
    }
    return out;
}

std::string recollated_index_sql(const std::string &sql) {
    static const std::string kOld = " COLLATE msq_uxs", kNew = " COLLATE " + std::string(kStringCollation);
    std::string out = sql;
    // The search goes on behind the inserted name, so the loop ends even if the new collation's
    // name begins with the old one.
    for (size_t at = out.find(kOld); at != std::string::npos; at = out.find(kOld, at + kNew.size()))
        out.replace(at, kOld.size(), kNew);
    return out;
}

std::vector<std::string> dictionary_index_sql(const TableDef &def, const std::string &data_table) {
    std::vector<std::string> out;
    for (const Index &i : def.indexes)
        if (std::string sql = index_sql(def, data_table, i); !sql.empty()) out.push_back(sql);
    // An empty trailing text, since the data table needs no further columns behind the referencing
    // ones.
    for (std::string &sql : reference_index_sql(def, data_table, "")) out.push_back(std::move(sql));
    return out;
}

}  // namespace msqlite
