// The out-of-memory handler of the engine and the release of its process-wide objects.
#include "sql/Statement/SQLProcessor.h"

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "dbc/dbc_layers.h"
#include "sql/Legacy/SQLInterface.h"
#include "sql/Roles/SQLRolesMgr.h"
#include "sql/Schema/SQLSchemaMgr.h"
#include "sql/Statement/SQLOnCloseSession.h"
#include "sql/Statement/SQLStatement.h"

namespace {
// Keeps the out-of-memory handler and its message in place for the life of one static object,
// whose destructor releases the engine's shared objects in a fixed order and puts the previous
// handler back last. The message is allocated at start, so reporting exhausted memory needs no new
// string.
SQLString *sMemoryError = nullptr;
}

void (*SQLProcessor::releaseTextReader)() = nullptr;
void (*SQLProcessor::releaseAgentClient)() = nullptr;

SQLProcessor sqlProcessor;

SQLProcessor::SQLProcessor() {
    sMemoryError = new SQLString("No more memory");
    previous = std::set_new_handler(NewHandler);
    dbc_layers.sql_on_close_session = SQLOnCloseSession;
    sql_interface_install();
}

SQLProcessor::~SQLProcessor() {
    if (releaseTextReader) releaseTextReader();
    SQLSchemaMgr::Exit();
    SQLStatement::DeleteStmtRecycler();
    if (releaseAgentClient) releaseAgentClient();
    SQLRolesMgrExit();
    delete sMemoryError;
    sMemoryError = nullptr;
    std::set_new_handler(previous);
}

void SQLProcessor::NewHandler() {
    kfx_errno = 501;
    log_mesg(__FILE__, __LINE__, "Memory", 0, "Out of memory!");
    throw std::bad_alloc();
}

const SQLString &SQLProcessor::MemoryErrorText() {
    // Serves calls made before the static object is constructed or after its destructor has set
    // sMemoryError to null.
    static const SQLString fallback("No more memory");
    return sMemoryError ? *sMemoryError : fallback;
}
