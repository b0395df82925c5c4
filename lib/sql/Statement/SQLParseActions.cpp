// The grammar's actions and builders: each reads its parts, builds the new object and puts
// it in the parts' place on the object stack, raising SQLExSyntaxError for a rule violation.
#include "sql/Statement/SQLParseActions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "sql/Common/SQLTextHelpers.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/PTNode/SQLPTJoin.h"
#include "sql/PTNode/SQLPTTable.h"
#include "sql/Schema/SQLDictionarySource.h"
#include "sql/Schema/SQLSchema.h"
#include "sql/Statement/SQLLexer.h"
#include "sql/VTNode/SQLVTHints.h"
#include "sql/VTNode/SQLVTMultiJoin.h"
#include "sql/VTNode/SQLVTProject.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTSelectList.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTUpdateDelete.h"
#include "sql/VTSC/SQLVTSCArithmetic.h"
#include "sql/VTSC/SQLVTSCCase.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCEnumDescription.h"
#include "sql/VTSC/SQLVTSCFunction.h"
#include "sql/VTSC/SQLVTSCLogical.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"
#include "sql/VTSC/SQLVTSCPredicates.h"
#include "sql/VTSC/SQLVTSCRefers.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"
#include "sql/VTSC/SQLVTSCScalarSubquery.h"
#include "sql/VTSC/SQLVTSCSetFuncSpec.h"
#include "sql/VTSC/SQLVTSCStringFunctions.h"
#include "sql/VTSC/pSQLVTSCIdentifierDelArray.h"
#include "tz/dates.h"
#include "tz/kelo_time.h"

namespace {
SQLParseState &S = sqlParseState;

template <class T>
T *adopt(int n, T *object) {
    return static_cast<T *>(SQLParseAdopt(n, object));
}
template <class T>
T *push(T *object) {
    return SQLParsePush(object);
}
int line() { return sql_yyGetLineNumber(); }
[[noreturn]] void fail(const char *state, const SQLString &message, int at) { throw SQLExSyntaxError(state, message, at); }
SQLString num(long long v) { return SQLString(std::to_string(v).c_str()); }
char *copyText(const char *text) {
    const size_t n = std::strlen(text);
    char *copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}
// Entry index of an object among the top n entries (the object must be there).
int slotOf(int n, const SQLVTObject *object) {
    for (int i = S.stack->NrElements() - 1; i >= S.stack->NrElements() - n; --i)
        if (S.stack->Get(i) == object) return i;
    return -1;
}

// The quoted text without its quotes; a doubled quote becomes one, a UXS character is copied whole.
std::string unquotedText(const char *text) {
    std::string out;
    const size_t n = std::strlen(text);
    if (n <= 2) return out;
    const char quote = text[0];
    for (size_t i = 1; i < n - 1; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0x9B) {
            for (size_t k = 0; k < 4 && i < n - 1; ++k, ++i) out += text[i];
            --i;
        } else if (text[i] == quote) {
            if (i + 1 < n - 1) out += text[++i];
        } else {
            out += text[i];
        }
    }
    return out;
}

SQLVTSCSearchCond *negate(int negated, SQLVTSCSearchCond *condition, int at) {
    if (!negated) return condition;
    std::unique_ptr<SQLVTSCSearchCond> owned(condition);
    auto *n = new SQLVTSCNot(condition);
    owned.release();
    n->SetLineNumber(at);
    return n;
}

// The one value of an implicit row (unlinked); raises the given error for a braced list.
SQLVTSCValueExpr *singleValue(SQLVTSCRowValueConstr *row, const char *state, const char *message) {
    if (row->GetType() != SQL_RVC_IMPLICIT) fail(state, message, row->GetLineNumber());
    row->First();
    SQLVTSCValueExpr *value = row->GetCurrent();
    row->DeleteCurrent();
    return value;
}

std::string intervalText;
}  // namespace

// Statements.

void SQLActStatement(SQLStmtType type) { S.treeData->SetStatementType(type); }

SQLVTNode *SQLActSelect(SQLVTNode *query, SQLVTSortSpecList *sort, int prepared, SQLVTHints *hints) {
    const int base = SQLParseBase(3);
    SQLVTNode *top = query;
    if (sort) {
        top = new SQLVTSort(top, sort);
        S.stack->Set(base, top);
        S.stack->Set(base + 1, nullptr);
    }
    if (prepared) {
        top = new SQLVTPrepare(top);
        S.stack->Set(base, top);
    }
    if (S.prepareMode & 0x4) {
        top = new SQLVTClearUnref(top);
        S.stack->Set(base, top);
    }
    if (hints) {
        if (hints->HasIndexHints()) top->SetIndexHintsOnTables(hints->GetIndexHints());
        top->SetHints(hints->ExtractHints());
        S.stack->Set(base + 2, nullptr);
        delete hints;
    }
    return adopt(3, top);
}

namespace {
// Prunes REFERS TO out of condition (entry at slot); raises state/message for any found.
SQLVTSCSearchCond *refuseRefers(SQLVTSCSearchCond *condition, int slot, const char *state, const char *message) {
    if (!condition) return nullptr;
    pSQLVTSCRefersArray refers(10);
    struct Cleanup {
        pSQLVTSCRefersArray &r;
        ~Cleanup() {
            for (int i = 0; i < r.NrElements(); ++i) delete r[i];
        }
    } cleanup{refers};
    condition = condition->PruneRefers(&refers);
    S.stack->Set(slot, condition);
    if (refers.NrElements() > 0) fail(state, message, refers[0]->GetLineNumber());
    return condition;
}

SQLVTTable *takeTable(SQLPTTable *table, int slot) {
    auto *vt = static_cast<SQLVTTable *>(table->ExtractVTTable());
    S.stack->Set(slot, vt);
    delete table;
    return vt;
}
}  // namespace

SQLVTNode *SQLActDelete(SQLPTTable *table, SQLVTSCSearchCond *condition) {
    const int base = SQLParseBase(2);
    SQLVTTable *vt = takeTable(table, base);
    condition = refuseRefers(condition, base + 1, "42I61", "REFERS TO predicate in WHERE clause of DELETE statement");
    return adopt(2, static_cast<SQLVTNode *>(new SQLVTDelete(vt, condition)));
}

SQLVTNode *SQLActUpdate(SQLPTTable *table, SQLVTSetClauseList *clauses, SQLVTSCSearchCond *condition) {
    const int base = SQLParseBase(3);
    SQLVTTable *vt = takeTable(table, base);
    condition = refuseRefers(condition, base + 2, "42I62", "REFERS TO predicate in WHERE clause of UPDATE statement");
    return adopt(3, static_cast<SQLVTNode *>(new SQLVTUpdate(vt, condition, clauses)));
}

// ORDER BY and row mode.

