// The scope stack of column ids and the output descriptions of a column id.
#include "sql/RowSource/RSQDBFetch/SQLColumnRef2QDBColumnIdMap.h"

#include "sql/Abort/SQLAbort.h"

SQLColumnRef2QDBColumnIdMap::~SQLColumnRef2QDBColumnIdMap() { PopTo(-1); }

Bool SQLColumnRef2QDBColumnIdMap::PushMap(int count, SQLQDBColumnId *ids) {
    if (top + 1 >= kLevels) return false;
    ++top;
    slots[top].ids = ids;
    slots[top].count = count;
    return true;
}

SQLQDBColumnId *SQLColumnRef2QDBColumnIdMap::PopMap() {
    if (top < 0) return nullptr;
    SQLQDBColumnId *ids = slots[top].ids;
    slots[top] = Slot();
    --top;
    return ids;
}

void SQLColumnRef2QDBColumnIdMap::PopTo(int level) {
    while (top > level) delete[] PopMap();
}

const SQLQDBColumnId *SQLColumnRef2QDBColumnIdMap::GetQDBColumnId(int relativeLevel, int column) const {
    const int level = top + relativeLevel;
    if (relativeLevel > 0 || level < 0 || column < 0 || column >= slots[level].count) return nullptr;
    return &slots[level].ids[column];
}

SQLType mapDBStypeToSQLtype(int dbsType) {
    switch (dbsType) {
        case 1:
        case 2:
        case DBS_INTEGER:
            return JSQL_INTEGER;
        case 4:
        case DBS_REAL:
            return JSQL_REAL;
        case DBS_SINGLE_BYTE_STRING:
        case DBS_STRING:
            return JSQL_STRING;
        case DBS_DATE:
            return JSQL_DATE;
        case DBS_RAW:
            return JSQL_RAW;
        case DBS_TIMESTAMP:
            return JSQL_TIMESTAMP;
        case DBS_BLOB:
            return JSQL_BLOB;
        default:
            SQL_ABORT("Unexpected type %d", dbsType);
    }
}

namespace {

// A constant or COUNT output is an integer of 4 bytes, AVG a real of 8, SUM an integer or a
// real by its column, MIN and MAX the column's own type and length.
void outputDescription(const SQLQDBColumnId &id, int16_t *dbs, int32_t *length) {
    const int32_t aggregate = id.flags & QPSC_AGGR_MASK;
    const int16_t own = id.column ? id.column->dbs_type : static_cast<int16_t>(DBS_INTEGER);
    if ((id.flags & QPSC_CONSTANT) || aggregate == QPSC_COUNT) {
        *dbs = DBS_INTEGER;
        *length = 4;
    } else if (aggregate == QPSC_AVG) {
        *dbs = DBS_REAL;
        *length = 8;
    } else if (aggregate == QPSC_SUM) {
        const bool real = mapDBStypeToSQLtype(own) == JSQL_REAL;
        *dbs = real ? DBS_REAL : DBS_INTEGER;
        *length = real ? 8 : 4;
    } else {
        *dbs = own;
        *length = id.column ? id.column->length : 4;
    }
}

}  // namespace

void SQLQDBColumnId::QPSDBSColDesc(SQLType *type, unsigned *length) const {
    int16_t dbs;
    int32_t len;
    outputDescription(*this, &dbs, &len);
    *type = mapDBStypeToSQLtype(dbs);
    *length = static_cast<unsigned>(len);
}

void SQLQDBColumnId::QPSDBSSingleColDesc(SQLType *type, unsigned *length) const {
    // An array element or one language is one value of the column's element type.
    QPSDBSColDesc(type, length);
}

void SQLQDBColumnId::SetDBSOutput(_dbs_column *output) const {
    int16_t dbs;
    int32_t len;
    outputDescription(*this, &dbs, &len);
    output->dbs_type = dbs;
    output->length = len;
    output->array_size = 1;
    output->flags = 0;
}
