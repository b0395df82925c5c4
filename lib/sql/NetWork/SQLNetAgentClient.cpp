// Registering statements, attaching them to driver sessions, and the packets that wait in
// the drivers' buffers (break, close, destroy).
#include "sql/NetWork/SQLNetAgentClient.h"

#include <cstdio>
#include <string>

#include "al_1/kfx_errno.h"
#include "al_1/kfx_error_texts.h"
#include "dbc/dbc_commu_seams.h"
#include "dbc/dbc_layers.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_version_texts.h"
#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLDeadline.h"
#include "sql/Exception/SQLExKFXError.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/NetWork/SQLAgentDriverCalls.h"
#include "sql/NetWork/SQLDatabaseInstance.h"
#include "sql/Statement/SQLProcessor.h"
#include "sql/Templates/Instances/ContainerExceptions.h"
#include "vers/version.h"

namespace {

// Keeps the registered statements in a hash by SQL id and steers them between the states not
// created, prepared, attached and executed. Prepare leaves a statement's first packet in its
// record; Attach finds the driver session and the one packet buffer kept for that driver. Break,
// Close and Destroy patch the id into ready-made packets and queue them there instead of sending
// them. A driver met for the first time is different: its language-level packet is flushed at
// once. Prepare has to come first, since the other statement calls look the id up.
unsigned bu4Hash(const unsigned &key) { return key; }
Bool bu4Equ(const unsigned &a, const unsigned &b) { return a == b; }

// The id is written as 0 and overwritten by queuePrebuilt. A token item takes 3 bytes, a type byte
// and a 2-byte code, so the id item starts at offset 3, the value of the sSQLidWriteOffset
// constants.
void buildPrebuilt(SQLTokenString &packet, SQLNWToken kind) {
    packet.AppendToken(SQLNWTPacketForStmt);
    packet.AppendBs4(0);
    packet.AppendToken(kind);
}

// "Version of client versus server not correct; client ... server ..." with the texts the
// refused driver reported.
std::string versionMismatchText() {
    std::string text = kfxerrorstr(511);
    text += "; client Vessing Set version ";
    text += get_version(100);
    text += " (";
    text += get_version(0);
    text += "), server Vessing Set version ";
    text += version_mismatch_server_info.release_set;
    if (version_mismatch_server_info.port[0] != '\0') {
        text += " (";
        text += version_mismatch_server_info.port;
        text += ")";
    }
    return text;
}

// Ends no line: callers add the rest of the message or an endl themselves.
void traceAttach(const char *what) {
    SQLLogger &logger = *SQLLogger::Instance();
    if (logger.LogFlagIsSet(SQLLogger::Eval::Rs)) logger << "SQLNetAgentClient::Attach: " << what;
}

}  // namespace

SQLNetAgentClient *SQLNetAgentClient::instance = nullptr;

SQLNetAgentClient *SQLNetAgentClient::Instance() {
    if (!instance) instance = new SQLNetAgentClient();
    return instance;
}

void SQLNetAgentClient::DeleteInstance() {
    SQLNetAgentClient *client = instance;
    instance = nullptr;
    delete client;
}

SQLNetAgentClient::SQLNetAgentClient() : statements(1000, bu4Hash, bu4Equ) {
    buildPrebuilt(breakPacket, SQLNWTPacketBreak);
    buildPrebuilt(closePacket, SQLNWTPacketClose);
    buildPrebuilt(destroyPacket, SQLNWTPacketDestroy);
}

SQLNetAgentClient::~SQLNetAgentClient() {
    // The hash holds plain pointers, so records that were never destroyed are freed here.
    for (Bool more = statements.First(); more; more = statements.Next()) delete statements.GetCurrent();
}

// For calls where an unknown id is a program error: it aborts with the caller's line, whereas
// Record lets HashExNotExists through.
SQLNetAgentClientStatementData *SQLNetAgentClient::recordOrAbort(unsigned id, int line) {
    SQLNetAgentClientStatementData *record = findRecord(id);
    if (!record) SQLAbort("lib/sql/NetWork/SQLNetAgentClient", line, "Unexpected SQLId: %d", static_cast<int>(id));
    return record;
}

SQLNetAgentClientStatementData *SQLNetAgentClient::findRecord(unsigned id) {
    try {
        return statements.Lookup(id);
    } catch (const HashExNotExists &) {
        return nullptr;
    }
}

