// Executions and the flushes of the drivers' buffers: what an execution queues by state,
// when a buffer goes out, and the ends of sessions and drivers.
#include <new>
#include <string>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "dbc/kfx_server.h"
#include "hal/hal.h"
#include "nw_1/answer_wait.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/Exception/SQLExKFXError.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/NetWork/SQLAgentDriverCalls.h"
#include "sql/NetWork/SQLNetAgentClient.h"
#include "sql/Resource/SQLResource.h"

namespace {

using Stmt = SQLNetAgentClientStatementData;

// The seconds an execute packet carries: 0 for none (or no clock), at least 1 otherwise.
int secondsLeft(int deadline) {
    HAL_clock now;
    if (deadline == 0 || HAL_getclock(&now) != 0) return 0;
    int left = deadline - now.seconds;
    // With a deadline of 100, a clock at 97 gives 3 while one at 100 or 105 gives 1: a deadline
    // already passed must not go out as 0, which stands for no limit.
    return left > 0 ? left : 1;
}

[[noreturn]] void unexpectedAnswer(const char *text) { throw SQLExUnknownNetWorkToken(SQLString(text)); }

}  // namespace

// Builds in scratch, the one string shared by the packets made here. Whatever it held is dropped,
// so a packet must be queued before the next one is started; callers append the operands of their
// packet to the returned reference.
SQLTokenString &SQLNetAgentClient::startPacket(unsigned id, SQLNWToken kind) {
    scratch.Reset();
    scratch.AppendToken(SQLNWTPacketForStmt);
    scratch.AppendBs4(static_cast<int>(id));
    scratch.AppendToken(kind);
    return scratch;
}

void SQLNetAgentClient::queueScratch(SQLPacketBuffer *buffer) {
    buffer->AddPacket(scratch);
    scratch.Reset();
}

// Queues what the driver still lacks and then the execution itself, in the order the driver needs
// it: prepare, attach, bound values, limits, execute. Nothing is sent here and the state stays as
// it was; the caller flushes afterwards, so the whole sequence can travel in one exchange.
void SQLNetAgentClient::PrepareToFlushExecPacket(Stmt *record, SQLPacketBuffer *buffer) {
    switch (record->state) {
        case Stmt::NotCreated:
            buffer->AddPacket(record->preparePacket);
            buffer->AddPacket(record->attachPacket);
            break;
        case Stmt::Prepared:
            buffer->AddPacket(record->attachPacket);
            break;
        case Stmt::Attached:
            break;
        // With the cursor already open nothing is queued, so a later Fetch or SkipRows sends its
        // own packet alone and does not execute the statement again.
        default:
            return;
    }
    if (record->bindCount > 0) {
        startPacket(record->id, SQLNWTPacketBindParams).AppendBs4(record->bindCount);
        scratch.AppendTokenString(record->bindData);
        queueScratch(buffer);
        // The values and their count stay in the record: executing again without a new binding
        // sends the same ones once more. It is appendBinding that clears them, when it finds this
        // flag set.
        record->bindDataSent = true;
    }
    if (record->maxRowsSet) {
        startPacket(record->id, SQLNWTPacketSetMaxRows).AppendBs4(record->maxRows);
        queueScratch(buffer);
    }
    if (record->timeOutSet) {
        // Worked out when the packet is queued, so each execution carries the time left at that
        // moment and not the limit first set.
        startPacket(record->id, SQLNWTPacketSetTimeOut).AppendBs4(secondsLeft(record->deadline));
        queueScratch(buffer);
    }
    startPacket(record->id, SQLNWTPacketExec);
    queueScratch(buffer);
}

unsigned SQLNetAgentClient::rowsPerFetch(const Stmt *record) const {
    return record->bufferRows ? record->bufferRows : static_cast<unsigned>(SQLResource::kelo_sql_commu_buffer_rows());
}

void SQLNetAgentClient::flushForAnswer(Stmt *record) {
    if (!record->packetBuffer) throw SQLExKFXError(215);
    // A driver that has not answered a little after the statement's deadline is given up:
    // the flush then fails with 313.
    struct DeadlineScope {
        int before;
        explicit DeadlineScope(int deadline) : before(ipc_set_answer_deadline(deadline)) {}
        // Runs also when the flush throws, so this statement's deadline cannot stay in force for
        // later waits.
        ~DeadlineScope() { ipc_set_answer_deadline(before); }
    } scope(record->timeOutSet ? record->deadline : 0);
    FlushPacketBuffer(record->packetBuffer, record->session);
}

