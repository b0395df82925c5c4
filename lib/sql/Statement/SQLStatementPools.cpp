// The statement layer's process-wide part: the statement cache, soft close with its sweep,
// and the statement pool of each database session.
#include <new>

#include "al_1/al_time.h"
#include "sql/Common/SQLTextHelpers.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Resource/SQLResource.h"
#include "sql/Statement/SQLStatement.h"

// Holds the statement layer's shared state and soft-closes statements left idle after a break.
// InitStatics turns the configured delay into the soft-close settings; until it has run,
// _softCloseEnabled is -1 and both SoftCloseAfterBreak and Sweep return at once. A break either
// closes the statement or stamps its breakTime, and a later Sweep walks the session pools and
// closes those whose stamp is too old. The pools hold plain pointers by session and statement id,
// and CloseSessionStatements drains one session's pool.
unsigned SQLStatement::_idCounter = 1;
std::map<unsigned, std::map<unsigned, SQLStatement *>> SQLStatement::_sessionStatementPools;
SQLStatementDataKeycharRecycler *SQLStatement::_stmtRecycler = nullptr;
int SQLStatement::_stmtCacheCapacity = -1;
int SQLStatement::_softCloseEnabled = -1;
int SQLStatement::_softCloseDelay = -1;
int SQLStatement::_softCloseOnFirstBreak = 1;
long SQLStatement::_minBreakTime = -1;
std::time_t (*SQLStatement::_clock)(std::time_t *) = al_time;

namespace {

void traceStats(const SQLString &line) {
    SQLLogger *logger = SQLLogger::Instance();
    if (!logger->LogFlagIsSet(SQLLogger::StmtCacheStats)) return;
    *logger << line;
    logger->LogEOL();
}

}  // namespace

void SQLStatement::InitStatics() {
    int delay = SQLResource::kelo_sql_soft_close_delay();
    if (delay == -1) {
        _softCloseEnabled = 0;
        _softCloseDelay = -1;
    } else {
        _softCloseEnabled = 1;
        // Only -1 turns soft close off; other negative delays count as 0, so -5 closes at the
        // break itself and leaves nothing for Sweep.
        _softCloseDelay = delay < 0 ? 0 : delay;
    }
    _softCloseOnFirstBreak = 1;
    _minBreakTime = -1;
}

void SQLStatement::ResetStaticsForTest() {
    DeleteStmtRecycler();
    _stmtCacheCapacity = -1;
    _softCloseEnabled = -1;
    _clock = al_time;
}

void SQLStatement::DeleteStmtRecycler() {
    if (_stmtRecycler) {
        SQLLogger *logger = SQLLogger::Instance();
        if (logger->LogFlagIsSet(SQLLogger::StmtCacheStats)) {
            *logger << "SQL Statement cache efficiency: " << _stmtRecycler->Efficiency();
            logger->LogEOL();
        }
    }
    delete _stmtRecycler;
    // Cleared so that a second call finds no cache to report or delete.
    _stmtRecycler = nullptr;
}

int SQLStatement::SoftClose() {
    traceEntry(SQLLogger::Interface, "SQLStatement::SoftClose()");
    reset(true);
    state = 4;
    return traceExit(SQLLogger::Interface, "SoftClose", 0);
}

int SQLStatement::SoftPrepare(const char *statementText, unsigned session, int mode) {
    traceEntry(SQLLogger::Interface, [&] {
        return SQLString("SQLStatement::SoftPrepare( SessionId=") + bs8_to_ascii(session) +
               " Mode=" + bs8_to_ascii(mode) + " )";
    });
    tracePreparedText(statementText);
    return traceExit(SQLLogger::Interface, "SoftPrepare", doPrepare(statementText, session, mode, false));
}

void SQLStatement::SoftCloseAfterBreak() {
    if (_softCloseEnabled != 1) return;
    if (_softCloseDelay == 0) {
        SoftClose();
    } else if (_softCloseOnFirstBreak == 1 && breakTime == -2) {
        // A breakTime of -2 closes here without waiting for the delay; the -1 set afterwards makes
        // the next break take the stamping branch.
        SoftClose();
        breakTime = -1;
    } else {
        breakTime = static_cast<int>(_clock(nullptr));
        // Keeps the earliest stamp of all sessions, so Sweep can decide from one number whether a
        // walk is worthwhile.
        if (_minBreakTime == -1 || breakTime < _minBreakTime) _minBreakTime = breakTime;
    }
}

void SQLStatement::Sweep() {
    traceStats("[*] SQLStatement::Sweep()");
    if (_softCloseEnabled != 1 || _softCloseDelay <= 0 || _minBreakTime < 0) return;
    long now = static_cast<long>(_clock(nullptr));
    // With a delay of 10 and a break at 100, a sweep at 110 does nothing and one at 111 closes the
    // statement.
    if (now - _minBreakTime <= _softCloseDelay) return;
    long next = -1;
    for (auto &pool : _sessionStatementPools) {
        for (auto &entry : pool.second) {
            SQLStatement *statement = entry.second;
            if (statement->state != 2 || statement->breakTime < 0) continue;
            if (now - statement->breakTime > _softCloseDelay) {
                traceStats(SQLString("Statement ") + bs8_to_ascii(statement->id) + " timed out");
                statement->SoftClose();
            } else if (next == -1 || statement->breakTime < next) {
                next = statement->breakTime;
            }
        }
    }
    // The oldest stamp still waiting, or -1 when none is, which makes later sweeps return early
    // until another break is stamped.
    _minBreakTime = next;
    traceStats("[*] SQLStatement::Sweep() done");
}

void SQLStatement::addToStatementPool() { _sessionStatementPools[sessionId][id] = this; }

void SQLStatement::removeFromStatementPool() {
    // Session 0 marks a statement that is in no pool, so removing twice is harmless.
    if (sessionId == 0) return;
    auto pool = _sessionStatementPools.find(sessionId);
    if (pool != _sessionStatementPools.end()) pool->second.erase(id);
    sessionId = 0;
}

void SQLStatement::CloseSessionStatements(unsigned session) {
    auto pool = _sessionStatementPools.find(session);
    if (pool == _sessionStatementPools.end()) return;
    while (!pool->second.empty()) {
        SQLStatement *statement = pool->second.begin()->second;
        statement->Close();
        pool->second.erase(statement->id);  // a statement that could not close leaves anyway
    }
    _sessionStatementPools.erase(pool);
}

Bool SQLStatement::SessionHasStatements(unsigned session) {
    auto pool = _sessionStatementPools.find(session);
    // An emptied pool stays in the map after removeFromStatementPool, so finding the session is
    // not enough.
    return pool != _sessionStatementPools.end() && !pool->second.empty();
}
