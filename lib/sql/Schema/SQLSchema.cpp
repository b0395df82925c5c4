// Building a table's schema from its dictionary record, and its trace.
#include "sql/Schema/SQLSchema.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Exception/SQLException.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Resource/SQLResource.h"

namespace {
// A table may hold at most this many stored columns, so that the appended time stamp and
// the terminator of the working lists still fit in 1024 entries.
constexpr int kMaxStoredColumns = 1022;

// The row time stamp appended to every table that does not store its own.
SQLDDColumn appendedRowTimestamp() { return SQLDDColumn{"rcd_utc", 8, 4, 1, 0, 0, nullptr}; }
// Every schema without a time stamp of its own points at this one static record, so the address
// must outlive them all. Each call writes the same values again and returns the same address.
const SQLDDColumn *sharedRowTimestamp() {
    static SQLDDColumn record = appendedRowTimestamp();
    record = appendedRowTimestamp();
    return &record;
}

// Either mark is enough: flag 0x40 counts whatever the type code, and type code 13 counts whatever
// the flags. Such columns must not reach describe, because mapKFXtypeToSQLtype throws for 13.
Bool isPseudo(const SQLDDColumn *c) { return (c->flags & 0x40) != 0 || c->type == 13; }

SQLColumnDescriptor *describe(const SQLDDColumn *c) {
    const Bool multiLanguage = (c->flags & 0x200) != 0;
    // The multi-language flag wins over the type code, which is then not looked at for the SQL
    // type.
    const SQLType type = multiLanguage ? JSQL_ML_STRING : mapKFXtypeToSQLtype(c->type);
    // A depth of 0 counts as 1, which also keeps the division below defined.
    const int depth = c->depth > 0 ? c->depth : 1;
    // The dictionary gives the length of the whole array: 40 bytes at depth 4 make elements of 10.
    int length = c->length / depth;
    int elements = depth;
    if (multiLanguage) {
        // One byte of the stored length is not text, so 31 gives 30. The element count becomes the
        // number of data languages and replaces the dictionary's depth.
        length -= 1;
        elements = SQLRuntime::DataLanguageCount();
    } else if (SQLResource::USE_CHAR_LENGTH() && c->type == 14) {
        // Type 14 lengths turn from bytes into characters: 30 bytes at no more than 3 per
        // character give 10.
        length /= SQLRuntime::MaxBytesPerCharacter();
    }
    // A multi-language column of length 0 would arrive here as -1 and become a huge number in the
    // unsigned cast.
    if (length < 0) length = 0;
    return new SQLColumnDescriptor(c->name, type, static_cast<unsigned>(length), c->type == 14, SQL_VARIANCE_FIXED,
                                   TV_FALSE, elements);
}
}  // namespace

SQLType mapKFXtypeToSQLtype(int code) {
    switch (code) {
        case 1:
        case 2:
        case 3:
        case 9:
        case 10:
        case 11:
        case 12:
            return JSQL_INTEGER;
        case 4:
        case 5:
            return JSQL_REAL;
        case 6:
        case 14:
            return JSQL_STRING;
        case 7:
            return JSQL_DATE;
        case 8:
            return JSQL_TIMESTAMP;
        case 15:
            return JSQL_RAW;
        case 18:
            return JSQL_BLOB;
        default:
            // Dictionary content reaches here, so this is an error of the statement, not a stop.
            throw SQLException("QP999", 0, SQLString("Unexpected type ") + SQLString(std::to_string(code).c_str()));
    }
}

SQLSchema::SQLSchema(const char *tableName) {
    try {
        // The destructor does not run for an object whose constructor throws, so whatever build
        // had allocated is released here before the exception goes on.
        build(tableName);
    } catch (...) {
        release();
        throw;
    }
}

SQLSchema::~SQLSchema() { release(); }

void SQLSchema::release() {
    // numCols counts only finished descriptors, so this also works on a half-built schema. The
    // column records belong to the dictionary; only the array of pointers to them is freed.
    for (int i = 0; descriptors && i < numCols; ++i) delete descriptors[i];
    delete[] descriptors;
    delete[] pseudoCols;
    delete[] ddColumns;
    descriptors = nullptr;
    pseudoCols = nullptr;
    ddColumns = nullptr;
}

// Dictionary column flag of a column the row does not store.
constexpr int kNotStored = 0x20;