int SQLNetAgentClient::Exec(unsigned id) {
    Stmt *record = Record(id);
    // A cursor still open in the driver is closed first: no stale rows, no doubled binding.
    if (record->state == Stmt::Executed) breakExecution(record);
    // A query sends nothing yet: its execution is queued by the first Fetch or SkipRows and shares
    // one exchange with that request.
    if (record->isQuery) return 0;
    if (!record->packetBuffer) throw SQLExKFXError(215);
    PrepareToFlushExecPacket(record, record->packetBuffer);
    flushForAnswer(record);
    Status status = HandleReturnPacket(record);
    if (status != RowsProcessed) unexpectedAnswer("SQLNetAgentClient::Exec: Unexpected packet");
    // Prepare and attach need not be repeated: the next Exec queues just the bound values, the
    // limits and the execute packet.
    record->state = Stmt::Attached;
    return record->rowsProcessed;
}

// Delivers rows already held first and turns to the driver when they are used up. Round 0 looks
// for an answer that is already there; if there is none, a fetch request goes out and round 1
// reads its answer. Returns 1 with a row in the output stores and 0 at the end of the set.
int SQLNetAgentClient::Fetch(unsigned id) {
    Stmt *record = Record(id);
    if (!record->rowExtractor) throw SQLExInvalidExecTree("SQLNetAgentClient::Fetch: no output bound");
    if (record->rowExtractor->Fetch()) return 1;
    for (int round = 0; round < 2; ++round) {
        switch (HandleReturnPacket(record)) {
            case RowSetAvailable:
                return record->rowExtractor->Fetch() ? 1 : 0;
            case EndOfSetReached:
                return 0;
            case RowsProcessed:
                // Does not fall into the next case, as unexpectedAnswer never returns.
                unexpectedAnswer("SQLNetAgentClient::Fetch: Unexpected NrRowsProcessed packet");
            case NoAnswer:
                // The request has been sent by now, so silence is an error; in round 0 it just
                // means that the driver must be asked.
                if (round == 1) unexpectedAnswer("SQLNetAgentClient::Fetch: Expected return packet");
                break;
        }
        if (!record->packetBuffer) throw SQLExKFXError(215);
        PrepareToFlushExecPacket(record, record->packetBuffer);
        startPacket(id, SQLNWTPacketFetch).AppendBs4(static_cast<int>(rowsPerFetch(record)));
        queueScratch(record->packetBuffer);
        flushForAnswer(record);
    }
    return 0;
}

// Skips rows held here first and has the driver skip the rest. With n 10 and 4 rows held, the
// request asks for 6; if the driver reports 5, the result is 9. A result below n means that the
// set ended.
int SQLNetAgentClient::SkipRows(unsigned id, int n) {
    Stmt *record = Record(id);
    if (!record->rowExtractor) throw SQLExInvalidExecTree("SQLNetAgentClient::SkipRows: no output bound");
    int skipped = record->rowExtractor->SkipRows(n);
    if (skipped == n) return n;
    switch (HandleReturnPacket(record)) {
        case EndOfSetReached:
            return skipped;
        case RowSetAvailable:
            unexpectedAnswer("SQLNetAgentClient::SkipRows: Unexpected RowAvailable packet");
        case RowsProcessed:
            unexpectedAnswer("SQLNetAgentClient::SkipRows: Unexpected NrRowsProcessed packet");
        case NoAnswer:
            break;
    }
    if (!record->packetBuffer) throw SQLExKFXError(215);
    PrepareToFlushExecPacket(record, record->packetBuffer);
    startPacket(id, SQLNWTPacketSkipRows).AppendBs4(n - skipped);
    scratch.AppendBs4(static_cast<int>(rowsPerFetch(record)));
    queueScratch(record->packetBuffer);
    flushForAnswer(record);
    switch (HandleReturnPacket(record)) {
        case RowsProcessed:
            return skipped + record->rowsProcessed;
        case EndOfSetReached:
            return skipped;
        case NoAnswer:
            unexpectedAnswer("SQLNetAgentClient::Fetch: Expected return packet");
        case RowSetAvailable:
            unexpectedAnswer("SQLNetAgentClient::Fetch: Unexpected RowAvailable packet");
    }
    unexpectedAnswer("SQLNetAgentClient::Fetch: Unexpected packet");
}

