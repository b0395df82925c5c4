// The process-wide client of the drivers' SQL agents: statements registered by SQL id,
// their packets queued in one buffer per driver and sent as one SQL_MESSAGE when an answer
// is needed; the answers filed under their statements by the packet handler.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql/NetWork/SQLNetAgentClientStatementData.h"
#include "sql/NetWork/SQLPacketBuffer.h"
#include "sql/NetWork/SQLTokenString.h"
#include "sql/Templates/Instances/DynamicArray.h"
#include "sql/Templates/Instances/Hash.h"
#include "sql/Templates/Instances/SQLListInstances.h"

class SQLColumnDescriptor;
class SQLDatabaseInstance;
class SQLParameter;
class SQLValueStore;
struct _kfx_server;
struct _kfx_session;
struct kfx_commu;

using pSQLNetAgentClientStatementDataKeybu4Hash = Hash<unsigned, SQLNetAgentClientStatementData *>;

class SQLNetAgentClient {
public:
    enum Status : int { RowSetAvailable = 0, EndOfSetReached = 1, RowsProcessed = 2, NoAnswer = 3 };

    static SQLNetAgentClient *Instance();
    // Deletes the client at process exit; nothing is sent.
    static void DeleteInstance();

    unsigned GetNextSQLId() { return nextSQLId++; }

    // Registers a statement (state not created); its prepare packet waits in the record.
    unsigned Prepare(int ansiIndicator, const SQLTokenString *plan);
    // The output stores belong to the caller; they receive the rows of Fetch.
    void BindOutput(unsigned id, int count, SQLValueStore **stores,
                    const DynamicArray<SQLColumnDescriptor *> &descriptors);
    void SetBufferSize(unsigned id, unsigned rows);
    void SetMaxRows(unsigned id, int rows);
    // deadline: runtime clock seconds, 0 none; one the clock's int cannot hold is none.
    void SetTimeOut(unsigned id, long deadline);
    // Binds the statement to the transaction's driver session of the database's driver
    // (which may start it). SQLException (QP999 511 with both versions, or the database
    // error) when there is none.
    void Attach(unsigned id, unsigned clientSession, const SQLDatabaseInstance *database);
    // Adds a value to the coming execution's bind data. A STRING or RAW over 65535 bytes
    // raises 22001; an ML_STRING or BLOB value SQLExUnsupported.
    void BindParam(unsigned id, const SQLParameter *parameter);
    void BindParams(unsigned id, pconstSQLParameterList *parameters);
    // A query: 0, nothing sent (the execution goes with the first fetch). A searched DELETE
    // or UPDATE: sent at once, the rows processed. A driver diagnostic raises its
    // SQLException; an answer that does not fit raises QP511.
    int Exec(unsigned id);
    // 1: the next row is in the output stores; 0: end of the result set.
    int Fetch(unsigned id);
    // The rows skipped, at most n.
    int SkipRows(unsigned id, int n);
    void Break(unsigned id);
    void Close(unsigned id);
    void Destroy(unsigned id);

    // The driver's buffer; a driver met for the first time gets its language-level packet
    // at once (session: the driver session the exchange serves).
    SQLPacketBuffer *GetPacketBuffer(const _kfx_server *server, _kfx_session *session = nullptr);
    // Sends the buffer; every answer is filed when it returns. SQLExKFXError when the
    // exchange fails (the buffer keeps its packets unless the driver got them), QP511 when
    // the answer does not fit the protocol.
    void FlushPacketBuffer(SQLPacketBuffer *buffer, _kfx_session *session);
    // 0, or -1 after a failure (logged; 501 for lack of memory).
    int FlushSession(_kfx_session *session);
    int EndServer(_kfx_server *server);

    // The packet handler's body: 0, or -1 with kfx_errno (511 for an answer that breaks the
    // protocol, its text kept for the flush). Never throws.
    int HandlePackets(kfx_commu *record, long length);
    void AddPacketToBufferedPackets(unsigned id, const SQLTokenString *received, int start, int length);
    Status HandleReturnPacket(SQLNetAgentClientStatementData *record);
    void PrepareToFlushExecPacket(SQLNetAgentClientStatementData *record, SQLPacketBuffer *buffer);
    // The record of an id; HashExNotExists when there is none.
    SQLNetAgentClientStatementData *Record(unsigned id) { return statements.Lookup(id); }

    static constexpr int sSQLidWriteOffsetInBreakPacket = 3;
    static constexpr int sSQLidWriteOffsetInClosePacket = 3;
    static constexpr int sSQLidWriteOffsetInDestroyPacket = 3;

private:
    SQLNetAgentClient();
    ~SQLNetAgentClient();

    // The dictionaries or the go-on request of a missing-dictionary answer failed
    // (kfx_errno is theirs).
    struct MissingDictionariesFailed {};

    // One exchange in progress: the driver session answers are for, and what the handler found.
    struct Exchange {
        _kfx_session *session = nullptr;
        Bool answered = false;
        std::string fault;
    };

    SQLNetAgentClientStatementData *recordOrAbort(unsigned id, int line);
    SQLNetAgentClientStatementData *findRecord(unsigned id);
    void queuePrebuilt(SQLTokenString &packet, int offset, SQLNetAgentClientStatementData *record,
                       SQLPacketBuffer *buffer);
    // Starts a statement packet of the kind in the scratch string.
    SQLTokenString &startPacket(unsigned id, SQLNWToken kind);
    void queueScratch(SQLPacketBuffer *buffer);
    void breakExecution(SQLNetAgentClientStatementData *record);
    void appendBinding(SQLNetAgentClientStatementData *record, const SQLParameter *parameter);
    // Flushes the record's buffer after the execution packets and the packet in scratch.
    void flushForAnswer(SQLNetAgentClientStatementData *record);
    // 0, or -1 after a failed flush: 501 for lack of memory, else the log says so.
    int flushReportingFailure(SQLPacketBuffer *buffer, _kfx_session *session, const char *operation);
    unsigned rowsPerFetch(const SQLNetAgentClientStatementData *record) const;
    void missingDictionaries(SQLTokenString &copy, int end, kfx_commu *record);
    void fileAnswer(SQLTokenString &copy, int start, int length);
    std::vector<std::unique_ptr<SQLPacketBuffer>>::iterator bufferOf(int serverId);

    static SQLNetAgentClient *instance;

    unsigned nextSQLId = 1;
    std::vector<std::unique_ptr<SQLPacketBuffer>> packetBuffers;
    pSQLNetAgentClientStatementDataKeybu4Hash statements;
    SQLTokenString breakPacket, closePacket, destroyPacket;
    SQLTokenString scratch;
    Exchange *exchange = nullptr;
    // Missing-dictionary entries: 8-byte name, 2-byte big-endian company; never shrunk.
    std::vector<unsigned char> missingEntries;
};

// The database client's entries (0 / -1, never throwing).
int SQLNetAgentClientFlushSession(_kfx_session *session);
int SQLNetAgentClientEndServer(_kfx_server *server);
int SQLNetAgentClientPacketsHandler(kfx_commu *record, long length);
// Installs the three entries in the database client and the release at process exit.
void SQLNetAgentClientInstall();
