// A counted reference to a schema (may be null); the last reference deletes the schema.
#pragma once

#include "sql/Schema/SQLSchema.h"
#include "sql/Templates/Instances/RefPtr.h"

class SQLSchemaPtr : public RefPtr<SQLSchema> {
public:
    SQLSchemaPtr() = default;
    explicit SQLSchemaPtr(SQLSchema *schema) : RefPtr<SQLSchema>(schema) {}
};