SQLVTSortSpecList *SQLActFirstSortSpec(SQLVTSortSpec *spec) {
    std::unique_ptr<SQLVTSortSpecList> list(new SQLVTSortSpecList);
    list->Append(spec);
    list->SetLineNumber(spec->GetLineNumber());
    return adopt(1, list.release());
}

void SQLActAppendSortSpec(SQLVTSortSpecList *list, SQLVTSortSpec *spec) {
    list->Append(spec);
    S.stack->Pop();
}

SQLVTSortSpec *SQLActSortSpecColumn(SQLVTSCIdentifier *column, int descending) {
    auto *spec = new SQLVTSortSpec(column, 0, descending != 0);
    spec->SetLineNumber(column->GetLineNumber());
    return adopt(1, spec);
}

SQLVTSortSpec *SQLActSortSpecNumber(SQLVTSCIntegerConst *number, int descending) {
    auto *spec = new SQLVTSortSpec(nullptr, number->GetValue(), descending != 0);
    spec->SetLineNumber(number->GetLineNumber());
    adopt(1, spec);
    delete number;
    return spec;
}

void SQLActMaxRowsConstant(SQLVTSCIntegerConst *rows) {
    if (rows->GetValue() < 1) fail("QP050", SQLString("Invalid maximum rows value: ") + num(rows->GetValue()), rows->GetLineNumber());
    S.treeData->SetMaxRows(rows->GetValue());
    S.stack->Pop();
    delete rows;
}

void SQLActMaxRowsParameter(SQLVTSCIdentifier *name) {
    S.stack->Pop();
    char *text = name->DeleteToString();
    SQLParameter *parameter = S.treeData->GetImplementationParameter(text);
    parameter->SetType(JSQL_INTEGER, 0, 1);
    S.treeData->SetMaxRows(parameter);
}

// UPDATE's SET clauses.

SQLVTSetClauseList *SQLActFirstSetClause(SQLVTSetClause *clause) {
    std::unique_ptr<SQLVTSetClauseList> list(new SQLVTSetClauseList);
    list->Append(clause);
    list->SetLineNumber(clause->GetLineNumber());
    return adopt(1, list.release());
}

void SQLActAppendSetClause(SQLVTSetClauseList *list, SQLVTSetClause *clause) {
    list->Append(clause);
    S.stack->Pop();
}

SQLVTSetClause *SQLActSetClause(SQLVTSCIdentifier *column, SQLVTSCValueExpr *value) {
    return adopt(2, new SQLVTSetClause(column, value));
}

// Queries.

SQLVTNode *SQLActUnion(SQLVTNode *left, int all, SQLVTNode *right) {
    if (left->IsForUpdate() || right->IsForUpdate())
        fail("42I72", "A query in a UNION cannot be a FOR UPDATE query", line());
    return adopt(2, static_cast<SQLVTNode *>(new SQLVTUnion(left, right, all != 0)));
}

void SQLActQueryStart() {
    S.lineNumber = line();
    S.info[S.nestingLevel].containsSetFunction = false;
    S.info[S.nestingLevel].containsAvgMaxMinSum = false;
}

void SQLActSelectListEnd() {
    auto *list = static_cast<SQLVTSelectList *>(S.stack->Top());
    list->containsSetFunction = S.info[S.nestingLevel].containsSetFunction;
    list->containsAvgMaxMinSum = S.info[S.nestingLevel].containsAvgMaxMinSum;
}

SQLVTSelectList *SQLActFirstSelectItem(SQLVTSelectItem *item) {
    std::unique_ptr<SQLVTSelectList> list(new SQLVTSelectList);
    list->Insert(item);
    list->SetLineNumber(item->GetLineNumber());
    return adopt(1, list.release());
}

void SQLActAppendSelectItem(SQLVTSelectList *list, SQLVTSelectItem *item) {
    list->Insert(item);
    S.stack->Pop();
}

SQLVTSelectItem *SQLActSelectStar() {
    auto *item = push(new SQLVTSelectItem(SQL_SI_STAR, nullptr, nullptr, nullptr, nullptr));
    item->SetLineNumber(line());
    return item;
}

SQLVTSelectItem *SQLActSelectTableStar(SQLVTSCIdentifier::String *table) {
    std::unique_ptr<SQLVTSCIdentifier::String> star(new SQLVTSCIdentifier::String("*"));
    star->SetLineNumber(table->GetLineNumber());
    S.stack->Pop();  // the identifier takes over the table token, also when it fails
    auto *identifier = push(new SQLVTSCIdentifier(table, star.release()));
    auto *item = new SQLVTSelectItem(SQL_SI_TABLE_STAR, identifier, nullptr, nullptr, nullptr);
    item->SetLineNumber(line());
    return adopt(1, item);
}

SQLVTSelectItem *SQLActSelectExpr(SQLVTSCValueExpr *expr, SQLVTSCIdentifier *alias, SQLVTSCIdentifier *target) {
    SQLVTSelectItem *item;
    if (expr->IsIdentifier() && !((S.prepareMode & 0x40) && expr->AsIdentifier()->IsQuotedArrayIndex()))
        item = new SQLVTSelectItem(SQL_SI_COLUMN, expr->AsIdentifier(), nullptr, target, alias);
    else
        item = new SQLVTSelectItem(SQL_SI_EXPRESSION, nullptr, expr, target, alias);
    item->SetLineNumber(expr->GetLineNumber());
    return adopt(3, item);
}

// FROM.

SQLVTMultiJoin *SQLActFromClause(SQLVTMultiJoin *list) {
    if (SQLPTTable *duplicate = list->GetFirstDuplicateTable())
        fail("42I01", SQLString("Duplicate table name or alias name '") + duplicate->GetCorrelationName() + "'",
             duplicate->GetLineNumber());
    return list;
}

SQLVTMultiJoin *SQLActNoFromClause() {
    if (!(S.prepareMode & 0x2)) {
        SQLString message("FROM clause not found where expected.");
        const char *token = sql_yyCurrentText();
        if (token[0]) message = message + " Found '" + token + "' instead.";
        fail("42I60", message, line());
    }
    return push<SQLVTMultiJoin>(nullptr);
}

SQLVTMultiJoin *SQLActFirstTableReference(SQLPTTableReference *ref) {
    auto *list = new SQLVTMultiJoin;
    adopt(1, list);  // the multi-join is registered; it takes ref below
    list->AddTableReference(ref, (S.prepareMode & 0x1) != 0);
    list->SetLineNumber(ref->GetLineNumber());
    return list;
}

void SQLActAddTableReference(SQLVTMultiJoin *list, SQLPTTableReference *ref) {
    S.stack->Pop();
    if (list->AddTableReference(ref, (S.prepareMode & 0x1) != 0) < 0) S.treeData->RemoveLastTable();
}