unsigned SQLNetAgentClient::Prepare(int ansiIndicator, const SQLTokenString *plan) {
    unsigned id = GetNextSQLId();
    auto record = std::make_unique<SQLNetAgentClientStatementData>(id);
    plan->SetReadOffset(0);
    // An empty plan has nothing to peek at, so it gets SQLNWTNull and counts as a query.
    SQLNWToken first = plan->AtEnd() ? SQLNWTNull : plan->PeekToken();
    record->isQuery = first != SQLNWTETDelete && first != SQLNWTETUpdate;
    SQLTokenString &packet = record->preparePacket;
    packet.AppendToken(SQLNWTPacketForStmt);
    packet.AppendBs4(static_cast<int>(id));
    packet.AppendToken(SQLNWTPacketPrepare);
    packet.AppendBs4(ansiIndicator);
    packet.AppendTokenString(*plan);
    // The unique_ptr lets go only after the insert, so a throwing Insert does not leak the record.
    statements.Insert(id, record.get());
    record.release();
    return id;
}

void SQLNetAgentClient::BindOutput(unsigned id, int count, SQLValueStore **stores,
                                   const DynamicArray<SQLColumnDescriptor *> &descriptors) {
    SQLNetAgentClientStatementData *record = recordOrAbort(id, __LINE__);
    record->outputCount = count;
    record->outputStores = stores;
    record->rowExtractor = std::make_unique<SQLNetWorkRowSetRowExtractor>(count, stores, descriptors);
}

void SQLNetAgentClient::SetBufferSize(unsigned id, unsigned rows) { recordOrAbort(id, __LINE__)->bufferRows = rows; }

void SQLNetAgentClient::SetMaxRows(unsigned id, int rows) {
    SQLNetAgentClientStatementData *record = Record(id);
    record->maxRows = rows;
    record->maxRowsSet = true;
}

void SQLNetAgentClient::SetTimeOut(unsigned id, long deadline) {
    SQLNetAgentClientStatementData *record = Record(id);
    record->deadline = SQLClockDeadline(deadline);
    record->timeOutSet = true;
}

void SQLNetAgentClient::Attach(unsigned id, unsigned clientSession, const SQLDatabaseInstance *database) {
    SQLNetAgentClientStatementData *record = recordOrAbort(id, __LINE__);
    SQLTokenString &packet = record->attachPacket;
    // A statement can be attached repeatedly, so the packet is rebuilt each time and gets its
    // session id at the end, once the driver is known.
    packet.Reset();
    packet.AppendToken(SQLNWTPacketForStmt);
    packet.AppendBs4(static_cast<int>(id));
    packet.AppendToken(SQLNWTPacketAttach);
    _kfx_session *session = nullptr;
    _kfx_server *server = nullptr;
    if (sqlAgentDriverCalls.getServer(const_cast<server_spec *>(database->GetServerSpec()),
                                      static_cast<int>(clientSession), &session, &server, 0) != 0) {
        if (kfx_errno == 511) {
            std::string text = versionMismatchText();
            throw SQLException("QP999", 511, SQLString(text.c_str(), static_cast<unsigned>(text.size())));
        }
        throw SQLExKFXError(kfx_errno);
    }
    SQLLogger &logger = *SQLLogger::Instance();
    traceAttach("Map client session id ");
    if (logger.LogFlagIsSet(SQLLogger::Eval::Rs))
        logger << static_cast<int>(clientSession) << " to server id " << server->server_id << " session id "
               << session->driver_session_id << endl;
    record->session = session;
    // For example, a prepared record with serverId 4 and a server found with id 7 takes this
    // branch; one still not created skips it, as it has nothing to undo.
    if (record->state != SQLNetAgentClientStatementData::NotCreated && record->serverId != server->server_id) {
        // The table's driver is another process now: the old one forgets the statement.
        traceAttach("Driver change detected; destroy server side execution tree");
        if (logger.LogFlagIsSet(SQLLogger::Eval::Rs)) logger << endl;
        if (record->packetBuffer)
            queuePrebuilt(destroyPacket, sSQLidWriteOffsetInDestroyPacket, record, record->packetBuffer);
        record->packetBuffer = nullptr;
        record->state = SQLNetAgentClientStatementData::NotCreated;
    }
    record->serverId = server->server_id;
    record->packetBuffer = GetPacketBuffer(server, session);
    packet.AppendBs4(session->driver_session_id);
}

std::vector<std::unique_ptr<SQLPacketBuffer>>::iterator SQLNetAgentClient::bufferOf(int serverId) {
    auto it = packetBuffers.begin();
    while (it != packetBuffers.end() && (*it)->GetKFXServer()->server_id != serverId) ++it;
    return it;
}

