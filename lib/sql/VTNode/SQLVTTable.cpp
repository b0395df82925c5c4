// Table leaf: schema lookup, the company-number column, index hints and trace.
#include "sql/VTNode/SQLVTTable.h"

#include <cstring>
#include <memory>
#include <string>

#include "sql/Abort/SQLAbort.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/Schema/SQLSchemaMgr.h"
#include "sql/VTNode/SQLVTreeData.h"

// Implements a table leaf that shows the stored columns of its schema plus one more, the company
// number, at the position right after them. Lookup by id and lookup by name both rely on that
// position, and the mapping flags choose the extra column's name. The leaf also narrows its
// company set expression, checks index hints against the dictionary before keeping them, and tells
// whether the table is read in a single company.
int SQLVTTable::_idCounter = 0;

namespace {
const SQLColumnDescriptor &compnrDescriptor(Bool ansi) {
    // The descriptors are function statics, so the returned reference stays valid after the call
    // and tables can share them.
    static const SQLColumnDescriptor ansiColumn("company_nr", JSQL_INTEGER, TV_FALSE, 1);
    static const SQLColumnDescriptor nativeColumn("_compnr", JSQL_INTEGER, TV_FALSE, 1);
    return ansi ? ansiColumn : nativeColumn;
}

}  // namespace

// Members are initialized in the order the class declares them. Both names come before schema, so
// they are already owned if the schema lookup throws, and compnrSet comes before compnrSetExpr,
// which takes its address. Reordering the declarations would break this.
SQLVTTable::SQLVTTable(char *n, char *c, Bool update)
    : name(n),
      correlationName(c),
      forUpdate(update),
      schema(SQLSchemaMgr::GetSchema(n)),
      compnrSet(SQLVTCompnrSet::Full()),
      compnrSetExpr(new SQLVTCompnrSetVariable(&compnrSet)),
      id(_idCounter++) {}

SQLVTTable::~SQLVTTable() { delete indexHints; }

const SQLColumnDescriptor *SQLVTTable::GetColumnDescriptor(int columnId) const {
    // With five stored columns, ids 0 to 4 go to the schema and id 5 is the company number.
    if (columnId == schema->GetNumCols()) return &compnrDescriptor((mappingFlags & 0x10) != 0);
    return schema->GetColumnDescriptor(columnId);
}

int SQLVTTable::GetColumnId(const char *columnName) const {
    // The schema is asked first, so a stored column with the same name wins over the company
    // number.
    const int id = schema->GetColumnId(columnName);
    if (id >= 0) return id;
    const Bool ansi = (mappingFlags & 0x10) != 0;
    if (std::strcmp(columnName, ansi ? "company_nr" : "_compnr") == 0) return schema->GetNumCols();
    return -1;
}

void SQLVTTable::InitializeCompnr(SQLVTreeData *data) { defaultCompnr = data->GetOrCreateDefaultCompnrParameter(); }

void SQLVTTable::IntersectCompnrSetExpr(RefPtr<SQLVTCompnrSetExpr> expr) {
    // The former expression becomes an operand of the new one, so repeated calls add restrictions
    // and drop none.
    compnrSetExpr = RefPtr<SQLVTCompnrSetExpr>(new SQLVTCompnrSetIntersection(compnrSetExpr, expr));
}

void SQLVTTable::SetIndexHints(SQLIndexHints *hints) {
    // Ownership is taken before the checks, so either error deletes the hints. They are released
    // to the table only after the dictionary has confirmed each number.
    std::unique_ptr<SQLIndexHints> owned(hints);
    if (indexHints)
        throw SQLExSyntaxError("42I45", SQLString("Multiple index hints specified on table '") + GetExposedName() + "'",
                               0);
    for (int i = 0; i < hints->count; ++i) {
        if (!SQLDictionarySource::Instance()->HasIndex(name.get(), hints->numbers[i])) {
            throw SQLExSyntaxError("42I44",
                                   SQLString("Invalid index number ") + std::to_string(hints->numbers[i]).c_str() +
                                       " for table '" + GetExposedName() + "'",
                                   0);
        }
    }
    indexHints = owned.release();
}

void SQLVTTable::SetIndexHintsOnTables(List<SQLVTIndexHint> *) {
    SQL_ABORT("SQLVTTable::SetIndexHintsOnTables() called");
}

void SQLVTTable::Log() const {
    if (!treeTraceOn()) return;
    SQLLogger &log = *SQLLogger::Instance();
    log << "VTTable(" << endl << incind;
    log << "Id: " << id << endl;
    log << "TableName: " << name.get() << endl;
    log << "Alias: " << (correlationName ? correlationName.get() : "NULL") << endl;
    log << "ForUpdate: " << forUpdate << endl;
    log << "Company_nr set: ";
    compnrSet.Log();
    log << endl << "Company_nr set expression: ";
    compnrSetExpr->Log();
    log << endl << "Schema: ";
    schema->Log();
    logHints();
    log << decind << ")" << endl;
}

int SQLVTTable::GetSingleCompany() const {
    // The parameter is null until InitializeCompnr has run, so that call must come first.
    if (compnrSet.IsUnrestricted()) return defaultCompnr->GetInteger();
    if (compnrSet.GetParameter()) return -1;
    // Walks a copy and stops at the second member: a set of 100 alone gives 100, while 100 and
    // 200, or an empty set, gives -1.
    SQLVTCompnrSet members = compnrSet;
    members.ResetCursor();
    if (!members._next()) return -1;
    const int only = members.GetCursor();
    return members._next() ? -1 : only;
}
