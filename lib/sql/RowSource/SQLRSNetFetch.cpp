// The network fetch: its table plan, its queries and its execution through the SQL agent
// client. The push-downs are in SQLRSNetFetchPush.cpp.
#include "sql/RowSource/SQLRSNetFetch.h"

#include <utility>

#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLMapCompnr.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/NetWork/SQLNetAgentClient.h"
#include "sql/NetWork/SQLPlanItems.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/Schema/SQLSchema.h"
#include "sql/Schema/SQLSchemaMgr.h"
#include "sql/ValueStore/SQLValueStore.h"
#include "vorp/vorp.h"

namespace {
// Keeps one table read as a token plan plus a statement id at the agent client. The constructor
// writes the table and index items, and later pushes go in front of them. DoPrepare hands over the
// finished plan and binds the output stores; attaching, executing and fetching then work on the id
// it got back. An id of zero means that nothing is prepared. A clone takes over the plan and the
// columns but neither the id nor the stores, so it needs a preparation of its own.
SQLNetAgentClient *agent() { return SQLNetAgentClient::Instance(); }

void appendIndexHints(SQLTokenString *plan, const SQLIndexHints *hints) {
    if (!hints || hints->count <= 0) {
        plan->AppendToken(SQLNWTNoIndexHints);
        return;
    }
    // A list longer than MaxIndexNumbers is cut here, so that the count byte agrees with the
    // number of index bytes behind it.
    const int n = hints->count < SQLIndexHints::MaxIndexNumbers ? hints->count : SQLIndexHints::MaxIndexNumbers;
    plan->AppendToken(SQLNWTIndexHints);
    plan->AppendBs1(static_cast<signed char>(n));
    for (int i = 0; i < n; ++i) plan->AppendBs1(static_cast<signed char>(hints->numbers[i]));
    switch (hints->mode) {
        case SQL_INDEX_HINT_NONE:
            plan->AppendToken(SQLNWTNull);
            break;
        case SQL_INDEX_HINT_ASC:
            plan->AppendToken(SQLNWTAscending);
            break;
        case SQL_INDEX_HINT_DESC:
            plan->AppendToken(SQLNWTDescending);
            break;
        default:
            SQL_ABORT("Unexpected %d", static_cast<int>(hints->mode));
    }
}
}  // namespace

// The mapped company number goes into the instance, while the plan gets the number as it was
// passed. The descriptors are copies, so pushes can replace them or change their nullability
// without touching the schema.
SQLRSNetFetch::SQLRSNetFetch(const char *table, int compnr, const SQLIndexHints *hints)
    : descriptors(10), instance(std::make_unique<SQLDatabaseInstance>(table, MapCompnr(table, compnr))), plan(20) {
    SQLSchemaPtr schema = SQLSchemaMgr::GetSchema(table);
    numCols = schema->GetNumCols();
    for (int i = 0; i < numCols; ++i) descriptors.Insert(*schema->GetColumnDescriptor(i));
    schemas.push_back(schema);
    plan.AppendToken(SQLNWTRSTable);
    SQLAppendPlanTable(&plan, table, compnr);
    appendIndexHints(&plan, hints);
}

// The id stays zero and the stores stay empty. Parameters and outer references are not copied here
// either: DoClone adds them, and without them the copied plan would name parameters that nobody
// binds.
SQLRSNetFetch::SQLRSNetFetch(const SQLRSNetFetch &source)
    : SQLRSFetch(),
      numCols(source.numCols),
      descriptors(10),
      schemas(source.schemas),
      instance(source.instance->Copy()),
      plan(20) {
    for (int i = 0; i < source.descriptors.NrElements(); ++i) descriptors.Insert(source.descriptors[i]);
    plan.AppendTokenString(source.plan);
}

SQLRSNetFetch::~SQLRSNetFetch() {
    // The statement goes before the stores, because BindOutput gave the client their addresses.
    if (sqlId != 0) agent()->Destroy(sqlId);
    for (SQLValueStore *s : stores) delete s;
}

void SQLRSNetFetch::InstallCreator() {
    SQLRSFetchFactory::Install([](const char *table, int compnr, const SQLIndexHints *hints) -> SQLRSFetch * {
        return new SQLRSNetFetch(table, compnr, hints);
    });
}

void SQLRSNetFetch::createTokenString(SQLTokenString *target, int, SQLRSNetFetchParams *) {
    target->AppendTokenString(plan);
}

// Accepted conditions are already items of the plan, so there is no separate filter to hand up.
SQLRowSource *SQLRSNetFetch::PullFilter(SQLRSSCSearchCond **condition) {
    *condition = nullptr;
    return this;
}

SQLRowSource *SQLRSNetFetch::PullNullify(intList **columns, SQLRSSCSearchCond **condition) {
    *columns = nullptr;
    *condition = nullptr;
    return this;
}

