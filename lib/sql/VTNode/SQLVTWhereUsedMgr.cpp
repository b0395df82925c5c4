// The where-used manager: builds the reported names and expands combined columns.
#include "sql/VTNode/SQLVTWhereUsedMgr.h"

#include <string>

#include "sql/Schema/SQLSchemaMgr.h"

void SQLVTWhereUsedMgr::RegisterTable(const char *table) { callback(table, Table); }

void SQLVTWhereUsedMgr::RegisterColumn(const char *table, const char *column) {
    // Built to its full length: long table and column names are reported whole.
    std::string name = std::string(table) + "." + column;
    callback(name.c_str(), Column);
}

void SQLVTWhereUsedMgr::LookUpAndRegisterColumn(const char *table, const char *column) {
    RegisterColumn(table, column);
    SQLSchemaPtr schema;
    try {
        schema = SQLSchemaMgr::GetSchema(table);
    } catch (const SQLSchemaExNotExists &) {
        return;
    }
    if (schema->GetColumnId(column) != -1) return;
    // The list's cursor moves; the schema's contents do not change.
    intList *members = const_cast<intList *>(schema->GetPseudoColByName(column));
    if (members == nullptr) return;
    for (Bool more = members->First(); more; more = members->Next())
        RegisterColumn(table, schema->GetColumnDescriptor(members->GetCurrent())->name);
}
