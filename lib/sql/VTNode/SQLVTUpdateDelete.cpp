// UPDATE, DELETE and SET clauses: ownership and traces.
#include "sql/VTNode/SQLVTUpdateDelete.h"

#include "sql/Abort/SQLAbort.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"

namespace {
// Owns and traces the nodes of UPDATE and DELETE. An update is a delete node with a SET clause
// list added: it hands the table and the condition to its base, keeps only the list itself, and
// shares the trace in logBody. The column, FOR UPDATE, retry filter and row source methods defined
// here for the delete node abort when they are called.
SQLLogger &out() { return *SQLLogger::Instance(); }
}  // namespace

// Takes both arguments. The clause stands on the column's line, so c must not be null.
SQLVTSetClause::SQLVTSetClause(SQLVTSCIdentifier *c, SQLVTSCValueExpr *v) : column(c), value(v) {
    SetLineNumber(c->GetLineNumber());
}

SQLVTSetClause::~SQLVTSetClause() {
    delete column;
    delete value;
}

void SQLVTSetClause::Log() const {
    out() << "SetClause(";
    // Before resolution the name is printed, afterwards the id, as in "SetClause(5," followed by
    // the value.
    if (column)
        out() << column->GetText();
    else
        out() << columnId;
    out() << ",";
    value->Log();
    out() << ")";
}

SQLVTSetClauseList::~SQLVTSetClauseList() {
    for (Bool more = clauses.First(); more; more = clauses.Next()) delete clauses.GetCurrent();
}

void SQLVTSetClauseList::Log() const {
    // Walking the list moves its current position, hence the cast; the clauses themselves are not
    // changed.
    auto &list = const_cast<List<SQLVTSetClause *> &>(clauses);
    out() << "SetClauseList(" << endl << incind;
    Bool first = true;
    for (Bool more = list.First(); more; more = list.Next()) {
        list.GetCurrent()->Log();
        if (!first) out() << ",";
        first = false;
        out() << endl;
    }
    out() << decind << ")" << endl;
}

// Takes both arguments. The table must not be null, because its line is read; a null condition is
// accepted, and the trace prints NULL for it.
SQLVTDelete::SQLVTDelete(SQLVTTable *t, SQLVTSCSearchCond *c) : table(t), condition(c) {
    SetLineNumber(t->GetLineNumber());
}

SQLVTDelete::~SQLVTDelete() {
    delete table;
    delete condition;
}

// The name brings its own opening parenthesis, which the last line closes. A null clauses leaves
// the SET part out, as for a DELETE.
void SQLVTDelete::logBody(const char *name, const SQLVTSetClauseList *clauses) const {
    out() << name << endl << incind;
    if (clauses) {
        out() << "SetClauseList:" << endl << incind;
        clauses->Log();
        out() << decind;
    }
    out() << "Table: " << endl << incind;
    table->Log();
    out() << decind << "SearchCond: " << endl << incind;
    if (condition)
        condition->Log();
    else
        out() << "NULL";
    // Steps out twice, once for the condition and once for the body, so the closing parenthesis
    // lines up with the name.
    out() << endl << decind << decind << ")" << endl;
}

void SQLVTDelete::Log() const { logBody("VTDelete(", nullptr); }

SQLVTUpdate::SQLVTUpdate(SQLVTTable *t, SQLVTSCSearchCond *c, SQLVTSetClauseList *l) : SQLVTDelete(t, c), clauses(l) {}

// Only the list is deleted here; the base destructor then frees the table and the condition.
SQLVTUpdate::~SQLVTUpdate() { delete clauses; }

void SQLVTUpdate::Log() const { logBody("VTUpdate(", clauses); }

// SQL_ABORT must not come back, since there is no value to return after it; the same holds for the
// methods below.
int SQLVTDelete::GetNumCols() const { SQL_ABORT("%s::GetNumCols() called", className()); }

const SQLColumnDescriptor *SQLVTDelete::GetColumnDescriptor(int) const {
    SQL_ABORT("%s::GetColumnDescriptor() called", className());
}

Bool SQLVTDelete::IsForUpdate() const { SQL_ABORT("%s::IsForUpdate() called", className()); }

SQLVTRetryFilter *SQLVTDelete::BuildRetryFilter(SQLVTreeData *, SQLRetryClauseType, SQLRetrySpecList *) {
    SQL_ABORT("%s::BuildRetryFilter() called", className());
}

SQLRowSource *SQLVTDelete::DoCreateRS(SQLStatementExecContext *) {
    SQL_ABORT("Unexpected method %s::DoCreateRS", className());
}
