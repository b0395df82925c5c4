// The per-company table: its clone into a fetch under the role restriction of the
// parameter's company.
#include "sql/RowSource/SQLRSCompnrTable.h"

#include <memory>

#include "sql/Abort/SQLAbort.h"
#include "sql/Exception/SQLExKFXError.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Parameter/SQLIntegerParameter.h"
#include "sql/Roles/SQLRolesMgr.h"
#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/RowSource/SQLRSFetch.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSSimplifyInfo.h"
#include "sql/Schema/SQLSchema.h"
#include "sql/Schema/SQLSchemaMgr.h"
#include "sql/Statement/SQLStatementExecContext.h"
#include "sql/Visitors/SQLVisitor.h"

namespace {
// Turns a stored table name, company number parameter and index hints into a real fetch, and
// stands in the tree as a leaf until then. The constructor looks up the schema, which answers
// questions about columns before any fetch exists. Cloning with a list that holds the parameter
// reads its current value and builds the fetch, under a filter when the roles give a restriction.
// Pushing work into the template, preparing it or running it ends in an abort.
[[noreturn]] void unexpected(int line, const char *operation) {
    SQLAbort("lib/sql/RowSource/SQLRSCompnrTable", line, "Unexpected message SQLRSCompnrTable::%s", operation);
}

// Reports a missing schema as error 513, so callers deal with one exception type; other exceptions
// pass through unchanged.
SQLSchemaPtr schemaOf(const char *tableName) {
    try {
        return SQLSchemaMgr::GetSchema(tableName);
    } catch (const SQLSchemaExNotExists &) {
        throw SQLExKFXError(513);
    }
}
}  // namespace

// The name, parameter and hints are kept as bare pointers, so they must outlive this node and its
// plain clones. The schema lookup may throw, in which case no object comes into being.
SQLRSCompnrTable::SQLRSCompnrTable(SQLLanguageParameter *language, const char *tableName, SQLParameter *compnr,
                                   const SQLIndexHints *indexHints)
    : language(language), tableName(tableName), schema(schemaOf(tableName)), compnr(compnr), indexHints(indexHints) {}

// The parameter is matched by address, not by value. Without a list, or with a list that lacks it,
// the result is another template bound to the same parameter, so an outer clone leaves the choice
// of company open.
SQLRowSource *SQLRSCompnrTable::DoClone(const List<SQLParameter *> *parameters) const {
    bool found = false;
    if (parameters)
        for (Bool more = const_cast<List<SQLParameter *> *>(parameters)->First(); more && !found;
             more = const_cast<List<SQLParameter *> *>(parameters)->Next())
            found = const_cast<List<SQLParameter *> *>(parameters)->GetCurrent() == compnr;
    if (!found) return new SQLRSCompnrTable(language, tableName, compnr, indexHints);
    // The fetch maps the logical company number itself, so it is given the logical one.
    const int logical = compnr->GetInteger();
    // Held by a smart pointer because the role lookup below can throw, and the fetch would leak.
    std::unique_ptr<SQLRowSource> fetch(SQLRSFetch::CreateRSFetch(tableName, logical, indexHints));
    // The lookup may change the statement's language usage mark, so its state is saved here and
    // put back on both the normal and the throwing path.
    const Bool used = language->GetUsageIndicator();
    SQLStatementExecContext context{0, 0, 0};
    SQLRSSCSearchCond *restriction = nullptr;
    try {
        restriction = SQLRolesMgr::GetCondition(language, tableName, logical, &context);
    } catch (...) {
        used ? language->SetUsageIndicator() : language->ClearUsageIndicator();
        throw;
    }
    // A restriction that reads the data language does not mark the statement.
    used ? language->SetUsageIndicator() : language->ClearUsageIndicator();
    if (!restriction) return fetch.release();
    // The filter takes over both the fetch and the restriction; without a restriction the bare
    // fetch is returned above.
    return new SQLRSFilter(fetch.release(), restriction);
}

int SQLRSCompnrTable::DoGetNumCols() { return schema->GetNumCols(); }

const SQLColumnDescriptor *SQLRSCompnrTable::DoGetColumnDescriptor(int column) {
    // Columns count from 0; an index outside the schema gives a null pointer, which callers must
    // expect.
    if (column < 0 || column >= schema->GetNumCols()) return nullptr;
    return schema->GetColumnDescriptor(column);
}

SQLRowSource *SQLRSCompnrTable::SimplifyTree(SQLRSSimplifyInfo *info) {
    SQLRSSimplifyInfo::Trace(this, "SQLRSCompnrTable", info, "in-out");
    return this;
}

void SQLRSCompnrTable::DoAcceptVisit(SQLVisitor &visitor) { visitor.Scope().PushRowSource(this); }

void SQLRSCompnrTable::DoLog() {
    SQLLogger &log = *SQLLogger::Instance();
    if (!log.LogFlagIsSet(SQLLogger::Always)) return;
    log << "SQLRSCompnrTable(" << endl << incind << "name: " << tableName << endl << "CompnrParameters: ";
    compnr->Log();
    log << endl << decind << ")" << endl;
}

// From here on, each method aborts with its own name and a fixed number. A tree pass that reaches
// one has treated the template as an ordinary row source.
Bool SQLRSCompnrTable::RejectsAllOnNullifiedCols(int, IntervalList *) { unexpected(86, "RejectsAllOnNullifiedCols"); }
void SQLRSCompnrTable::PushHints(SQLHints *) { unexpected(87, "PushHints"); }
SQLRowSource *SQLRSCompnrTable::PushFilter(SQLRSSCSearchCond *, SQLRSSCSearchCond **) { unexpected(88, "PushFilter"); }
SQLRowSource *SQLRSCompnrTable::PullFilter(SQLRSSCSearchCond **) { unexpected(89, "PullFilter"); }
SQLRowSource *SQLRSCompnrTable::PullNullify(intList **, SQLRSSCSearchCond **) { unexpected(90, "PullNullify"); }
Bool SQLRSCompnrTable::PushSort(SQLSortSpecList *, SQLTruthValue *) { unexpected(91, "PushSort"); }
SQLRowSource *SQLRSCompnrTable::PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *) {
    unexpected(93, "PushGroup");
}
SQLRowSource *SQLRSCompnrTable::PushProject(SQLRSSCValueExprRefPtrList *, Bool *) { unexpected(95, "PushProject"); }
SQLRowSource *SQLRSCompnrTable::CombineJoin(SQLDatabaseInstance **, int *, List<const SQLRSSCSearchCond *> *, Bool *) {
    unexpected(97, "CombineJoin");
}
void SQLRSCompnrTable::DoPrepare(SQLRSPrepareContext *) { unexpected(99, "DoPrepare"); }
const SQLValueStore *SQLRSCompnrTable::DoGetValueStoreAddr(int) { unexpected(100, "DoGetValueStoreAddr"); }
void SQLRSCompnrTable::DoSetMaxRows(int) { unexpected(101, "DoSetMaxRows"); }
void SQLRSCompnrTable::DoExec() { unexpected(102, "DoExec"); }
int SQLRSCompnrTable::DoFetch() { unexpected(103, "DoFetch"); }
int SQLRSCompnrTable::DoSkipRows(int) { unexpected(104, "DoSkipRows"); }
void SQLRSCompnrTable::DoBreak() { unexpected(105, "DoBreak"); }