Bool SQLRSNetFetch::OperatesOnThisDBInstance(SQLDatabaseInstance *other) { return instance->IsSameDatabase(other); }

void SQLRSNetFetch::GetParameters(pconstSQLParameterList *list) {
    pconstSQLParameterList &own = parameters.Parameters();
    for (Bool more = own.First(); more; more = own.Next()) list->Append(own.GetCurrent());
}

SQLRowSource *SQLRSNetFetch::DoClone(const List<SQLParameter *> *) const {
    auto *clone = new SQLRSNetFetch(*this);
    // The plan names these parameters: the clone binds them as well.
    clone->parameters.AddAll(parameters.Parameters());
    clone->outerRefs.Append(outerRefs);
    return clone;
}

// The old id is set to zero before the agent prepares again. Should that preparation raise, the
// destructor finds zero and does not destroy the same statement twice.
void SQLRSNetFetch::DoPrepare(SQLRSPrepareContext *context) {
    // A second preparation replaces the statement the driver may hold.
    if (sqlId != 0) agent()->Destroy(std::exchange(sqlId, 0u));
    // Only bit 0x10 of the prepare mode reaches the agent.
    sqlId = agent()->Prepare((context->prepareMode & 0x10) != 0 ? 16 : 0, &plan);
    // Relative levels of the outer references count from the fetch itself.
    SQLRSColumnRefScope *scope = context->Scope();
    scope->PushMap(0, new const SQLValueStore *[1]);
    // Undoes the scope levels in reverse order, also when looking up an outer reference raises.
    // The flag is set only after PushRowSource has returned, so a failure there pops the map
    // alone.
    struct Levels {
        SQLRSColumnRefScope *scope;
        bool withFetch = false;
        ~Levels() {
            if (withFetch) scope->PopRowSource();
            scope->PopMap();
        }
    } pushed{scope};
    scope->PushRowSource(this);
    pushed.withFetch = true;
    outerRefs.Prepare(context);
    // The stores are made at the first preparation and reused by later ones, which keeps the
    // addresses from DoGetValueStoreAddr valid. Pushes that change the number of columns must
    // therefore come before it.
    if (stores.empty())
        for (int i = 0; i < numCols; ++i) stores.push_back(new SQLValueStore);
    DynamicArray<SQLColumnDescriptor *> columns(10);
    for (int i = 0; i < numCols; ++i) columns.Insert(&descriptors[i]);
    agent()->BindOutput(sqlId, numCols, stores.data(), columns);
    // A size that came from a hint or from SetBufferSize before there was a statement is applied
    // here.
    if (bufferSize != 0) agent()->SetBufferSize(sqlId, bufferSize);
}

void SQLRSNetFetch::AttachToSession(unsigned session) {
    if (vorp_get_state(4)) vorp_sql_netFetchId(static_cast<int>(sqlId));
    agent()->Attach(sqlId, session, instance.get());
}

void SQLRSNetFetch::DetachFromSession() {
    // The id survives the close; the destructor or the next DoPrepare destroys the statement.
    if (sqlId != 0) agent()->Close(sqlId);
}

void SQLRSNetFetch::SetBufferSize(int rows) {
    // Negative counts become 0. DoPrepare does not send a 0, but a statement that already exists
    // is given it.
    bufferSize = rows > 0 ? static_cast<unsigned>(rows) : 0;
    if (sqlId != 0) agent()->SetBufferSize(sqlId, bufferSize);
}

void SQLRSNetFetch::SetCursorTimeOut(long deadline) {
    // Unlike the buffer size, the deadline is not kept here: without a statement the call does
    // nothing.
    if (sqlId != 0) agent()->SetTimeOut(sqlId, deadline);
}

void SQLRSNetFetch::DoSetMaxRows(int rows) {
    if (sqlId != 0) agent()->SetMaxRows(sqlId, rows);
}

void SQLRSNetFetch::DoExec() {
    // Both groups of parameters are bound again before each execution, so a rerun for another
    // outer row sees that row's values.
    agent()->BindParams(sqlId, &parameters.Parameters());
    outerRefs.Bind(sqlId);
    agent()->Exec(sqlId);
}

int SQLRSNetFetch::DoFetch() { return agent()->Fetch(sqlId); }

int SQLRSNetFetch::DoSkipRows(int count) { return agent()->SkipRows(sqlId, count); }

void SQLRSNetFetch::DoBreak() { agent()->Break(sqlId); }

void SQLRSNetFetch::DoLog() {
    SQLLogger &log = *SQLLogger::Instance();
    if (!log.LogFlagIsSet(SQLLogger::Always)) return;
    log << "SQLRSNetFetch(" << incind << "Column Descriptors: " << endl << incind;
    for (int i = 0; i < numCols; ++i) {
        log << i << ": ";
        descriptors[i].Log();
        log << endl;
    }
    log << decind << "TokenString: \"";
    plan.Log();
    log << "\"" << decind << ")" << endl;
}
