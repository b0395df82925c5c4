// Schema cache keyed by table name.
#include "sql/Schema/SQLSchemaMgr.h"

#include "sql/Common/SQLString.h"
#include "sql/Templates/Instances/Hash.h"

namespace {
unsigned hashKey(const SQLString &key) { return key.Hash(); }
Bool equalKeys(const SQLString &a, const SQLString &b) { return a == b; }
using SQLSchemaPtrKeySQLStringHash = Hash<SQLString, SQLSchemaPtr>;
SQLSchemaPtrKeySQLStringHash *schemas = nullptr;
}  // namespace

SQLSchemaPtr SQLSchemaMgr::GetSchema(const char *tableName) {
    // Created on demand, so a request after Exit simply starts a new cache.
    if (!schemas) schemas = new SQLSchemaPtrKeySQLStringHash(100, hashKey, equalKeys);
    const SQLString key(tableName);
    try {
        return schemas->Lookup(key);
    } catch (const HashExNotExists &) {
    }
    // The constructor throws for an unknown table before Insert is reached, so a failed name is
    // looked up again on the next request.
    SQLSchemaPtr schema(new SQLSchema(tableName));
    schemas->Insert(key, schema);
    return schema;
}

void SQLSchemaMgr::Exit() {
    // Deleting null does nothing, so Exit may be called repeatedly or before the first request.
    delete schemas;
    schemas = nullptr;
}
