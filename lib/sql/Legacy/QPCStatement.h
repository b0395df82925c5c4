// The handle of the procedural SQL interface: an engine statement or a classic query, the
// caller's bindings and variables, the result columns in row-buffer form and the last error.
#pragma once

#include <cstdint>

#include "sql/Statement/SQLStatement.h"

struct SqlId;
class SQLValueStore;

// An input parameter or a select item.
struct QPCParameter {
    const char *name = nullptr;     // owned by the statement
    SQLType type = JSQL_UNDEFINED;  // declared type (parameters only)
    Bool bound = false;             // set by an explicit bind
    void *variable = nullptr;       // the caller's variable, from the create callback
};

// A table of the select list (table.*): the caller's variable and its value of the table.
struct QPCTableParameter {
    void *variable = nullptr;
    void *value = nullptr;
};

// A result column as the row buffer holds it.
struct QPCResultColumn {
    unsigned char type = 0;  // row-buffer type code; 0 for a type without one (nothing is written)
    int width = 0;
    int depth = 1;
    const SQLValueStore *store = nullptr;  // refreshed after every execute and retry
};

struct QPCStatement {
    static constexpr uint32_t kValid = 0x1a2b3c4d;
    static constexpr uint32_t kDestroyed = 0xdeadbeaf;

    QPCStatement();
    QPCStatement(const QPCStatement &) = delete;
    QPCStatement &operator=(const QPCStatement &) = delete;
    ~QPCStatement();

    // Whether the address is a handle that exists now; reads nothing through it.
    static Bool IsLive(const QPCStatement *handle);
    // Drops the previous error and stores this one (text may be null).
    void SetError(int number, const char *text);

    SQLStatement *statement = nullptr;  // owned; none for a classic query
    SqlId *classic = nullptr;           // the classic processor's query, not owned
    int kind = 0;                       // 1 SELECT, 2 UPDATE, 4 DELETE
    const SQLSelectStarTableList *selectStarTables = nullptr;
    QPCTableParameter *tableParameters = nullptr;
    int parameterCount = 0;
    QPCParameter *parameters = nullptr;
    QPCParameter *selectItems = nullptr;
    int resultColumnCount = 0;
    QPCResultColumn *resultColumns = nullptr;
    Bool open = false;
    Bool noRowYet = false;
    int errorNumber = 0;
    char *errorText = nullptr;
    uint32_t magic = kValid;
};
