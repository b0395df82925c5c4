// The shared part of the driver-executed DELETE and UPDATE.
#include "sql/ExecTree/SQLETNetStatement.h"

#include <cstring>

#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLString.h"
#include "sql/Exception/SQLException.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/NetWork/SQLNetAgentClient.h"
#include "sql/NetWork/SQLPlanItems.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/Schema/SQLSchemaMgr.h"
#include "sql/Visitors/SQLDBInstanceVisitors.h"
#include "sql/Visitors/SQLExprPropertyVisitors.h"

// Checks the condition before anything is encoded: if part of it does not belong to this table's
// database instance, the constructor throws QP060 with the text the subclass supplies. Without a
// condition there is nothing to check and no parameter to collect here.
SQLETNetStatement::SQLETNetStatement(const char *className, const char *table, int compnr, SQLRSSCSearchCond *condition,
                                     const char *sameDriverText)
    : className(className),
      table(table),
      compnr(compnr),
      instance(std::make_unique<SQLDatabaseInstance>(table, compnr)),
      statement(20) {
    if (condition) {
        SQLOperatesOnThisDBInstanceVisitor visitor(instance.get());
        condition->AcceptVisit(visitor);
        if (!visitor.GetResult()) throw SQLException("QP060", 0, SQLString(sameDriverText));
        collectParameters(condition);
    }
}

SQLETNetStatement::~SQLETNetStatement() {
    // An id of 0 means there is no prepared statement at the agent to destroy.
    if (sqlId != 0) SQLNetAgentClient::Instance()->Destroy(sqlId);
}

// Adds the parameters in the order the visitor yields them; a node without parameters adds none,
// as First then returns false.
template <class Node>
void SQLETNetStatement::collectParameters(Node *node) {
    SQLGetParametersVisitor visitor;
    node->AcceptVisit(visitor);
    for (Bool more = visitor.First(); more; more = visitor.Next()) parameters.Add(visitor.GetCurrent());
}

// The template's body is in this file, so each node type used elsewhere needs an instantiation
// here; without it the caller would not link.
template void SQLETNetStatement::collectParameters<SQLRSSCSearchCond>(SQLRSSCSearchCond *);
template void SQLETNetStatement::collectParameters<SQLRSSCValueExpr>(SQLRSSCValueExpr *);

// Writes the statement's token and then the table with its company number, so it has to run before
// anything else is appended.
void SQLETNetStatement::encodeHead(SQLNWToken token) {
    schema = SQLSchemaMgr::GetSchema(table.c_str());
    statement.AppendToken(token);
    SQLAppendPlanTable(&statement, table.c_str(), compnr);
}

// A missing condition is written as a null token, so its place in the token string is filled
// either way.
void SQLETNetStatement::encodeCondition(SQLRSSCSearchCond *condition) {
    if (condition)
        condition->createTokenString(&statement, 0, &outerRefs);
    else
        statement.AppendToken(SQLNWTNull);
}

// Passes on one bit of the prepare mode: 0x13 gives 16, 0x03 gives 0. The id stored here is what
// the calls below work with, so Prepare has to come before them.
void SQLETNetStatement::Prepare(SQLRSPrepareContext *context) {
    sqlId = SQLNetAgentClient::Instance()->Prepare((context->prepareMode & 0x10) != 0 ? 16 : 0, &statement);
}

void SQLETNetStatement::Attach(unsigned session) {
    SQLNetAgentClient::Instance()->Attach(sqlId, session, instance.get());
}

void SQLETNetStatement::SetTimeOut(long deadline) { SQLNetAgentClient::Instance()->SetTimeOut(sqlId, deadline); }

// Binds the parameters on each run, before Exec, and returns the agent's result, which
// SQLETNetDelete reports as its row count.
int SQLETNetStatement::execute() {
    SQLNetAgentClient *client = SQLNetAgentClient::Instance();
    client->BindParams(sqlId, &parameters.Parameters());
    return client->Exec(sqlId);
}

// Leaves sqlId as it is, so the destructor still destroys the statement. Closing before Prepare
// does nothing.
void SQLETNetStatement::Close() {
    if (sqlId != 0) SQLNetAgentClient::Instance()->Close(sqlId);
}

// The incind and decind must stay paired, or later log lines keep the wrong indentation.
void SQLETNetStatement::Log() {
    SQLLogger &log = *SQLLogger::Instance();
    log << className << "(" << endl << incind << "TokenString: \"";
    statement.Log();
    log << "\"" << endl << decind << ")" << endl;
}

// Names the concrete class, so a DELETE aborts with "Unexpected message SQLETNetDelete::" and the
// operation.
void SQLETNetStatement::unexpected(const char *operation) const {
    SQLAbort("lib/sql/ExecTree/SQLETNetStatement", __LINE__, "Unexpected message %s::%s", className, operation);
}