SQLPTTableReference *SQLActTableForUpdate(SQLPTTable *table, int forUpdate) {
    if (forUpdate && S.nestingLevel > 1)
        fail("42I56", SQLString("Subquery table '") + table->GetCorrelationName() + "' selected for update", line());
    table->SetForUpdate(forUpdate != 0);
    return table;
}

SQLPTTableReference *SQLActDerivedTable(SQLVTNode *query, SQLVTSCIdentifier *alias) {
    if (query->IsForUpdate()) fail("42I56", "Subquery table selected for update", query->GetLineNumber());
    const int at = alias->GetLineNumber();
    S.stack->Set(slotOf(2, alias), nullptr);
    char *text = alias->DeleteToString();
    std::unique_ptr<char[]> ownedText(text);
    auto *table = new SQLPTTable(query, text);
    ownedText.release();
    table->SQLVTObject::SetLineNumber(at);
    table->SetDepth(query->GetDepth() + 1);
    return adopt(2, static_cast<SQLPTTableReference *>(table));
}

SQLPTTableReference *SQLActJoin(int type, SQLPTTableReference *left, SQLPTTableReference *right,
                                SQLVTSCSearchCond *on) {
    return adopt(3, static_cast<SQLPTTableReference *>(
                        new SQLPTJoin(static_cast<SQLJoinType>(type), left, right, on)));
}

SQLPTTable *SQLActTablePrimary(SQLVTSCIdentifier *name, SQLVTSCIdentifier *correlation) {
    const int at = name->GetLineNumber();
    const int base = SQLParseBase(2);
    std::string tableName = name->GetText();
    S.stack->Set(base, nullptr);
    std::unique_ptr<char[]> nameText(name->DeleteToString());
    std::unique_ptr<char[]> correlationText;
    if (correlation) {
        S.stack->Set(base + 1, nullptr);
        correlationText.reset(correlation->DeleteToString());
    }
    SQLVTTable *table;
    try {
        table = new SQLVTTable(nameText.release(), correlationText.release(), false);
    } catch (const SQLSchemaExNotExists &) {
        fail("42I04", SQLString("Unknown table '") + tableName.c_str() + "'", at);
    }
    std::unique_ptr<SQLVTTable> ownedTable(table);
    table->InitializeCompnr(S.treeData);
    table->SetLineNumber(at);
    auto *pt = new SQLPTTable(table, false);
    ownedTable.release();
    adopt(2, pt);
    S.treeData->AddTable(table);
    return pt;
}

pSQLVTSCIdentifierDelArray *SQLActFirstIdentifier(SQLVTSCIdentifier *identifier) {
    std::unique_ptr<pSQLVTSCIdentifierDelArray> array(new pSQLVTSCIdentifierDelArray);
    array->Insert(identifier);
    array->SetLineNumber(identifier->GetLineNumber());
    return adopt(1, array.release());
}

void SQLActAppendIdentifier(pSQLVTSCIdentifierDelArray *array, SQLVTSCIdentifier *identifier) {
    array->Insert(identifier);
    S.stack->Pop();
}

// Hints.

SQLVTHints *SQLActHintStart() {
    S.hints = push(new SQLVTHints);
    S.hints->SetLineNumber(line());
    return S.hints;
}

namespace {
SQLHints *hintsRecord() { return S.hints->GetHintsRecord(); }
void once(int flag, const char *state, const char *message) {
    if (hintsRecord()->Has(flag)) fail(state, message, line());
}
}  // namespace

void SQLActRowModeHint(int mode) {
    once(SQLHints::RowMode, "42I34", "Multiple row mode hints specified");
    hintsRecord()->SetRowMode(static_cast<SQLHintsRowMode>(mode));
}

void SQLActArrayFetchingHint(Bool enabled) {
    once(SQLHints::ArrayFetching, "42I35", "Multiple array fetching hints specified");
    hintsRecord()->SetArrayFetchingEnabled(enabled);
}

void SQLActArraySizeHint(SQLVTSCIntegerConst *size) {
    once(SQLHints::ArrayFetchingSize, "42I36", "Multiple array size hints specified");
    if (size->GetValue() == 0)
        fail("42I37", "Invalid array size 0. Size must be greater than or equal to 1", size->GetLineNumber());
    hintsRecord()->SetArrayFetchingSize(static_cast<unsigned>(size->GetValue()));
    S.stack->Pop();
    delete size;
}

void SQLActBufferSizeHint(SQLVTSCIntegerConst *size) {
    once(SQLHints::BufferSize, "42I38", "Multiple buffer size hints specified");
    if (size->GetValue() == 0)
        fail("42I39", "Invalid buffer size 0. Size must be greater than or equal to 1", size->GetLineNumber());
    hintsRecord()->SetBufferSize(static_cast<unsigned>(size->GetValue()));
    S.stack->Pop();
    delete size;
}

void SQLActStringHint(SQLVTSCValueExpr *text) {
    once(SQLHints::String, "42I40", "Multiple string hints specified");
    hintsRecord()->SetString(static_cast<SQLVTSCStringConst *>(text)->GetText());
    S.stack->Pop();
    delete text;
}

void SQLActOrderedHint() {
    once(SQLHints::Ordered, "42I41", "Multiple ordered hints specified");
    hintsRecord()->SetOrdered();
}

void SQLActNoHintsHint() {
    once(SQLHints::NoHints, "42I42", "Multiple 'no hints' hints specified");
    hintsRecord()->SetNoHints();
}

void SQLActIndexHintStart() { S.nrIndexNrs = 0; }

void SQLActIndexNumber(SQLVTSCIntegerConst *number) {
    if (S.nrIndexNrs == SQLIndexHints::MaxIndexNumbers)
        fail("42I43", "Maximum number of index hints per table (4) exceeded", number->GetLineNumber());
    S.indexNrs[S.nrIndexNrs++] = static_cast<unsigned char>(number->GetValue());
    S.stack->Pop();
    delete number;
}

void SQLActIndexHint(SQLVTSCIdentifier *table, int order) {
    S.stack->Pop();
    S.hints->AddIndexHints(table, S.nrIndexNrs, S.indexNrs, static_cast<SQLIndexHintMode>(order));
}

// Conditions.

SQLVTSCSearchCond *SQLActAnd(SQLVTSCSearchCond *left, SQLVTSCSearchCond *right) {
    return adopt(2, static_cast<SQLVTSCSearchCond *>(new SQLVTSCAnd(left, right)));
}

SQLVTSCSearchCond *SQLActOr(SQLVTSCSearchCond *left, SQLVTSCSearchCond *right) {
    return adopt(2, static_cast<SQLVTSCSearchCond *>(new SQLVTSCOr(left, right)));
}

SQLVTSCSearchCond *SQLActNot(SQLVTSCSearchCond *operand) {
    return adopt(1, static_cast<SQLVTSCSearchCond *>(new SQLVTSCNot(operand)));
}

