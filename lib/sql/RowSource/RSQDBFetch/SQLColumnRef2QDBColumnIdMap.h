// The scope stack of a query-processor translation: per level the column ids of one row
// source's output columns, by the program's column number.
#pragma once

#include <cstdint>

#include "sql/RowSource/RSQDBFetch/SQLQPSStructures.h"
#include "sql/include/SQLBasicTypes.h"

class SQLQDBColumnId {
public:
    void SetSQLQDBId(_qps_table *t, _dbs_column *c, int32_t f, int32_t i) {
        table = t;
        column = c;
        flags = f;
        index = i;
    }
    void GetSQLQDBId(_qps_table **t, _dbs_column **c, int32_t *f, int32_t *i) const {
        *t = table;
        *c = column;
        *f = flags;
        *i = index;
    }
    // The output description: type and length of the program.
    void QPSDBSColDesc(SQLType *type, unsigned *length) const;
    // The same for a one-column output of this id.
    void QPSDBSSingleColDesc(SQLType *type, unsigned *length) const;
    // Writes the output description into the library's column record.
    void SetDBSOutput(_dbs_column *output) const;

    _qps_table *table = nullptr;
    _dbs_column *column = nullptr;
    int32_t flags = 0;
    int32_t index = 0;
};

// The program's type of a DBS type.
SQLType mapDBStypeToSQLtype(int dbsType);

class SQLColumnRef2QDBColumnIdMap {
public:
    static constexpr int kLevels = 10;

    SQLColumnRef2QDBColumnIdMap() = default;
    SQLColumnRef2QDBColumnIdMap(const SQLColumnRef2QDBColumnIdMap &) = delete;
    SQLColumnRef2QDBColumnIdMap &operator=(const SQLColumnRef2QDBColumnIdMap &) = delete;
    ~SQLColumnRef2QDBColumnIdMap();

    // Takes the new[] array as a new level; false, keeping nothing, when ten are in use.
    Bool PushMap(int count, SQLQDBColumnId *ids);
    // Removes the current level; the caller owns the array (delete[]).
    SQLQDBColumnId *PopMap();
    // Pops and frees the levels above level.
    void PopTo(int level);
    // The id at the current level plus relativeLevel (0 or negative); null outside.
    const SQLQDBColumnId *GetQDBColumnId(int relativeLevel, int column) const;
    int ScopeLevel() const { return top; }
    int Count(int level) const { return level >= 0 && level <= top ? slots[level].count : 0; }

private:
    struct Slot {
        SQLQDBColumnId *ids = nullptr;
        int count = 0;
    };
    Slot slots[kLevels];
    int top = -1;
};
