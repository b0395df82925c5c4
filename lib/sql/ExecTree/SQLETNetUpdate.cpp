// Encoding, SET value checks and execution of the driver-executed UPDATE.
#include "sql/ExecTree/SQLETNetUpdate.h"

#include <new>
#include <string>

#include "dbc/kfx_domain.h"
#include "qpd/dd_access.h"
#include "qpd/dd_load.h"
#include "qpd/dd_records.h"
#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLString.h"
#include "sql/Exception/SQLException.h"
#include "sql/NetWork/SQLPlanItems.h"
#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/Schema/SQLDictionarySource.h"
#include "sql/Schema/SQLSchema.h"
#include "sql/ValueStore/SQLRowBufferConversion.h"
#include "sql/ValueStore/SQLValueStore.h"

namespace {
// The driver client's domain check of the dictionary's column; a column the dictionary does
// not know has no domain to violate.
int checkInDictionary(const char *table, const SQLDDColumn *column, const unsigned char *row) {
    // The dictionary client finds a column by its full name, so column a of pxcus001 is asked for
    // as "pxcus001.a".
    const std::string full = std::string(table) + "." + column->name;
    const _dd_column *dd = ddcolumn(full.c_str());
    // Whatever nonzero answer the check gives is folded to 1, which the caller reads as satisfied.
    return dd == nullptr || kfx_dd_check_column(dd, row) != 0;
}

// Passed to the row conversion in place of the column's own type when the column is
// multi-language.
constexpr int kMLText = 17;

// The bytes of a stored row of the table: the dictionary's row size, and at least the end of
// its furthest column.
unsigned rowSize(const char *table, const SQLSchema &schema) {
    // A table the driver's dictionary does not know starts at 0, and its size then comes from the
    // columns alone.
    const _dd_table *dd = ddtable(table);
    unsigned size = dd ? dd->row_size : 0;
    for (int i = 0; i < schema.GetNumCols(); ++i) {
        const SQLDDColumn *c = schema.GetDDColumn(i);
        // A column at offset 4 with length 4 needs 8 bytes, so a smaller size is raised to 8.
        if (c && static_cast<unsigned>(c->offset + c->length) > size)
            size = static_cast<unsigned>(c->offset + c->length);
    }
    return size;
}

// One column reference at the current level is enough: such a value differs per row and cannot be
// computed before the statement runs.
bool readsTargetRow(SQLRSSCValueExpr *e) {
    pSQLRSSCColumnRefList refs;
    e->GetColumnRefs(0, CURRENT_LEVEL, &refs);
    return refs.NrElements() > 0;
}
}  // namespace

SQLETNetUpdate::ColumnCheck SQLETNetUpdate::sCheckColumn = checkInDictionary;

void SQLETNetUpdate::ValuesDeleter::operator()(pSQLRSSCValueExprList *list) const { DestroyValueExprList(list); }

// Puts the three raw pointers into owners before the base class is constructed. If the base then
// raises QP060, unwinding still frees the columns, the values and the condition.
SQLETNetUpdate::SQLETNetUpdate(const char *table, int compnr, intList *columns, pSQLRSSCValueExprList *values,
                               SQLRSSCSearchCond *taken)
    : SQLETNetUpdate(table, compnr, std::unique_ptr<intList>(columns), Values(values),
                     std::unique_ptr<SQLRSSCSearchCond>(taken)) {}

