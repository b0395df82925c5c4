// Mirrors the data dictionary's table records into the schema layer's column records.
#include "sql/Schema/SQLQpdDictionary.h"

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "dbc/compnr.h"
#include "qpd/dd_access.h"
#include "qpd/dd_load.h"

namespace {
// One table's records in the schema layer's form; the names point into the dictionary.
struct Mirror {
    // This vector owns the column records; the pointers, the component lists and the table record
    // hold addresses into it. It must not grow once those addresses are taken.
    std::vector<SQLDDColumn> columns;
    std::vector<const SQLDDColumn *> pointers;
    std::vector<std::vector<const SQLDDColumn *>> components;
    SQLDDTable table{};
};

// Turns 'table.column' into 'column' and leaves a name without a dot as it is. The result points
// into the argument, so no copy is made.
const char *columnPart(const char *fullName) {
    const char *dot = std::strchr(fullName, '.');
    return dot ? dot + 1 : fullName;
}

std::unique_ptr<Mirror> mirror(const _dd_table *t) {
    auto m = std::make_unique<Mirror>();
    const int n = t->ncolumns;
    // Room for all n columns is reserved first, because byRecord keeps the address of each record
    // while more are added. A reallocation would leave those addresses dangling.
    m->columns.reserve(static_cast<size_t>(n));
    std::map<const _dd_column *, const SQLDDColumn *> byRecord;
    for (int i = 0; i < n; ++i) {
        const _dd_column &c = t->columns[i];
        // An element count of 0 becomes a depth of 1, a single value.
        m->columns.push_back(
            SQLDDColumn{columnPart(c.name), c.type, c.size, c.dept ? c.dept : 1, c.flags, c.offset, nullptr});
        byRecord[&c] = &m->columns.back();
    }
    m->components.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const _dd_column &c = t->columns[i];
        // Only columns of type 13 with children get a component list; for the others the pointer
        // stays null.
        if (c.type != 13 || !c.children) continue;
        std::vector<const SQLDDColumn *> &list = m->components[static_cast<size_t>(i)];
        // A component outside the table's own columns cannot be a schema column: left out.
        for (_dd_column **child = c.children; *child; ++child) {
            auto found = byRecord.find(*child);
            if (found != byRecord.end()) list.push_back(found->second);
        }
        // The terminating null is added before the address of the list is taken, since adding an
        // entry may move its storage.
        list.push_back(nullptr);
        m->columns[static_cast<size_t>(i)].components = list.data();
    }
    for (const SQLDDColumn &c : m->columns) m->pointers.push_back(&c);
    // Gives null for a column that is absent or not among the table's own.
    auto mapped = [&](const _dd_column *c) -> const SQLDDColumn * {
        auto found = byRecord.find(c);
        return found == byRecord.end() ? nullptr : found->second;
    };
    m->table = SQLDDTable{t->name,
                          m->pointers.data(),
                          n,
                          {mapped(t->refcnt_up_column), mapped(t->refcnt_down_column)},
                          mapped(t->rcd_utc_column)};
    return m;
}

class QpdDictionary : public SQLDictionarySource {
public:
    const SQLDDTable *FindTable(const char *name) override {
        const _dd_table *t = ddtable(name);
        if (!t) return nullptr;
        // The first request for a table creates an empty slot and fills it; later ones return the
        // same record.
        std::unique_ptr<Mirror> &m = mirrors[t];
        if (!m) m = mirror(t);
        return &m->table;
    }
    Bool HasIndex(const char *table, int number) override {
        const _dd_table *t = ddtable(table);
        // For an unknown table t is null, the loop does not start and the answer is false.
        for (int k = 0; t && k < t->nkeys; ++k)
            if (t->keys[k].nr == number) return true;
        return false;
    }
    Bool EnumValue(const char *text, int *value) override {
        // The value goes through a local, so the caller's variable is unchanged when the constant
        // is unknown.
        int32_t v = 0;
        if (!dddomain_from_enum_keyw(text, &v)) return false;
        *value = v;
        return true;
    }
    int MapCompnr(const char *table, int compnr) override {
        return compnrLogicToPhysic(compnrGetCompnrData(table), compnr);
    }

private:
    std::map<const _dd_table *, std::unique_ptr<Mirror>> mirrors;
};
}  // namespace

SQLDictionarySource *SQLQpdDictionary() {
    // The instance is created on first use and not deleted, so the records it hands out stay valid
    // until the process ends.
    static QpdDictionary *instance = new QpdDictionary;
    return instance;
}