SQLVTSCSearchCond *SQLActComparison(SQLVTSCRowValueConstr *left, int op, SQLVTSCRowValueConstr *right) {
    return adopt(2, static_cast<SQLVTSCSearchCond *>(
                        new SQLVTSCComparison(left, static_cast<SQLVTSCCompOperator>(op), right)));
}

SQLVTSCSearchCond *SQLActBetween(SQLVTSCRowValueConstr *value, int negated, SQLVTSCRowValueConstr *lower,
                                 SQLVTSCRowValueConstr *upper, Bool inRange) {
    const int at = value->GetLineNumber();
    SQLVTSCSearchCond *c = inRange ? static_cast<SQLVTSCSearchCond *>(new SQLVTSCInRange(value, lower, upper))
                                   : new SQLVTSCBetween(value, lower, upper);
    adopt(3, c);
    SQLVTSCSearchCond *result = negate(negated, c, at);
    S.stack->Set(SQLParseBase(1), result);
    return result;
}

namespace {
// SQLParseBuildLike: the parts are the n top entries, the row value at slot base.
SQLVTSCSearchCond *buildLike(int n, SQLVTSCRowValueConstr *row, SQLVTSCValueExpr *pattern, SQLVTSCValueExpr *escape,
                             int negated, Bool ansi) {
    const int base = SQLParseBase(n);
    SQLVTSCValueExpr *value = singleValue(row, "42I08", "Combined expression in LIKE predicate");
    S.stack->Set(base, value);
    delete row;
    const int at = value->GetLineNumber();
    SQLVTSCSearchCond *like = adopt(n, static_cast<SQLVTSCSearchCond *>(new SQLVTSCLike(value, pattern, escape, ansi)));
    SQLVTSCSearchCond *result = negate(negated, like, at);
    S.stack->Set(SQLParseBase(1), result);
    return result;
}
}  // namespace

SQLVTSCSearchCond *SQLActAlike(SQLVTSCRowValueConstr *value, int negated, SQLVTSCValueExpr *pattern,
                               SQLVTSCValueExpr *escape) {
    if (inAnsiMode()) fail("42I82", "ALIKE predicate is not allowed in parse mode 'ansi'.", line());
    return buildLike(3, value, pattern, escape, negated, true);
}

SQLVTSCSearchCond *SQLActRegexpLike(SQLVTSCRowValueConstr *value, int negated, SQLVTSCValueExpr *pattern) {
    return buildLike(2, value, pattern, nullptr, negated, false);
}

SQLVTSCSearchCond *SQLActLike(SQLVTSCRowValueConstr *value, int negated, SQLVTSCValueExpr *pattern,
                              SQLVTSCValueExpr *escape) {
    if (escape && !inAnsiMode()) fail("42I82", "ANSI syntax for LIKE predicate requires parse mode 'ansi'.", line());
    return buildLike(3, value, pattern, escape, negated, inAnsiMode());
}

SQLVTSCSearchCond *SQLActExists(SQLVTNode *query) {
    return adopt(1, static_cast<SQLVTSCSearchCond *>(new SQLVTSCExists(query)));
}

SQLVTSCSearchCond *SQLActInSubquery(SQLVTSCRowValueConstr *row, int negated, SQLVTNode *query) {
    const int base = SQLParseBase(2);
    SQLVTSCValueExpr *value = singleValue(row, "42I26", "Combined expression in IN predicate");
    S.stack->Set(base, value);
    delete row;
    const int at = value->GetLineNumber();
    SQLVTSCSearchCond *in = adopt(2, static_cast<SQLVTSCSearchCond *>(new SQLVTSCInSubquery(value, query)));
    SQLVTSCSearchCond *result = negate(negated, in, at);
    S.stack->Set(SQLParseBase(1), result);
    return result;
}

SQLVTSCSearchCond *SQLActInSet(SQLVTSCRowValueConstr *row, int negated, SQLVTSCRowValueConstr *set) {
    const int base = SQLParseBase(2);
    SQLVTSCValueExpr *value = singleValue(row, "42I26", "Combined expression in IN predicate");
    S.stack->Set(base, value);
    delete row;
    const int at = value->GetLineNumber();
    SQLVTSCSearchCond *in = adopt(2, static_cast<SQLVTSCSearchCond *>(new SQLVTSCInSet(value, set)));
    SQLVTSCSearchCond *result = negate(negated, in, at);
    S.stack->Set(SQLParseBase(1), result);
    return result;
}

SQLVTSCSearchCond *SQLActIsNull(SQLVTSCRowValueConstr *row, int negated) {
    const int base = SQLParseBase(1);
    SQLVTSCValueExpr *value = singleValue(row, "42I81", "Row value constructor in IS NULL predicate");
    S.stack->Set(base, value);
    delete row;
    const int at = value->GetLineNumber();
    SQLVTSCSearchCond *isNull = adopt(1, static_cast<SQLVTSCSearchCond *>(new SQLVTSCIsNull(value)));
    SQLVTSCSearchCond *result = negate(negated, isNull, at);
    S.stack->Set(SQLParseBase(1), result);
    return result;
}

SQLVTSCSearchCond *SQLActRefers(SQLVTSCRowValueConstr *from, SQLVTSCIdentifier *foreignKey, SQLVTSCIdentifier *to,
                                pSQLVTSCIdentifierDelArray *path, int mode) {
    if (inAnsiMode()) fail("42I82", "REFERS TO predicate is not allowed in parse mode 'ansi'.", line());
    return adopt(4, static_cast<SQLVTSCSearchCond *>(
                        new SQLVTSCRefers(from, foreignKey, to, path, static_cast<SQLUnrefMode>(mode))));
}

SQLVTSCIdentifier *SQLActPathElement(SQLVTSCIdentifier *element) {
    if (!element->GetQualifier())
        fail("42I14", SQLString("Invalid reference path element '") + element->GetText() + "'", element->GetLineNumber());
    return element;
}

SQLVTSCValueExpr *SQLActEscapeLiteral(SQLVTSCValueExpr *literal) {
    auto *text = static_cast<SQLVTSCStringConst *>(literal);
    if (text->GetLength() != 1)
        fail("22019", SQLString("Invalid escape character '") + text->GetText() + "'", literal->GetLineNumber());
    return literal;
}

SQLVTSCRowValueConstr *SQLActFirstRowValue(SQLVTSCValueExpr *value, Bool currentLine) {
    std::unique_ptr<SQLVTSCRowValueConstr> row(new SQLVTSCGenericRowValueConstr);
    row->Append(value);
    row->SetLineNumber(currentLine ? line() : value->GetLineNumber());
    return adopt(1, row.release());
}

void SQLActAppendRowValue(SQLVTSCRowValueConstr *row, SQLVTSCValueExpr *value) {
    row->Append(value);
    S.stack->Pop();
}