// The columns and values move into members because Prepare and Exec walk them again. The condition
// stays in the parameter and is deleted when construction ends; by then its items are in the token
// string.
SQLETNetUpdate::SQLETNetUpdate(const char *table, int compnr, std::unique_ptr<intList> columnList, Values valueList,
                               std::unique_ptr<SQLRSSCSearchCond> condition)
    : SQLETNetStatement("SQLETNetUpdate", table, compnr, condition.get(),
                        "Search condition and update are handled by different database drivers"),
      columns(std::move(columnList)),
      values(std::move(valueList)) {
    // A parameter that several SET values share enters the list once, so it is also bound once.
    for (Bool more = values->First(); more; more = values->Next()) collectParameters(values->GetCurrent());
    encodeHead(SQLNWTETUpdate);
    // The count must stand before the pairs. A list longer than the driver can count raises here,
    // before a pair is encoded.
    SQLAppendPlanCount(&statement, columns->NrElements(), "UPDATE value list");
    // Both lists advance together, column id first and then its value. The count written above is
    // that of the columns, so both must have the same length.
    for (Bool c = columns->First(), v = values->First(); c && v; c = columns->Next(), v = values->Next()) {
        statement.AppendBs4(columns->GetCurrent());
        values->GetCurrent()->createTokenString(&statement, 0, &outerRefs);
    }
    encodeCondition(condition.get());
}

SQLETNetUpdate::~SQLETNetUpdate() = default;

void SQLETNetUpdate::Prepare(SQLRSPrepareContext *context) {
    SQLETNetStatement::Prepare(context);
    // Cleared so that preparing again replaces the entries instead of adding a second set behind
    // them.
    stores.clear();
    evaluated.clear();
    for (Bool more = values->First(); more; more = values->Next()) {
        SQLRSSCValueExpr *e = values->GetCurrent();
        // A value that reads the target row has no row here: the driver evaluates it.
        const bool here = !readsTargetRow(e);
        // Null is pushed for a value left to the driver, so that index i still means the i-th
        // column in both vectors.
        stores.push_back(here ? e->Prepare(context) : nullptr);
        evaluated.push_back(here ? e : nullptr);
    }
}

// Every check runs before execute, so an exception from any of them leaves the statement unsent.
int SQLETNetUpdate::Exec() {
    std::size_t i = 0;
    for (Bool more = columns->First(); more && i < stores.size(); more = columns->Next(), ++i) {
        if (!evaluated[i]) continue;
        evaluated[i]->Evaluate();
        checkDomainConstraint(columns->GetCurrent(), stores[i]);
    }
    return execute();
}

// Writes the value into an otherwise empty row, as the table would store it, and then asks the
// domain check about that row.
void SQLETNetUpdate::checkDomainConstraint(int column, const SQLValueStore *value) const {
    const SQLSchema &schema = *Schema().Get();
    const SQLDDColumn *dd = schema.GetDDColumn(column);
    if (!dd) return;
    // The length covers all elements of an array column: length 12 with depth 3 gives a width of
    // 4. A depth of 0 counts as one element.
    const int depth = dd->depth > 0 ? dd->depth : 1;
    int width = dd->length / depth;
    // A multi-language column keeps a language byte behind each element's text.
    const bool multiLanguage = (dd->flags & 0x200) != 0;
    // With length 33 and depth 3 each element has 11 bytes, of which 10 are left for text.
    if (multiLanguage) --width;
    std::vector<unsigned char> row;
    try {
        // The whole row is allocated, not just the column, because the value goes to the column's
        // real offset. It sits inside the try so that a failed allocation reaches the handler
        // below.
        row.assign(rowSize(TableName(), schema), 0);
        copyValueStoreToRowBuffer(multiLanguage ? kMLText : dd->type, width, depth, value,
                                  static_cast<unsigned>(dd->offset), ' ', row);
    } catch (const SQLException &e) {
        // The state and number of the conversion error are kept; only the text is replaced, to
        // name the column.
        throw SQLException(e.GetSQLState(), e.GetKFXError(),
                           SQLString(("Value cannot be assigned to column " + std::string(dd->name)).c_str()));
    } catch (const std::bad_alloc &) {
        SQLAbort("lib/sql/ExecTree/SQLETNetUpdate", __LINE__, "Out of memory!");
    }
    if (!sCheckColumn(TableName(), dd, row.data()))
        throw SQLException("23000", 205,
                           SQLString(("Domain contraint on column " + std::string(dd->name) + " violated").c_str()));
}
