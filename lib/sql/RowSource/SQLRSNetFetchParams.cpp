// Outer references of a network fetch.
#include "sql/RowSource/SQLRSNetFetchParams.h"

#include "sql/NetWork/SQLNetAgentClient.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/RowSource/SQLRowSource.h"

// Collects the outer columns that a plan names and feeds their values to the statement.
// AddOuterCref fills the list while the plan is written, Prepare finds the store and type of each
// entry, and Bind reads those stores, so Prepare must come first.
SQLOuterCRef2Param::SQLOuterCRef2Param(int level, int column, std::shared_ptr<SQLParameter> parameter)
    : level(level), column(column), parameter(std::move(parameter)) {}

SQLParameter *SQLRSNetFetchParams::AddOuterCref(int level, int column) {
    // A plan that names level -1, column 3 twice gets the same parameter both times.
    for (const auto &e : entries)
        if (e->level == level && e->column == column) return e->parameter.get();
    entries.push_back(std::make_unique<SQLOuterCRef2Param>(level, column, std::make_shared<SQLParameter>()));
    return entries.back()->parameter.get();
}

void SQLRSNetFetchParams::Prepare(SQLRSPrepareContext *context) {
    SQLRSColumnRefScope *scope = context->Scope();
    for (const auto &e : entries) {
        e->store = scope->GetValueStoreAddr(e->level, e->column);
        const SQLColumnDescriptor *d = scope->GetRowSource(e->level)->GetColumnDescriptor(e->column);
        e->parameter->SetType(d->type, d->length, d->depth);
    }
}

void SQLRSNetFetchParams::Bind(unsigned sqlId) {
    SQLNetAgentClient *client = SQLNetAgentClient::Instance();
    for (const auto &e : entries) {
        e->parameter->BindVS(e->store);
        client->BindParam(sqlId, e->parameter.get());
    }
}

Bool SQLRSNetFetchParams::IsVariable(int level) const {
    // With an entry at level -1, level 1 gives 0 and counts as variable, while level 2 gives 1 and
    // does not. IsConstant is the exact opposite.
    for (const auto &e : entries)
        if (level + e->level < 1) return true;
    return false;
}

Bool SQLRSNetFetchParams::IsConstant(int level) const {
    for (const auto &e : entries)
        if (level + e->level <= 0) return false;
    return true;
}

void SQLRSNetFetchParams::Append(const SQLRSNetFetchParams &other) {
    // Duplicates are not merged, since each plan names its own parameter. The stores are not taken
    // over: Prepare must find them again.
    for (const auto &e : other.entries)
        entries.push_back(std::make_unique<SQLOuterCRef2Param>(e->level, e->column, e->parameter));
}

void SQLRSNetFetchParams::Truncate(int n) {
    if (n < Count()) entries.resize(static_cast<std::size_t>(n));
}
