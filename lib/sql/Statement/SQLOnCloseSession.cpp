// The session-end call the engine installs into the database client.
#include "sql/Statement/SQLOnCloseSession.h"

#include "sql/RowSource/TextReader/SQLTextReader.h"
#include "sql/Statement/SQLStatement.h"

extern "C" void SQLOnCloseSession(int sessionId) {
    if (sessionId <= 0) return;
    SQLStatement::CloseSessionStatements(static_cast<unsigned>(sessionId));
    SQLTextReader::Instance()->DetachFromSession(static_cast<unsigned>(sessionId));
}