// Sends everything queued for the driver, packets of other statements included. If the call fails
// before any answer came, the packets stay queued and go out with the next flush.
void SQLNetAgentClient::FlushPacketBuffer(SQLPacketBuffer *buffer, _kfx_session *session) {
    _kfx_server *server = const_cast<_kfx_server *>(buffer->GetKFXServer());
    SQLLogger &logger = *SQLLogger::Instance();
    if (logger.LogFlagIsSet(SQLLogger::CommunicationPackets)) {
        logger << "Client sending packet buffer to server " << server->server_id << ": ";
        buffer->Log();
    }
    const char *bytes;
    int length;
    buffer->GetString(bytes, length);
    Exchange current;
    current.session = session;
    Exchange *outer = exchange;
    // The call is not given current, so what happens during it is recorded through this member. An
    // outer flush may be under way, hence its exchange is kept and put back.
    exchange = &current;
    int result = sqlAgentDriverCalls.commuPackets(server, reinterpret_cast<const unsigned char *>(bytes), length);
    exchange = outer;
    // Once the driver answered it holds the packets: they are not sent again.
    if (result >= 0 || current.answered) buffer->Empty();
    if (result >= 0) return;
    // A fault noted during the exchange is raised with its own text; only without one does
    // kfx_errno tell the reason.
    if (!current.fault.empty())
        throw SQLExUnknownNetWorkToken(SQLString(current.fault.c_str(), static_cast<unsigned>(current.fault.size())));
    throw SQLExKFXError(kfx_errno);
}

// For callers that report by return code: 0 when sent, -1 on failure. Lack of memory sets
// kfx_errno to 501, while an SQLException leaves kfx_errno as it stands. Other exceptions pass
// through.
int SQLNetAgentClient::flushReportingFailure(SQLPacketBuffer *buffer, _kfx_session *session, const char *operation) {
    try {
        FlushPacketBuffer(buffer, session);
    } catch (const std::bad_alloc &) {
        kfx_errno = 501;
        return -1;
    } catch (const SQLException &) {
        // Standard output carries the command protocol: the note goes to the log.
        LOG_MESG("SQL", 0, "SQLNetAgentClient::%s catch SQLException tbi", operation);
        return -1;
    }
    return 0;
}

int SQLNetAgentClient::FlushSession(_kfx_session *session) {
    auto it = bufferOf(session->server->server_id);
    // No buffer means that nothing was queued for this driver, which counts as success.
    if (it == packetBuffers.end()) return 0;
    return flushReportingFailure(it->get(), session, "EndSession");
}

int SQLNetAgentClient::EndServer(_kfx_server *server) {
    std::unique_ptr<SQLPacketBuffer> buffer;
    auto it = bufferOf(server->server_id);
    if (it != packetBuffers.end()) {
        // Taken out of the list but kept alive to the end of the method: the loop below still
        // reads the server through the records' pointers, and the destroy packets are queued in
        // it.
        buffer = std::move(*it);
        packetBuffers.erase(it);
    }
    for (Bool more = statements.First(); more; more = statements.Next()) {
        Stmt *record = statements.GetCurrent();
        if (!record->packetBuffer || record->packetBuffer->GetKFXServer()->server_id != server->server_id) continue;
        try {
            // A statement the driver does not hold needs no destroy packet.
            if (record->state != Stmt::NotCreated && buffer) {
                startPacket(record->id, SQLNWTPacketDestroy);
                queueScratch(buffer.get());
            }
        } catch (const std::bad_alloc &) {
            // The destroy packet is given up, but the record is still detached below.
            scratch.Reset();
        }
        record->state = Stmt::NotCreated;
        // The buffer goes with the driver: no record may keep it.
        record->packetBuffer = nullptr;
        record->session = nullptr;
    }
    if (!buffer) return 0;
    // The flush serves the whole driver, so it runs for no session.
    return flushReportingFailure(buffer.get(), nullptr, "EndServer");
}