void SQLActSubqueryStart() {
    if (S.nestingLevel == SQLParseState::kMaxNesting)
        fail("42I58", "Statement exceeds maximum number of subqueries: 9", line());
    ++S.nestingLevel;
    S.lineNumber = line();
}

SQLVTNode *SQLActSubquery(SQLVTNode *query, SQLVTHints *hints) {
    if (query->IsForUpdate()) fail("42I56", "Subquery table selected for update", query->GetLineNumber());
    if (hints) {
        if (hints->HasIndexHints()) query->SetIndexHintsOnTables(hints->GetIndexHints());
        query->SetHints(hints->ExtractHints());
        S.stack->Pop();
        delete hints;
    } else {
        S.stack->Pop();
    }
    query->SetLineNumber(S.lineNumber);
    --S.nestingLevel;
    return query;
}

SQLVTSCRowValueConstr *SQLActImplicitRow(SQLVTSCValueExpr *value) {
    return adopt(1, static_cast<SQLVTSCRowValueConstr *>(new SQLVTSCImplicitRowValueConstr(value)));
}

// Values.

SQLVTSCValueExpr *SQLActArithmetic(int op, SQLVTSCValueExpr *l, SQLVTSCValueExpr *r) {
    SQLVTSCValueExpr *e;
    switch (op) {
        case '+': e = new SQLVTSCAdd(l, r); break;
        case '-': e = new SQLVTSCSubtract(l, r); break;
        case '*': e = new SQLVTSCMultiply(l, r); break;
        case '/': e = new SQLVTSCDivide(l, r); break;
        case '\\': e = new SQLVTSCModulo(l, r); break;
        default: e = new SQLVTSCConcatenate(l, r); break;
    }
    return adopt(2, e);
}

SQLVTSCValueExpr *SQLActScalarSubquery(SQLVTNode *query) {
    return adopt(1, static_cast<SQLVTSCValueExpr *>(new SQLVTSCScalarSubquery(query)));
}

void SQLActSetFunctionUsed() { S.info[S.nestingLevel].containsSetFunction = true; }

SQLVTSCValueExpr *SQLActCast(SQLVTSCValueExpr *operand, int type, int length, int fixed) {
    if (type == JSQL_STRING && length == 0 && !operand->IsParameterRef())
        fail("42I00", "STRING type not allowed in CAST", operand->GetLineNumber());
    return adopt(1, static_cast<SQLVTSCValueExpr *>(
                        new SQLVTSCCast(operand, static_cast<SQLType>(type), length, fixed != 0)));
}

int SQLActCastLength(SQLVTSCIntegerConst *length) {
    const int value = length->GetValue();
    if (value == 0) fail("42I00", "Illegal target string length 0 in CAST specification", line());
    S.stack->Pop();
    delete length;
    return value;
}

SQLVTSCValueExpr *SQLActExtract(int field, SQLVTSCValueExpr *value) {
    return adopt(1, static_cast<SQLVTSCValueExpr *>(new SQLVTSCExtract(static_cast<SQLDateTimeField>(field), value)));
}

SQLVTSCValueExpr *SQLActMLFunction(int kind, SQLVTSCIdentifier *column, SQLVTSCValueExpr *language) {
    SQLVTSCValueExpr *f;
    if (kind == 0)
        f = new SQLVTSCMLOneLang(language, column);
    else if (kind == 1)
        f = new SQLVTSCMLLangOf(language, column);
    else
        f = new SQLVTSCMLCheckInLang(language, column);
    return adopt(2, f);
}

SQLVTSCValueExpr *SQLActDefaultLanguage() {
    SQLLanguageParameter *language = S.treeData->GetDefaultDataLanguageParameter();
    language->SetUsageIndicator();
    auto *ref = push(new SQLVTSCParameterRef(language));
    ref->SetLineNumber(line());
    return ref;
}

SQLVTSCValueExpr *SQLActSubstr(SQLVTSCValueExpr *string, SQLVTSCValueExpr *start, SQLVTSCValueExpr *length) {
    return adopt(3, static_cast<SQLVTSCValueExpr *>(new SQLVTSCSubstr(string, start, length)));
}

SQLVTSCValueExpr *SQLActIndexing(SQLVTSCIdentifier *column, SQLVTSCValueExpr *index) {
    return adopt(2, static_cast<SQLVTSCValueExpr *>(new SQLVTSCIndexing(column, index)));
}

SQLVTSCValueExprList *SQLActFirstIndex(SQLVTSCValueExpr *value) {
    std::unique_ptr<SQLVTSCValueExprList> list(new SQLVTSCValueExprList);
    list->Append(value);
    return adopt(1, list.release());
}

void SQLActPrependIndex(SQLVTSCValueExprList *list, SQLVTSCValueExpr *value) {
    list->Insert(value);
    // The value's entry lies below the list's: move the list down into it.
    const int top = S.stack->NrElements() - 1;
    S.stack->Set(top - 1, list);
    S.stack->Pop();
}

SQLVTSCValueExpr *SQLActColumnCall(SQLVTSCIdentifier *column, SQLVTSCValueExprList *values, SQLVTSCValueExpr *length) {
    const int count = values->NrElements();
    if (count < 1 || count > 2)
        fail("42I00", SQLString("Incorrect number of arguments (") + num(count) + ") for substring operator",
             column->GetLineNumber());
    const int base = SQLParseBase(3);
    SQLVTSCValueExpr *first = values->TakeFirst();
    SQLVTSCValueExpr *second = values->TakeFirst();
    delete values;
    // SQLParseBuildIndexing; the intermediate parts are held in the entries while building.
    S.stack->Set(base + 1, first);
    if (second) {
        auto *indexing = new SQLVTSCIndexing(column, second);
        S.stack->Set(base, indexing);
        return adopt(3, static_cast<SQLVTSCValueExpr *>(new SQLVTSCSubstr(indexing, first, length)));
    }
    if (length) return adopt(3, static_cast<SQLVTSCValueExpr *>(new SQLVTSCSubstr(column, first, length)));
    return adopt(3, static_cast<SQLVTSCValueExpr *>(new SQLVTSCSubstrOrIndexing(column, first)));
}

SQLVTSCValueExpr *SQLActTrim(SQLTrimSpec spec, SQLVTSCValueExpr *character, SQLVTSCValueExpr *source,
                             SQLVTSCValueExpr *lineOf, int parts) {
    auto *trim = new SQLVTSCTrim(spec, character, source);
    trim->SetLineNumber(lineOf->GetLineNumber());
    return adopt(parts, static_cast<SQLVTSCValueExpr *>(trim));
}