SQLPacketBuffer *SQLNetAgentClient::GetPacketBuffer(const _kfx_server *server, _kfx_session *session) {
    auto it = bufferOf(server->server_id);
    if (it != packetBuffers.end()) return it->get();
    // Each buffer is a separate heap object, so the raw pointers in the records stay valid when
    // the vector grows.
    packetBuffers.push_back(std::make_unique<SQLPacketBuffer>(server));
    // A buffer of its own carries the language level, so that packet travels alone and the
    // registered buffer is not touched.
    SQLPacketBuffer first(server);
    // Shared by the client's methods: a caller must not keep a half-built packet in scratch across
    // this call. Attach builds its own in attachPacket.
    SQLTokenString &packet = scratch;
    packet.Reset();
    packet.AppendToken(SQLNWTPacketForDriver);
    packet.AppendToken(SQLNWTLanguageLevel);
    packet.AppendBs4(1);
    first.AddPacket(packet);
    packet.Reset();
    FlushPacketBuffer(&first, session);
    return packetBuffers.back().get();
}

// Patches the shared packet in place, so its content is right only until the next statement's id
// is written.
void SQLNetAgentClient::queuePrebuilt(SQLTokenString &packet, int offset, SQLNetAgentClientStatementData *record,
                                      SQLPacketBuffer *buffer) {
    packet.PutBs4(static_cast<int>(record->id), offset);
    buffer->AddPacket(packet);
}

void SQLNetAgentClient::Break(unsigned id) {
    SQLNetAgentClientStatementData *record = Record(id);
    // Limits and bindings belong to one execution; dropping them here lets the next one start
    // afresh, even when no cursor is open and nothing is queued.
    record->maxRowsSet = false;
    record->timeOutSet = false;
    record->bindData.Reset();
    record->bindCount = 0;
    record->bindDataSent = false;
    breakExecution(record);
}

// What a break does to the driver's cursor, without touching the coming execution's settings.
void SQLNetAgentClient::breakExecution(SQLNetAgentClientStatementData *record) {
    // Rows and answers already received belong to the execution being broken off and must not
    // reach the next one.
    if (record->rowExtractor) record->rowExtractor->EmptyRowSet();
    record->pendingAnswers.clear();
    // Only an executed statement has something to break. The state goes back to attached, so a
    // second break queues nothing.
    if (record->state == SQLNetAgentClientStatementData::Executed && record->packetBuffer) {
        queuePrebuilt(breakPacket, sSQLidWriteOffsetInBreakPacket, record, record->packetBuffer);
        record->state = SQLNetAgentClientStatementData::Attached;
    }
}

void SQLNetAgentClient::Close(unsigned id) {
    SQLNetAgentClientStatementData *record = Record(id);
    // An executed statement has to go through Break first; in any state but attached this call
    // does nothing.
    if (record->state != SQLNetAgentClientStatementData::Attached) return;
    if (record->packetBuffer) queuePrebuilt(closePacket, sSQLidWriteOffsetInClosePacket, record, record->packetBuffer);
    // packetBuffer stays set, so that a later Destroy can still reach the driver.
    record->session = nullptr;
    record->state = SQLNetAgentClientStatementData::Prepared;
}

void SQLNetAgentClient::Destroy(unsigned id) {
    // Takes the record over from the hash, so it is freed on return, after its id has gone into
    // the packet; an unknown id throws before anything changes.
    std::unique_ptr<SQLNetAgentClientStatementData> record(Record(id));
    statements.Delete(id);
    if (record->state != SQLNetAgentClientStatementData::NotCreated && record->packetBuffer)
        queuePrebuilt(destroyPacket, sSQLidWriteOffsetInDestroyPacket, record.get(), record->packetBuffer);
}

int SQLNetAgentClientFlushSession(_kfx_session *session) {
    return SQLNetAgentClient::Instance()->FlushSession(session);
}

int SQLNetAgentClientEndServer(_kfx_server *server) { return SQLNetAgentClient::Instance()->EndServer(server); }

int SQLNetAgentClientPacketsHandler(kfx_commu *record, long length) {
    return SQLNetAgentClient::Instance()->HandlePackets(record, length);
}

void SQLNetAgentClientInstall() {
    // These two lambdas drop the 0 or -1, so the database client does not learn of a failure
    // through them.
    dbc_layers.sql_agent_flush_session = [](_kfx_session *session) { SQLNetAgentClientFlushSession(session); };
    dbc_layers.sql_agent_end_server = [](_kfx_server *server) { SQLNetAgentClientEndServer(server); };
    SQLNetAgentClientPacketsHandler_hook = SQLNetAgentClientPacketsHandler;
    SQLProcessor::releaseAgentClient = SQLNetAgentClient::DeleteInstance;
}
