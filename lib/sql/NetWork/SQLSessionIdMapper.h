// Maps a client session to the driver session of an in-process driver library, for the
// row sources that library creates; it holds an SQL id of its own for the activity log.
#pragma once

#include <memory>

#include "sql/NetWork/SQLDatabaseInstance.h"

class SQLSessionIdMapper {
public:
    // Takes ownership of the instance and the agent client's next SQL id.
    explicit SQLSessionIdMapper(SQLDatabaseInstance *database);
    virtual ~SQLSessionIdMapper() = default;

    // The driver session id of the transaction's session on the instance's driver.
    // SQLExKFXError when there is none; SQLExInvalidExecTree when the driver is a process.
    virtual unsigned MapSessionId(unsigned clientSession);
    unsigned GetSQLId() const { return id; }

private:
    std::unique_ptr<SQLDatabaseInstance> database;
    unsigned id;
};
