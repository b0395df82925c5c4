// What the statement hands down the semantic tree while an execution tree is built.
#pragma once

struct SQLStatementExecContext {
    int prepareMode;
    unsigned sessionId;
    // Table leaves may ask the database client for their driver while the tree is built.
    int mayAskForDriver;
};
