// Hand-built specifications and run-time nodes for the builder tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql/RowSource/Native/tests/SQLRSNatTestSupport.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCComparison.h"
#include "sql/RowSource/SC/SQLRSSCConstants.h"
#include "sql/RowSource/SC/SQLRSSCLike.h"
#include "sql/RowSource/tests/SQLRSMemFetch.h"

// Supplies builder tests with small table-form specifications, engine-side conditions to push into
// them and a fetch node that offers a specification to its parent. A test builds a specification,
// changes it through its own methods and turns it into text here for comparison. The factories
// return raw pointers from new, so the caller or the object it passes them to has to free them.
struct SQLRSNatTestColumn {
    const char *name;
    SQLType type = JSQL_INTEGER;
};

// The table form a driver library's fetch hands out: one named table, one reference and
// one descriptor (not nullable) per column.
inline SQLRSNatCursorSpec *SQLRSNatFetchSpec(const char *table, std::vector<SQLRSNatTestColumn> columns) {
    auto *spec = new SQLRSNatCursorSpec;
    auto *name = new SQLRSNatTableName(table, SQLSchemaPtr(), nullptr);
    spec->tables->Append(RefPtr<SQLRSNatTable>(name));
    for (const SQLRSNatTestColumn &c : columns) {
        // One descriptor serves both lists, so entry i of columns describes entry i of select.
        // Starting as not nullable lets a test see when a join makes a column nullable.
        SQLColumnDescriptor d(c.name, c.type, TV_FALSE, 1);
        spec->columns.Insert(d);
        // The reference points at the alias inside the table node, so that node has to live as
        // long as the select list; the specification holds both.
        spec->select.Append(RefPtr<SQLRSNatValueExprAlias>(new SQLRSNatValueExprAlias(
            RefPtr<char>(), RefPtr<SQLRSNatValueExpr>(new SQLRSNatColRef(&name->alias, SQLRSNatText(c.name), d)))));
    }
    return spec;
}

inline std::string SQLRSNatText(SQLRSNatCursorSpec &spec) {
    SQLRSNatTestPrinter printer;
    // A new context for each call restarts the alias numbers at 1, so texts taken before and after
    // a change can be compared.
    SQLRSNatPrintCtxt ctxt;
    spec.print(printer, ctxt);
    return printer.out;
}

// The column is a zero-based position in the specification's current columns; in a join condition
// it runs on across both sides, so 3 is the first right column after three left ones.
inline SQLRSSCValueExpr *SQLRSNatTestColumnRef(int column, int level = 0, SQLType type = JSQL_INTEGER, int depth = 1) {
    SQLColumnDescriptor d("", type, TV_TRUE, depth);
    return new SQLRSSCColumnRef(level, column, &d);
}

inline SQLRSSCSearchCond *SQLRSNatTestCompare(SQLRSSCValueExpr *l, SQLCompOperator op, SQLRSSCValueExpr *r) {
    auto *left = new pSQLRSSCValueExprList;
    left->Append(l);
    auto *right = new pSQLRSSCValueExprList;
    right->Append(r);
    return new SQLRSSCComparison(left, op, right);
}

// A condition without native form: a regular-expression match.
inline SQLRSSCSearchCond *SQLRSNatTestRefused(int column) {
    const unsigned char pattern[] = "x.*";
    // The length 3 leaves out the terminating zero of the array.
    return new SQLRSSCLike(SQLRSNatTestColumnRef(column, 0, JSQL_STRING), new SQLRSSCStringConst(pattern, 3), nullptr,
                           false);
}

// A fetch leaf of an in-process driver library: hands out copies of its specification.
class SQLRSNatTestFetch : public SQLRSMemFetch {
public:
    // The base class is built first and reads the columns through the raw parameter; the member
    // takes ownership only afterwards.
    explicit SQLRSNatTestFetch(SQLRSNatCursorSpec *spec, SQLDatabaseInstance instance = SQLDatabaseInstance())
        : SQLRSMemFetch(columnsOf(spec), RefuseAll, true, instance), spec(spec) {}
    SQLRSNatCursorSpec *createNatSubquery(SQLColumnRef2NatValueExprMap *) override {
        // The caller gets its own copy to change or delete, so the fetch can be asked again;
        // without a specification it reports no native form.
        return spec ? new SQLRSNatCursorSpec(*spec) : nullptr;
    }
    std::unique_ptr<SQLRSNatCursorSpec> spec;

private:
    static std::shared_ptr<SQLMemTable> columnsOf(const SQLRSNatCursorSpec *spec) {
        auto table = std::make_shared<SQLMemTable>();
        for (int i = 0; spec && i < spec->columns.NrElements(); ++i) table->columns.push_back(spec->columns[i]);
        return table;
    }
};
