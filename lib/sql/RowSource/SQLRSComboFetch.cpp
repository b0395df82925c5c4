// The in-process driver library's fetch of a table leaf, and the fallback to the fetch creator.
#include "sql/RowSource/SQLRSComboFetch.h"

#include <cstring>
#include <memory>

#include "al_1/kfx_errno.h"
#include "dbc/kfx_server.h"
#include "sql/Common/SQLMapCompnr.h"
#include "sql/Exception/SQLExKFXError.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/NetWork/SQLAgentDriverCalls.h"
#include "sql/NetWork/SQLDatabaseInstance.h"
#include "sql/NetWork/SQLSessionIdMapper.h"
#include "sql/Resource/SQLResource.h"
#include "sql/RowSource/SQLRSFetch.h"
#include "sql/Statement/SQLStatementExecContext.h"

DriverNewSQLRSFetchFn ComboFetchFactory = nullptr;
DriverSetSQLLoggerFn CombosetSQLLogger = nullptr;

namespace {

constexpr int kMissingDictionary = 513;
constexpr int kNoReadDriver = 505;
constexpr int kIllegalState = 215;  // the library gave neither a fetch nor a reason
constexpr int kAnsiPrepareMode = 0x10;

// The 10-byte entry of one table for the dictionary request: 8-byte name, big-endian company.
void dictionary_entry(unsigned char entry[10], const char *table, int company) {
    std::memset(entry, ' ', 8);
    std::memcpy(entry, table, strnlen(table, 8));
    entry[8] = static_cast<unsigned char>(company >> 8);
    entry[9] = static_cast<unsigned char>(company);
}

SQLRSFetch *library_fetch(const char *table, int company, const SQLIndexHints *hints, int ansi, _kfx_session *session) {
    if (CombosetSQLLogger) CombosetSQLLogger(SQLLogger::Instance());
    int error = 0;
    SQLRSFetch *fetch = ComboFetchFactory(table, company, hints, ansi, &error);
    if (!fetch && error == kMissingDictionary) {
        unsigned char entry[10];
        dictionary_entry(entry, table, company);
        if (sqlAgentDriverCalls.sendDictionaries(session, 1, entry, company) != 0) throw SQLExKFXError(kfx_errno);
        error = 0;
        fetch = ComboFetchFactory(table, company, hints, ansi, &error);
    }
    if (!fetch) throw SQLExKFXError(error != 0 ? error : kIllegalState);
    return fetch;
}

}  // namespace

SQLRSFetch *SQLRSCreateTableFetch(const char *table, int company, const SQLIndexHints *hints,
                                  SQLStatementExecContext *context) {
    if (!context || !context->mayAskForDriver || !SQLResource::USE_COMBO_OPTIMIZATION())
        return SQLRSFetch::CreateRSFetch(table, company, hints);
    std::unique_ptr<SQLDatabaseInstance> instance;
    try {
        instance = std::make_unique<SQLDatabaseInstance>(table, MapCompnr(table, company));
    } catch (const SQLExKFXError &e) {
        // No read driver: the fetch creator answers for the table (a network fetch refuses it).
        if (e.GetKFXError() != kNoReadDriver) throw;
        return SQLRSFetch::CreateRSFetch(table, company, hints);
    }
    _kfx_session *session = nullptr;
    _kfx_server *server = nullptr;
    if (sqlAgentDriverCalls.getServer(const_cast<server_spec *>(instance->GetServerSpec()),
                                      static_cast<int>(context->sessionId), &session, &server, 0) != 0)
        throw SQLExKFXError(kfx_errno);
    // A library whose hooks were not stored still answers SQL packets: the network fetch serves.
    if (!(server->attach_flags & KFX_ATTACH_IN_PROCESS) || !ComboFetchFactory)
        return SQLRSFetch::CreateRSFetch(table, company, hints);
    const int ansi = (context->prepareMode & kAnsiPrepareMode) ? 1 : 0;
    SQLRSFetch *fetch = library_fetch(table, company, hints, ansi, session);
    fetch->SetSessionIdMapper(new SQLSessionIdMapper(instance.release()));
    return fetch;
}