SQLVTSCValueExpr *SQLActConvertTZ(SQLVTSCValueExpr *value, SQLVTSCValueExpr *from, SQLVTSCValueExpr *to) {
    return adopt(3, static_cast<SQLVTSCValueExpr *>(new SQLVTSCConvertTZ(value, from, to)));
}

SQLVTSCValueExpr *SQLActFold(Bool upper, SQLVTSCValueExpr *value) {
    return adopt(1, static_cast<SQLVTSCValueExpr *>(new SQLVTSCFold(upper, value)));
}

SQLVTSCValueExpr *SQLActCase(int kind, SQLVTSCValueExpr *operand, SQLVTSCCaseWhenClauseList *clauses,
                             SQLVTSCValueExpr *elseValue) {
    if (kind != 2 && !elseValue && !clauses->HasResultValue())
        fail("42I85", "At least one of the result expressions of a CASE expression must specify a value expression",
             S.lineNumber);
    SQLVTSCValueExpr *c;
    int parts;
    if (kind == 0) {
        c = new SQLVTSCSimpleCase(operand, clauses, elseValue);
        parts = 3;
    } else if (kind == 1) {
        c = new SQLVTSCSearchedCase(nullptr, clauses, elseValue);
        parts = 2;
    } else {
        c = new SQLVTSCCoalesce(nullptr, clauses, nullptr);
        parts = 1;
    }
    c->SetLineNumber(S.lineNumber);
    return adopt(parts, c);
}

void SQLActRememberLine() { S.lineNumber = line(); }

SQLVTSCCaseWhenClauseList *SQLActFirstWhen(SQLVTSCCaseWhenClause *clause) {
    std::unique_ptr<SQLVTSCCaseWhenClauseList> list(new SQLVTSCCaseWhenClauseList);
    list->Append(clause);
    return adopt(1, list.release());
}

void SQLActAppendWhen(SQLVTSCCaseWhenClauseList *list, SQLVTSCCaseWhenClause *clause) {
    list->Append(clause);
    S.stack->Pop();
}

SQLVTSCCaseWhenClause *SQLActWhen(SQLVTSCValueExpr *value, SQLVTSCSearchCond *condition, SQLVTSCValueExpr *result) {
    auto *clause = new SQLVTSCCaseWhenClause(value, condition, result);
    if (value)
        clause->SetLineNumber(value->GetLineNumber());
    else if (condition)
        clause->SetLineNumber(condition->GetLineNumber());
    else if (result)
        clause->SetLineNumber(result->GetLineNumber());
    return adopt((value || condition) ? 2 : 1, clause);
}

SQLVTSCValueExpr *SQLActEnumDescription(Bool textContent, SQLVTSCIdentifier *column, SQLVTSCStringConst *language) {
    SQLVTSCValueExpr *e = textContent ? new SQLVTSCTextContent(column, language) : new SQLVTSCEnumDescription(column, language);
    e->SetLineNumber(S.lineNumber);
    return adopt(2, e);
}

SQLVTSCStringConst *SQLActStringConstOf(SQLVTSCValueExpr *literal) { return static_cast<SQLVTSCStringConst *>(literal); }

SQLVTSCValueExpr *SQLActDateToNum(SQLVTSCIntegerConst *year, SQLVTSCIntegerConst *month, SQLVTSCIntegerConst *day) {
    const int y = year->GetValue(), m = month->GetValue(), d = day->GetValue();
    const int dayNumber = date_to_num(y, m, d);
    if (dayNumber < 0)
        fail("42I24", SQLString("DATE.TO.NUM(") + num(y) + "," + num(m) + "," + num(d) + ") does not represent a valid date",
             line());
    auto *c = new SQLVTSCDateConst(dayNumber);
    c->SetLineNumber(line());
    adopt(3, c);
    delete year;
    delete month;
    delete day;
    return c;
}

namespace {
SQLVTSCValueExpr *castOfParameter(SQLParameter *parameter, SQLType type) {
    std::unique_ptr<SQLVTSCParameterRef> ref(new SQLVTSCParameterRef(parameter));
    ref->SetLineNumber(line());
    auto *cast = new SQLVTSCCast(ref.get(), type, 0, true);
    ref.release();
    cast->SetLineNumber(line());
    return push(static_cast<SQLVTSCValueExpr *>(cast));
}
}  // namespace

SQLVTSCValueExpr *SQLActCurrentDate() { return castOfParameter(S.treeData->GetOrCreateCurrentDateParameter(), JSQL_DATE); }

SQLVTSCValueExpr *SQLActCurrentTimestamp() {
    return castOfParameter(S.treeData->GetOrCreateCurrentTimestampParameter(), JSQL_TIMESTAMP);
}

SQLVTSCValueExpr *SQLActSetFunction(int function, SQLVTSCValueExpr *argument) {
    auto *f = new SQLVTSCSetFuncSpec(static_cast<SQLSetFuncSpec>(function), argument);
    f->SetLineNumber(argument ? argument->GetLineNumber() : line());
    if (function != SQL_SF_COUNT) S.info[S.nestingLevel].containsAvgMaxMinSum = true;
    return argument ? adopt(1, static_cast<SQLVTSCValueExpr *>(f)) : push(static_cast<SQLVTSCValueExpr *>(f));
}

SQLVTSCValueExpr *SQLActParameter(SQLVTSCIdentifier *name) {
    SQLParameter *parameter;
    if (name) {
        S.stack->Pop();
        parameter = S.treeData->GetImplementationParameter(name->DeleteToString());
    } else {
        parameter = S.treeData->GetImplementationParameter(nullptr);
    }
    auto *ref = push(static_cast<SQLVTSCValueExpr *>(new SQLVTSCParameterRef(parameter)));
    ref->SetLineNumber(line());
    return ref;
}

SQLVTSCIdentifier *SQLActNamedParameter(const char *text) {
    std::unique_ptr<SQLVTSCIdentifier::String> token(new SQLVTSCIdentifier::String(text + 1));
    token->SetLineNumber(line());
    auto *identifier = new SQLVTSCIdentifier(nullptr, token.release());
    return push(identifier);
}

SQLVTSCValueExpr *SQLActEnumConstant(SQLVTSCIdentifier *name) {
    int value = 0;
    if (!SQLDictionarySource::Instance()->EnumValue(name->GetText(), &value))
        fail("42I28", SQLString("Unknown enum value '") + name->GetText() + "'", line());
    auto *c = new SQLVTSCIntegerConst(value);
    c->SetLineNumber(line());
    adopt(1, static_cast<SQLVTSCValueExpr *>(c));
    delete name;
    return c;
}

SQLVTSCValueExpr *SQLActIntegerConst(int value) {
    auto *c = push(static_cast<SQLVTSCValueExpr *>(new SQLVTSCIntegerConst(value)));
    c->SetLineNumber(line());
    return c;
}

