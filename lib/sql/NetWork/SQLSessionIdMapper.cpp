// The session mapping of in-process driver libraries.
#include "sql/NetWork/SQLSessionIdMapper.h"

#include <string>

#include "al_1/kfx_errno.h"
#include "dbc/kfx_server.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/Exception/SQLExKFXError.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/NetWork/SQLAgentDriverCalls.h"
#include "sql/NetWork/SQLNetAgentClient.h"
#include "vorp/vorp.h"

namespace {
// Turns the caller's session number into the driver's own session number with a fresh lookup on
// each call, and refuses a server that is not attached in-process. The SQL id is drawn once, at
// construction, and MapSessionId passes it on only when vorp state is on.
constexpr int kVorpSqlActions = 4;
}

SQLSessionIdMapper::SQLSessionIdMapper(SQLDatabaseInstance *database)
    : database(database), id(SQLNetAgentClient::Instance()->GetNextSQLId()) {}

unsigned SQLSessionIdMapper::MapSessionId(unsigned clientSession) {
    _kfx_session *session = nullptr;
    _kfx_server *server = nullptr;
    if (sqlAgentDriverCalls.getServer(const_cast<server_spec *>(database->GetServerSpec()),
                                      static_cast<int>(clientSession), &session, &server, 0) != 0)
        throw SQLExKFXError(kfx_errno);
    SQLLogger &logger = *SQLLogger::Instance();
    // Traced before the in-process check, so a refused server still shows its ids in the log.
    if (logger.LogFlagIsSet(SQLLogger::Eval::Rs))
        logger << "Map client session id " << static_cast<int>(clientSession) << " to server id " << server->server_id
               << " session id " << session->driver_session_id << endl;
    if (!(server->attach_flags & KFX_ATTACH_IN_PROCESS)) {
        std::string reason = "Client execution tree contains server objects, but server " +
                             std::to_string(server->server_id) + " is a standalone driver";
        throw SQLExInvalidExecTree(SQLString(reason.c_str()));
    }
    // Reached only after both checks have passed, so a failed mapping reports no fetch id.
    if (vorp_get_state(kVorpSqlActions)) vorp_sql_netFetchId(static_cast<int>(id));
    return static_cast<unsigned>(session->driver_session_id);
}
