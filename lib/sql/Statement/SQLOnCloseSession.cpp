// The session-end call the engine installs into the database client.
#include "sql/Statement/SQLOnCloseSession.h"

#include "sql/Statement/SQLStatement.h"

extern "C" void SQLOnCloseSession(int sessionId) {
    if (sessionId > 0) SQLStatement::CloseSessionStatements(static_cast<unsigned>(sessionId));
}