SQLVTSCIdentifier *SQLActIdentifier(SQLVTSCIdentifier::String *qualifier, SQLVTSCIdentifier::String *name) {
    const int n = qualifier ? 2 : 1;
    // The identifier takes the tokens over whether or not it can be built.
    for (int i = 0; i < n; ++i) S.stack->Pop();
    SQLVTSCIdentifier *identifier = (qualifier || name->IsQuoted() || !std::strchr(name->GetText(), '.'))
                                        ? new SQLVTSCIdentifier(qualifier, name)
                                        : new SQLVTSCIdentifier(name);
    return push(identifier);
}

SQLVTSCIdentifier::String *SQLActToken(const char *text, Bool delimited) {
    SQLVTSCIdentifier::String *token;
    if (delimited) {
        const std::string inner = unquotedText(text);
        token = new SQLVTSCIdentifier::String(inner.c_str());
        token->SetQuoted();
    } else {
        token = new SQLVTSCIdentifier::String(text);
    }
    token->SetLineNumber(line());
    return push(token);
}

SQLVTSCValueExpr *SQLActStringLiteral(const char *text, Bool cString) {
    std::string value = unquotedText(cString ? text + 1 : text);
    if (cString) {
        std::string escaped;
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] != '\\' || i + 1 >= value.size()) {
                escaped += value[i];
                continue;
            }
            if (value[i + 1] == 'x' && i + 3 < value.size() + 0 && i + 3 <= value.size() - 1) {
                auto digit = [](char c) {
                    const unsigned char u = static_cast<unsigned char>(c);
                    return (u >= '0' && u <= '9') ? u - '0' : std::tolower(u) - 87;
                };
                escaped += static_cast<char>(digit(value[i + 2]) * 16 + digit(value[i + 3]));
                i += 3;
            } else {
                escaped += value[++i];
            }
        }
        value = escaped.substr(0, std::strlen(escaped.c_str()));
    }
    auto *c = push(static_cast<SQLVTSCValueExpr *>(
        new SQLVTSCStringConst(value.data(), static_cast<unsigned>(value.size()), SQLVTSCStringConst::AsIs)));
    c->SetLineNumber(line());
    return c;
}

SQLVTSCValueExpr *SQLActRawLiteral(const char *text) {
    const unsigned digits = static_cast<unsigned>(std::strlen(text)) - 3;
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[(digits + 1) / 2 + 1]);
    hexstring_to_raw(text + 2, digits, bytes.get());
    auto *c = push(static_cast<SQLVTSCValueExpr *>(new SQLVTSCRawConst(bytes.get(), (digits + 1) / 2)));
    c->SetLineNumber(line());
    return c;
}

SQLVTSCIntegerConst *SQLActUnsignedInteger(const char *text) {
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || value > 2147483647L || value < -2147483647L - 1)
        fail("42I05", SQLString("The value of the numeric literal '") + text + "' is out of range", line());
    auto *c = push(new SQLVTSCIntegerConst(static_cast<int>(value)));
    c->SetLineNumber(line());
    return c;
}

SQLVTSCValueExpr *SQLActRealLiteral(int negative, const char *text) {
    errno = 0;
    double value = std::strtod(text, nullptr);
    if (errno == ERANGE)
        fail("42I05", SQLString("The value of the numeric literal '") + text + "' is out of range", line());
    if (negative) value = -value;
    auto *c = push(static_cast<SQLVTSCValueExpr *>(new SQLVTSCRealConst(value)));
    c->SetLineNumber(line());
    return c;
}

namespace {
// Reads digits at *p into *value (at most 9 of them); false when there is no digit.
Bool readNumber(const char *&p, int *value) {
    if (*p < '0' || *p > '9') return false;
    long v = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        if (++digits > 9) return false;
        v = v * 10 + (*p++ - '0');
    }
    *value = static_cast<int>(v);
    return true;
}

Bool parseDate(const char *&p, int *y, int *m, int *d) {
    return readNumber(p, y) && *p++ == '-' && readNumber(p, m) && *p++ == '-' && readNumber(p, d);
}
}  // namespace

SQLVTSCValueExpr *SQLActDateLiteral(const char *text) {
    const char *p = text + 1;
    int y, m, d;
    if (!parseDate(p, &y, &m, &d) || p[0] != text[0] || p[1] != '\0')
        fail("42I84", SQLString("Invalid date string ") + text, line());
    const int day = date_to_num(y, m, d);
    if (day < 0) fail("42I24", SQLString("Date string ") + text + " does not represent a valid date", line());
    auto *c = push(static_cast<SQLVTSCValueExpr *>(new SQLVTSCDateConst(day)));
    c->SetLineNumber(line());
    return c;
}

SQLVTSCValueExpr *SQLActTimestampLiteral(const char *text) {
    const char *p = text + 1;
    int y, mo, d, h, mi, s;
    if (!parseDate(p, &y, &mo, &d) || *p++ != ' ' || !readNumber(p, &h) || *p++ != ':' || !readNumber(p, &mi) ||
        *p++ != ':' || !readNumber(p, &s) || p[0] != text[0] || p[1] != '\0')
        fail("42I78", SQLString("Invalid timestamp string ") + text, line());
    const SQLString invalid = SQLString("Timestamp string ") + text + " does not represent a valid timestamp";
    if (h > 23 || mi > 59 || s > 59 || date_to_num(y, mo, d) < 0) fail("42I77", invalid, line());
    struct tm broken = {};
    broken.tm_year = y - 1900;
    broken.tm_mon = mo - 1;
    broken.tm_mday = d;
    broken.tm_hour = h;
    broken.tm_min = mi;
    broken.tm_sec = s;
    broken.tm_isdst = -1;
    errno = 0;
    const long long seconds = (S.prepareMode & 0x100) ? kelo_timegm(&broken) : kelo_mktime(&broken);
    if (seconds == -1 && errno == ERANGE) fail("42I77", invalid, line());
    if (seconds < 0)
        fail("22501", SQLString("Timestamp ") + text + " is out of range. Its UTC value should be at least 1970-1-1 0:0:0",
             line());
    auto *c = push(static_cast<SQLVTSCValueExpr *>(new SQLVTSCTimestampConst(seconds)));
    c->SetLineNumber(line());
    return c;
}

const char *SQLActIntervalText(const char *text) {
    intervalText = text;
    return intervalText.c_str();
}

SQLVTSCValueExpr *SQLActInterval(int negative, const char *text, Bool seconds) {
    // getSimpleInterval: read with 64 bits, checked against the 32-bit range.
    const char *p = text + 1;
    if (*p < '0' || *p > '9') fail("42I92", SQLString("Invalid interval string ") + text, line());
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(p, &end, 10);
    if (errno == ERANGE || value > 2147483647LL)
        fail("42I92", SQLString("The value of the interval literal '") + text + "' is out of range", line());
    if (*end != '\'' && *end != '"') fail("42I92", SQLString("Invalid interval string ") + text, line());
    const int v = static_cast<int>(negative ? -value : value);
    SQLVTSCValueExpr *c = seconds ? static_cast<SQLVTSCValueExpr *>(new SQLVTSCIntervalSecondsConst(v))
                                  : new SQLVTSCIntervalDaysConst(v);
    push(c);
    c->SetLineNumber(line());
    return c;
}

