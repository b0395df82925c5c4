// A table's SQL column layout from the data dictionary: stored columns in row order with
// their descriptors, the index and combined-column pseudo columns, and the row time stamp.
#pragma once

#include "sql/Schema/SQLDictionarySource.h"
#include "sql/Templates/Instances/SQLListInstances.h"
#include "sql/Type/SQLColumnDescriptor.h"

// Thrown (without text) when the dictionary does not know a table.
class SQLSchemaExNotExists {};

class SQLSchema {
public:
    // Builds the schema of tableName; throws SQLSchemaExNotExists for an unknown table and
    // SQLException QP999 for a dictionary type code the engine does not know.
    explicit SQLSchema(const char *tableName);
    SQLSchema(const SQLSchema &) = delete;
    SQLSchema &operator=(const SQLSchema &) = delete;
    ~SQLSchema();

    int GetNumCols() const { return numCols; }
    // The driver-side dictionary, which only an in-process driver library has: both stop.
    const void *GetDBSDD() const;
    const void *GetDBSBaseColumn(int column) const;
    int GetNumPseudoCols() const { return numPseudoCols; }
    // id must lie in 0 .. GetNumCols() - 1.
    const SQLColumnDescriptor *GetColumnDescriptor(int id) const { return descriptors[id]; }
    const SQLDDColumn *GetDDColumn(int id) const { return ddColumns[id]; }
    // First column whose name equals name exactly; -1 when none.
    int GetColumnId(const char *name) const;
    void GetPseudoCol(int index, const char **name, const intList **ids) const;
    // Null when no pseudo column has exactly that name.
    const intList *GetPseudoColByName(const char *name) const;
    Bool HasStoredRowTimestamp() const { return storedRowTimestamp; }
    void Log() const;

private:
    struct PseudoCol {
        const char *name = nullptr;
        intList ids;
    };
    void build(const char *tableName);
    void release();

    int numCols = 0;
    int numPseudoCols = 0;
    const SQLDDColumn **ddColumns = nullptr;
    SQLColumnDescriptor **descriptors = nullptr;
    PseudoCol *pseudoCols = nullptr;
    Bool storedRowTimestamp = false;
};

// The SQL type of a dictionary type code; raises SQLException QP999 for an unknown code.
SQLType mapKFXtypeToSQLtype(int code);
