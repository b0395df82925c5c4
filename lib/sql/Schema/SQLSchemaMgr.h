// The process-wide schema cache: one schema per table name, built on first request.
#pragma once

#include "sql/Schema/SQLSchemaPtr.h"

class SQLSchemaMgr {
public:
    // The cached schema of tableName (the name exactly as given), built on first request.
    // Throws SQLSchemaExNotExists for an unknown table (nothing is cached then).
    static SQLSchemaPtr GetSchema(const char *tableName);
    // Drops the cache's references; schemas still referred to elsewhere live on.
    static void Exit();
};