// Query specification (SQLParseBuildQuerySpec) and the tables it may take from the select list.

namespace {
void addTableToFromClause(const char *name, SQLVTMultiJoin *mj, int at) {
    if (mj->ExposedTableExists(name)) return;
    SQLVTTable *table;
    try {
        table = new SQLVTTable(copyText(name), nullptr, false);
    } catch (const SQLSchemaExNotExists &) {
        fail("42I04", SQLString("Unknown table '") + name + "'", at);
    }
    std::unique_ptr<SQLVTTable> owned(table);
    table->InitializeCompnr(S.treeData);
    table->SetLineNumber(at);
    auto *pt = new SQLPTTable(table, false);
    owned.release();
    mj->AddTableReference(pt, false);
}

void addQualifierOf(const SQLVTSCIdentifier *identifier, SQLVTMultiJoin *mj) {
    if (identifier && identifier->GetQualifier())
        addTableToFromClause(identifier->GetQualifier(), mj, identifier->GetLineNumber());
}

void addTablesFromSelectClause(SQLVTMultiJoin *mj, SQLVTSelectList *list) {
    for (int i = 0; i < list->NrItems(); ++i) {
        SQLVTSelectItem *item = list->GetItem(i);
        switch (item->GetKind()) {
            case SQL_SI_STAR: break;
            case SQL_SI_TABLE_STAR:
            case SQL_SI_COLUMN: addQualifierOf(item->GetIdentifier(), mj); break;
            case SQL_SI_EXPRESSION: {
                SQLVTSCValueExpr *e = item->GetValueExpr();
                if (e->IsSetFuncSpec())
                    addQualifierOf(e->AsSetFuncSpec()->GetColumnName(), mj);
                else if (e->IsSubstrOrIndexing())
                    addQualifierOf(e->AsSubstrOrIndexing()->GetSubject()->AsIdentifier(), mj);
                break;
            }
        }
    }
}

void addTablesFromRefers(SQLVTMultiJoin *mj) {
    pSQLVTSCRefersArray *refers = mj->GetReferences();
    for (int i = 0; refers && i < refers->NrElements(); ++i) {
        const SQLVTSCIdentifier *to = (*refers)[i]->GetReferencedColumn();
        addTableToFromClause(to->GetQualifier() ? to->GetQualifier() : to->GetText(), mj, to->GetLineNumber());
    }
}

SQLVTSCSearchCond *countAboveZero(int at) {
    std::unique_ptr<SQLVTSCValueExpr> count(new SQLVTSCSetFuncSpec(SQL_SF_COUNT, nullptr));
    count->SetLineNumber(at);
    std::unique_ptr<SQLVTSCRowValueConstr> left(new SQLVTSCGenericRowValueConstr);
    left->Append(count.get());
    count.release();
    std::unique_ptr<SQLVTSCValueExpr> zero(new SQLVTSCIntegerConst(0));
    zero->SetLineNumber(at);
    std::unique_ptr<SQLVTSCRowValueConstr> right(new SQLVTSCGenericRowValueConstr);
    right->Append(zero.get());
    zero.release();
    auto *comparison = new SQLVTSCComparison(left.get(), SQL_OP_GT, right.get());
    left.release();
    right.release();
    return comparison;
}
}  // namespace

SQLVTNode *SQLActQuerySpec(int distinct, int forUpdate, SQLVTSelectList *list, SQLVTMultiJoin *mj,
                           SQLVTSCSearchCond *where, pSQLVTSCIdentifierDelArray *groupBy, SQLVTSCSearchCond *having,
                           SQLVTHints *subhints) {
    const int base = SQLParseBase(6);  // list, from, where, group by, having, subhints
    const int level = S.nestingLevel;
    if (!mj) {
        mj = new SQLVTMultiJoin;
        S.stack->Set(base + 1, mj);
    }
    if (where) {
        mj->SetReferences(new pSQLVTSCRefersArray(10));
        where = where->PruneRefers(mj->GetReferences());
        S.stack->Set(base + 2, where);
    }
    if (S.prepareMode & 0x2) {
        addTablesFromSelectClause(mj, list);
        if (mj->HasRefersTo()) addTablesFromRefers(mj);
        if (mj->NrItems() == 0) fail("42I60", "FROM clause is missing", 0);
    }
    if (forUpdate) mj->MarkTablesForUpdate();
    SQLVTNode *node = mj;
    if (where) {
        node = new SQLVTFilter(mj, where);
        S.stack->Set(base + 1, node);
        S.stack->Set(base + 2, nullptr);
    }
    Bool group = false, definitive = false;
    if (groupBy) {
        group = definitive = true;
    } else if (!inAnsiMode() && list->containsAvgMaxMinSum && level == 1) {
        SQLVTSCSearchCond *generated = countAboveZero(list->GetLineNumber());
        if (having) {
            std::unique_ptr<SQLVTSCSearchCond> ownedGenerated(generated);
            having = new SQLVTSCAnd(having, generated);
            ownedGenerated.release();
        } else {
            having = generated;
        }
        S.stack->Set(base + 4, having);
        group = definitive = true;
    } else if (having) {
        group = definitive = true;
    } else if (list->containsSetFunction) {
        group = true;
        definitive = level == 1;
    }
    if (group) {
        node = new SQLVTGroup(node, groupBy, definitive);
        S.stack->Set(base + 1, node);
        S.stack->Set(base + 3, nullptr);
        for (mj->IterStartAll(); !mj->IterAtEnd(); mj->IterToNext()) {
            SQLPTTable *table = mj->IterGetTable();
            if (table->IsForUpdate())
                fail("42I57", SQLString("Table '") + table->GetCorrelationName() + "' selected for update in grouped query",
                     table->GetLineNumber());
        }
        if (having) {
            node = new SQLVTFilter(node, having);
            S.stack->Set(base + 1, node);
            S.stack->Set(base + 4, nullptr);
        }
    }
    node = new SQLVTProject(node, list, distinct != 0);
    S.stack->Set(base + 1, node);
    S.stack->Set(base, nullptr);
    if (subhints) {
        if (subhints->HasIndexHints()) node->SetIndexHintsOnTables(subhints->GetIndexHints());
        node->SetHints(subhints->ExtractHints());
        S.stack->Set(base + 5, nullptr);
        delete subhints;
    }
    node->SetLineNumber(S.lineNumber);
    return adopt(6, node);
}