void SQLSchema::build(const char *tableName) {
    const SQLDDTable *table = SQLDictionarySource::Instance()->FindTable(tableName);
    if (!table) throw SQLSchemaExNotExists();

    std::vector<const SQLDDColumn *> byOffset(table->columns, table->columns + table->columnCount);
    // The sort works on a copy of the pointers and leaves the dictionary's order alone. Being
    // stable, it keeps that order among columns with equal offsets.
    std::stable_sort(byOffset.begin(), byOffset.end(),
                     [](const SQLDDColumn *a, const SQLDDColumn *b) { return a->offset < b->offset; });
    std::vector<const SQLDDColumn *> kept;
    for (const SQLDDColumn *c : byOffset) {
        // Only the columns the row stores: a not-stored column has no bytes a driver could send.
        if (c->flags & kNotStored) continue;
        // Reference counters are recognised by address, not by name; a null entry matches no
        // column.
        if (isPseudo(c) || c == table->refCounters[0] || c == table->refCounters[1]) continue;
        if (std::strcmp(c->name, "_compnr") == 0 || std::strcmp(c->name, "_dlock") == 0) continue;
        kept.push_back(c);
    }
    // Checked before the time stamp is added: 1022 columns, the stamp and a terminator make 1024.
    if (static_cast<int>(kept.size()) > kMaxStoredColumns)
        throw SQLException("QP999", 0, SQLString("Too many columns in table ") + tableName);
    storedRowTimestamp = table->rcdUtc != nullptr;
    // The stamp goes in after the sort, so it takes the last column id whatever its offset says.
    if (!storedRowTimestamp) kept.push_back(sharedRowTimestamp());

    ddColumns = new const SQLDDColumn *[kept.size()];
    std::copy(kept.begin(), kept.end(), ddColumns);
    descriptors = new SQLColumnDescriptor *[kept.size()];
    for (const SQLDDColumn *c : kept) {
        descriptors[numCols] = describe(c);
        // Counted only once describe has returned: if it throws for an unknown type, release must
        // not touch the unset entries that follow.
        ++numCols;
    }

    int pseudoCount = 0;
    for (int i = 0; i < table->columnCount; ++i)
        if (isPseudo(table->columns[i])) ++pseudoCount;
    if (pseudoCount == 0) return;
    pseudoCols = new PseudoCol[pseudoCount];
    // Pseudo columns keep the dictionary's order; only the stored columns are sorted by offset.
    for (int i = 0; i < table->columnCount; ++i) {
        const SQLDDColumn *c = table->columns[i];
        if (!isPseudo(c)) continue;
        PseudoCol &pseudo = pseudoCols[numPseudoCols++];
        pseudo.name = c->name;
        for (const SQLDDColumn *const *component = c->components; component && *component; ++component) {
            for (int id = 0; id < numCols; ++id) {
                // Components are matched by address against the kept columns, and the ids follow
                // the component order. A component that was not kept is left out without an error.
                if (ddColumns[id] == *component) {
                    pseudo.ids.Append(id);
                    break;
                }
            }
        }
    }
}

int SQLSchema::GetColumnId(const char *name) const {
    for (int id = 0; id < numCols; ++id)
        if (std::strcmp(descriptors[id]->name, name) == 0) return id;
    return -1;
}

// The index is not checked and must lie in 0 .. GetNumPseudoCols() - 1. The list handed out
// belongs to the schema and goes with it.
void SQLSchema::GetPseudoCol(int index, const char **name, const intList **ids) const {
    *name = pseudoCols[index].name;
    *ids = &pseudoCols[index].ids;
}

const intList *SQLSchema::GetPseudoColByName(const char *name) const {
    for (int i = 0; i < numPseudoCols; ++i)
        if (std::strcmp(pseudoCols[i].name, name) == 0) return &pseudoCols[i].ids;
    return nullptr;
}

void SQLSchema::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    if (!log.LogFlagIsSet(SQLLogger::Always)) return;
    log << "Schema(" << endl << incind;
    for (int id = 0; id < numCols; ++id) {
        log << id << ": ";
        descriptors[id]->Log();
        log << endl;
    }
    for (int i = 0; i < numPseudoCols; ++i) {
        log << "PseudoCol(\"" << pseudoCols[i].name << "\", ColIds: ";
        intList &ids = const_cast<intList &>(pseudoCols[i].ids);
        for (Bool more = ids.First(); more; more = ids.Next()) log << ids.GetCurrent() << " ";
        log << ")" << endl;
    }
    log << decind << ")" << endl;
}

const void *SQLSchema::GetDBSDD() const { SQL_ABORT("SQLSchema::GetDBSDD not implemented in client code"); }

const void *SQLSchema::GetDBSBaseColumn(int) const {
    SQL_ABORT("SQLSchema::GetDBSBaseColumn not implemented in client code");
}
