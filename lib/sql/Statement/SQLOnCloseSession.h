// The database client's session end as the SQL engine takes it.
#pragma once

// Closes the statements still pooled for the session (transaction id). Installed as the
// database client's session-end call when the engine starts.
extern "C" void SQLOnCloseSession(int sessionId);
