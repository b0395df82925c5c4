// What the agent client keeps of one registered statement: its packets, bound values,
// settings, pending answers and what the driver is known to hold.
#pragma once

#include <deque>
#include <memory>

#include "sql/NetWork/SQLNetWorkRowSetRowExtractor.h"
#include "sql/NetWork/SQLTokenString.h"

class SQLPacketBuffer;
class SQLValueStore;
struct _kfx_session;

struct SQLNetAgentClientStatementData {
    // What the driver holds of the statement.
    enum State : int { NotCreated = 0, Prepared = 1, Attached = 2, Executed = 3 };

    explicit SQLNetAgentClientStatementData(unsigned id) : id(id) {}

    unsigned id;
    SQLPacketBuffer *packetBuffer = nullptr;  // the attached driver's; none before Attach
    _kfx_session *session = nullptr;          // set by Attach, cleared by Close
    SQLTokenString preparePacket;
    SQLTokenString attachPacket;
    // (parameter id, encoded value) pairs of the coming execution.
    SQLTokenString bindData;
    int bindCount = 0;
    // The bind data went out with an execution: the next binding starts afresh.
    Bool bindDataSent = false;
    Bool isQuery = true;
    Bool maxRowsSet = false;
    Bool timeOutSet = false;
    int maxRows = 0;
    int deadline = 0;         // runtime clock seconds; 0: none
    unsigned bufferRows = 0;  // 0: the resource rds_full
    std::unique_ptr<SQLNetWorkRowSetRowExtractor> rowExtractor;
    int outputCount = 0;
    SQLValueStore **outputStores = nullptr;
    // Copies of filed answer packets (from the kind token), oldest first.
    std::deque<std::unique_ptr<SQLTokenString>> pendingAnswers;
    int rowsProcessed = 0;
    int state = NotCreated;
    int serverId = 0;
};
