// The grammar's actions: each reads its parts, builds the new object and puts it in the parts'
// place on the object stack, raising SQLExSyntaxError for a rule violation.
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

#include "sql/Statement/SQLParseHelpers.h"

using namespace sqlparse;

// ORDER BY and row mode.

SQLVTSortSpecList *SQLActFirstSortSpec(SQLVTSortSpec *sortKey) {
    // The list stays in a unique_ptr while Append can still throw; sortKey keeps its stack entry
    // until adopt swaps that one entry for the list, so a failure on the way leaves neither
    // behind.
    std::unique_ptr<SQLVTSortSpecList> list(new SQLVTSortSpecList);
    list->Append(sortKey);
    list->SetLineNumber(sortKey->GetLineNumber());
    return adopt(1, list.release());
}

// The list's entry lies directly below the sort key's. Once the list has taken the key over, only
// the key's entry is popped, so the key does not end up with two owners.
void SQLActAppendSortSpec(SQLVTSortSpecList *list, SQLVTSortSpec *sortKey) {
    list->Append(sortKey);
    S.stack->Pop();
}

SQLVTSortSpec *SQLActSortSpecColumn(SQLVTSCIdentifier *column, int descending) {
    auto *sortKey = new SQLVTSortSpec(column, 0, descending != 0);
    sortKey->SetLineNumber(column->GetLineNumber());
    return adopt(1, sortKey);
}

// A sort key given by number has a null column and carries the number itself; one given by column
// carries 0 as its number.
SQLVTSortSpec *SQLActSortSpecNumber(SQLVTSCIntegerConst *number, int descending) {
    auto *sortKey = new SQLVTSortSpec(nullptr, number->GetValue(), descending != 0);
    sortKey->SetLineNumber(number->GetLineNumber());
    adopt(1, sortKey);
    // The sort key copied the value, and adopt has already taken the constant's entry off the
    // stack, so nothing else would free it.
    delete number;
    return sortKey;
}

void SQLActMaxRowsConstant(SQLVTSCIntegerConst *rows) {
    // Zero and negative limits are refused while the constant is still on the stack, which then
    // frees it during unwinding; a limit of 1 is the smallest accepted.
    if (rows->GetValue() < 1)
        fail("QP050", SQLString("Invalid maximum rows value: ") + num(rows->GetValue()), rows->GetLineNumber());
    S.treeData->SetMaxRows(rows->GetValue());
    S.stack->Pop();
    delete rows;
}

void SQLActMaxRowsParameter(SQLVTSCIdentifier *name) {
    // The entry goes first because DeleteToString consumes the identifier; left in place, it would
    // have the stack free the same object again after a failure.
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

// Column and value are the top two entries, and the clause replaces both. The same pattern holds
// for the other adopt calls: the count must equal the entries the grammar pushed for the parts,
// including null entries for omitted ones.
SQLVTSetClause *SQLActSetClause(SQLVTSCIdentifier *column, SQLVTSCValueExpr *value) {
    return adopt(2, new SQLVTSetClause(column, value));
}

// Queries.

SQLVTNode *SQLActUnion(SQLVTNode *left, int all, SQLVTNode *right) {
    // Checked before the union is built, so on failure both queries are still owned by their own
    // stack entries.
    if (left->IsForUpdate() || right->IsForUpdate())
        fail("42I72", "A query in a UNION cannot be a FOR UPDATE query", line());
    return adopt(2, static_cast<SQLVTNode *>(new SQLVTUnion(left, right, all != 0)));
}

// The flags are kept per nesting level, so an aggregate inside a subquery does not mark the
// enclosing select list. They are cleared here because a level is used again by the next query at
// the same depth, such as the second half of a UNION.
void SQLActQueryStart() {
    S.lineNumber = line();
    S.info[S.nestingLevel].containsSetFunction = false;
    S.info[S.nestingLevel].containsAvgMaxMinSum = false;
}

// Must run while the finished select list is the top entry and before another query starts at this
// level, since SQLActQueryStart clears the flags copied here. Aggregates met later in the same
// query no longer reach the list.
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

// No part precedes a bare star, so the item is pushed as a new entry instead of replacing one.
SQLVTSelectItem *SQLActSelectStar() {
    auto *item = push(new SQLVTSelectItem(SQL_SI_STAR, nullptr, nullptr, nullptr, nullptr));
    item->SetLineNumber(line());
    return item;
}

SQLVTSelectItem *SQLActSelectTableStar(SQLVTSCIdentifier::String *table) {
    // The star becomes the column part of an identifier qualified by the table, so t.* is held as
    // the identifier made of t and *.
    std::unique_ptr<SQLVTSCIdentifier::String> star(new SQLVTSCIdentifier::String("*"));
    star->SetLineNumber(table->GetLineNumber());
    S.stack->Pop();  // the identifier takes over the table token, also when it fails
    auto *identifier = push(new SQLVTSCIdentifier(table, star.release()));
    auto *item = new SQLVTSelectItem(SQL_SI_TABLE_STAR, identifier, nullptr, nullptr, nullptr);
    item->SetLineNumber(line());
    // The one entry replaced is the identifier pushed just above; the table token's own entry is
    // already gone.
    return adopt(1, item);
}

SQLVTSelectItem *SQLActSelectExpr(SQLVTSCValueExpr *expr, SQLVTSCIdentifier *alias, SQLVTSCIdentifier *target) {
    SQLVTSelectItem *item;
    // A bare identifier becomes a column item. With mode bit 0x40 set, an identifier that is a
    // quoted array index takes the expression branch instead, as does anything that is not an
    // identifier.
    if (expr->IsIdentifier() && !((S.prepareMode & 0x40) && expr->AsIdentifier()->IsQuotedArrayIndex()))
        item = new SQLVTSelectItem(SQL_SI_COLUMN, expr->AsIdentifier(), nullptr, target, alias);
    else
        item = new SQLVTSelectItem(SQL_SI_EXPRESSION, nullptr, expr, target, alias);
    item->SetLineNumber(expr->GetLineNumber());
    // Three entries are removed whether or not an alias and a target were written, so the grammar
    // has to push a null entry for an omitted one.
    return adopt(3, item);
}

// FROM.

SQLVTMultiJoin *SQLActFromClause(SQLVTMultiJoin *list) {
    // The check waits until the whole list is known. On success the list keeps its stack entry and
    // is returned as it is.
    if (SQLPTTable *duplicate = list->GetFirstDuplicateTable())
        fail("42I01", SQLString("Duplicate table name or alias name '") + duplicate->GetCorrelationName() + "'",
             duplicate->GetLineNumber());
    return list;
}

SQLVTMultiJoin *SQLActNoFromClause() {
    // Mode bit 0x2 allows a statement without FROM; otherwise the error names the token found, or
    // leaves that part out at the end of the statement, where the token text is empty.
    if (!(S.prepareMode & 0x2)) {
        SQLString message("FROM clause not found where expected.");
        const char *token = sql_yyCurrentTokenForMessage();
        if (token[0]) message = message + " Found '" + token + "' instead.";
        fail("42I60", message, line());
    }
    // The null entry stands where a FROM list would have been, so actions that count entries
    // further on work the same with and without the clause.
    return push<SQLVTMultiJoin>(nullptr);
}

SQLVTMultiJoin *SQLActFirstTableReference(SQLPTTableReference *ref) {
    auto *list = new SQLVTMultiJoin;
    adopt(1, list);  // the multi-join is registered; it takes ref below
    list->AddTableReference(ref, (S.prepareMode & 0x1) != 0);
    list->SetLineNumber(ref->GetLineNumber());
    return list;
}

// The entry is popped before the call because the list takes the reference over. A negative result
// means the table registered last must be withdrawn from the tree data, which relies on
// SQLActTablePrimary having added this reference's table most recently.
void SQLActAddTableReference(SQLVTMultiJoin *list, SQLPTTableReference *ref) {
    S.stack->Pop();
    if (list->AddTableReference(ref, (S.prepareMode & 0x1) != 0) < 0) S.treeData->RemoveLastTable();
}

SQLPTTableReference *SQLActTableForUpdate(SQLPTTable *table, int forUpdate) {
    // The outermost query runs at level 1, so any higher level means the table belongs to a
    // subquery, where FOR UPDATE is refused.
    if (forUpdate && S.nestingLevel > 1)
        fail("42I56", SQLString("Subquery table '") + table->GetCorrelationName() + "' selected for update", line());
    table->SetForUpdate(forUpdate != 0);
    return table;
}

SQLPTTableReference *SQLActDerivedTable(SQLVTNode *query, SQLVTSCIdentifier *alias) {
    if (query->IsForUpdate()) fail("42I56", "Subquery table selected for update", query->GetLineNumber());
    // The line is read now because DeleteToString consumes the alias further down.
    const int at = alias->GetLineNumber();
    // The alias's entry is emptied rather than popped, so the two-entry layout that adopt(2)
    // expects at the end stays intact while the identifier is no longer owned by the stack.
    S.stack->Set(slotOf(2, alias), nullptr);
    char *text = alias->DeleteToString();
    // Guards the alias text in case the allocation or the constructor throws; once the table
    // exists the text belongs to it and the guard lets go.
    std::unique_ptr<char[]> ownedText(text);
    auto *table = new SQLPTTable(query, text);
    ownedText.release();
    table->SQLVTObject::SetLineNumber(at);
    // The derived table counts as one level deeper than its query, and adopt compares that depth
    // with the nesting limit.
    table->SetDepth(query->GetDepth() + 1);
    return adopt(2, static_cast<SQLPTTableReference *>(table));
}

SQLPTTableReference *SQLActJoin(int type, SQLPTTableReference *left, SQLPTTableReference *right,
                                SQLVTSCSearchCond *on) {
    // The join condition has an entry of its own even when on is null, hence three parts.
    return adopt(3, static_cast<SQLPTTableReference *>(new SQLPTJoin(static_cast<SQLJoinType>(type), left, right, on)));
}

// Replaces the name and correlation entries with a table node. Both identifiers are turned into
// plain text first, with their entries emptied beforehand so that no exception can free them a
// second time.
SQLPTTable *SQLActTablePrimary(SQLVTSCIdentifier *name, SQLVTSCIdentifier *correlation) {
    const int at = name->GetLineNumber();
    const int base = SQLParseBase(2);
    // Line and name are copied because the error for an unknown table needs them after the
    // identifier has been consumed.
    std::string tableName = name->GetText();
    S.stack->Set(base, nullptr);
    std::unique_ptr<char[]> nameText(name->DeleteToString());
    std::unique_ptr<char[]> correlationText;
    // Without a correlation name its entry is already null and is left for adopt(2) to remove.
    if (correlation) {
        S.stack->Set(base + 1, nullptr);
        correlationText.reset(correlation->DeleteToString());
    }
    SQLVTTable *table;
    try {
        // Both texts are handed to the new table here. A table missing from the schema surfaces as
        // an exception from this constructor and is turned into a syntax error carrying the
        // statement's own line.
        table = new SQLVTTable(nameText.release(), correlationText.release(), false);
    } catch (const SQLSchemaExNotExists &) {
        fail("42I04", SQLString("Unknown table '") + tableName.c_str() + "'", at);
    }
    // Owns the table until the SQLPTTable built around it has taken over.
    std::unique_ptr<SQLVTTable> ownedTable(table);
    table->InitializeCompnr(S.treeData);
    table->SetLineNumber(at);
    auto *pt = new SQLPTTable(table, false);
    ownedTable.release();
    adopt(2, pt);
    // Registration comes last, when the node is already on the stack, so an earlier failure adds
    // nothing to the tree data. SQLActAddTableReference may undo it with RemoveLastTable.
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
    // S.hints is only a shortcut to the object whose entry the stack owns. The hint actions below
    // write through it, so this action has to run before them.
    S.hints = push(new SQLVTHints);
    S.hints->SetLineNumber(line());
    return S.hints;
}

namespace {
SQLHints *hintsRecord() { return S.hints->GetHintsRecord(); }
// Called before the matching setter: the first hint of a kind passes because its flag is not yet
// set, and a second one fails.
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
    // A repeated hint is reported before its value is looked at, so a second array size of 0 gives
    // 42I36, not 42I37.
    once(SQLHints::ArrayFetchingSize, "42I36", "Multiple array size hints specified");
    if (size->GetValue() == 0)
        fail("42I37", "Invalid array size 0. Size must be greater than or equal to 1", size->GetLineNumber());
    hintsRecord()->SetArrayFetchingSize(static_cast<unsigned>(size->GetValue()));
    // The hints record holds the plain number, so the constant is dropped from the stack and
    // freed.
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
    // The cast is unchecked: the grammar may only pass a string literal here.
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

// The numbers are gathered in shared parse state, so the count restarts for each index hint;
// otherwise numbers from the previous table would carry over.
void SQLActIndexHintStart() { S.nrIndexNrs = 0; }

void SQLActIndexNumber(SQLVTSCIntegerConst *number) {
    // Tested before the store, so the array is not written past its end: with a maximum of 4, the
    // fourth number goes to index 3 and the fifth fails here.
    if (S.nrIndexNrs == SQLIndexHints::MaxIndexNumbers)
        fail("42I43", "Maximum number of index hints per table (4) exceeded", number->GetLineNumber());
    S.indexNrs[S.nrIndexNrs++] = static_cast<unsigned char>(number->GetValue());
    S.stack->Pop();
    delete number;
}

void SQLActIndexHint(SQLVTSCIdentifier *table, int order) {
    // The table identifier passes from the stack to the hints object, together with the numbers
    // collected since SQLActIndexHintStart.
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
    // The operator arrives as an int and is cast without a check, so the grammar must pass
    // SQLVTSCCompOperator values.
    return adopt(
        2, static_cast<SQLVTSCSearchCond *>(new SQLVTSCComparison(left, static_cast<SQLVTSCCompOperator>(op), right)));
}

SQLVTSCSearchCond *SQLActBetween(SQLVTSCRowValueConstr *value, int negated, SQLVTSCRowValueConstr *lower,
                                 SQLVTSCRowValueConstr *upper, Bool inRange) {
    const int at = value->GetLineNumber();
    SQLVTSCSearchCond *c = inRange ? static_cast<SQLVTSCSearchCond *>(new SQLVTSCInRange(value, lower, upper))
                                   : new SQLVTSCBetween(value, lower, upper);
    // The predicate takes the place of its three operands before negation is applied, so it has an
    // owner while negate runs.
    adopt(3, c);
    SQLVTSCSearchCond *result = negate(negated, c, at);
    // negate may return a different object than c, so the top entry is overwritten with the result
    // instead of a second entry being pushed.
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
    // A path element has to be written with a qualifier; a bare name fails. The element keeps its
    // stack entry either way.
    if (!element->GetQualifier())
        fail("42I14", SQLString("Invalid reference path element '") + element->GetText() + "'",
             element->GetLineNumber());
    return element;
}

SQLVTSCValueExpr *SQLActEscapeLiteral(SQLVTSCValueExpr *literal) {
    auto *text = static_cast<SQLVTSCStringConst *>(literal);
    // Exactly one character is allowed, so both '' and 'ab' raise 22019. The literal is returned
    // unchanged and stays on the stack.
    if (text->GetLength() != 1)
        fail("22019", SQLString("Invalid escape character '") + text->GetText() + "'", literal->GetLineNumber());
    return literal;
}

SQLVTSCRowValueConstr *SQLActFirstRowValue(SQLVTSCValueExpr *value, Bool currentLine) {
    std::unique_ptr<SQLVTSCRowValueConstr> row(new SQLVTSCGenericRowValueConstr);
    row->Append(value);
    // The caller picks the row's line: the lexer's current line, or the line where the first value
    // stands.
    row->SetLineNumber(currentLine ? line() : value->GetLineNumber());
    return adopt(1, row.release());
}

void SQLActAppendRowValue(SQLVTSCRowValueConstr *row, SQLVTSCValueExpr *value) {
    row->Append(value);
    S.stack->Pop();
}

void SQLActSubqueryStart() {
    // Tested before the increment, so the level that indexes the per-query flags does not pass
    // kMaxNesting.
    if (S.nestingLevel == SQLParseState::kMaxNesting)
        fail("42I58", "Statement exceeds maximum number of subqueries: 9", line());
    ++S.nestingLevel;
    S.lineNumber = line();
}

// Closes what SQLActSubqueryStart opened. The hints entry, null when none were given, lies above
// the query's and is the one popped in both branches; the query keeps its own.
SQLVTNode *SQLActSubquery(SQLVTNode *query, SQLVTHints *hints) {
    if (query->IsForUpdate()) fail("42I56", "Subquery table selected for update", query->GetLineNumber());
    if (hints) {
        // Index hints go to the query's tables and the remaining hints to the query itself. After
        // ExtractHints the holder is no longer needed and is deleted.
        if (hints->HasIndexHints()) query->SetIndexHintsOnTables(hints->GetIndexHints());
        query->SetHints(hints->ExtractHints());
        S.stack->Pop();
        delete hints;
    } else {
        S.stack->Pop();
    }
    query->SetLineNumber(S.lineNumber);
    // From here on the flags of the enclosing query are addressed again. A failure before this
    // point leaves the level raised, which does no harm because SQLParse resets the state for the
    // next statement.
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
        case '+':
            e = new SQLVTSCAdd(l, r);
            break;
        case '-':
            e = new SQLVTSCSubtract(l, r);
            break;
        case '*':
            e = new SQLVTSCMultiply(l, r);
            break;
        case '/':
            e = new SQLVTSCDivide(l, r);
            break;
        case '\\':
            e = new SQLVTSCModulo(l, r);
            break;
        // Any operator code not listed above ends up as concatenation.
        default:
            e = new SQLVTSCConcatenate(l, r);
            break;
    }
    return adopt(2, e);
}

SQLVTSCValueExpr *SQLActScalarSubquery(SQLVTNode *query) {
    return adopt(1, static_cast<SQLVTSCValueExpr *>(new SQLVTSCScalarSubquery(query)));
}

// Marks only the query at the current level; SQLActSelectListEnd later copies the mark into that
// query's select list.
void SQLActSetFunctionUsed() { S.info[S.nestingLevel].containsSetFunction = true; }

SQLVTSCValueExpr *SQLActCast(SQLVTSCValueExpr *operand, int type, int length, int fixed) {
    // A length of 0 stands for no length given. A string target without a length is accepted only
    // when the operand is a parameter.
    if (type == JSQL_STRING && length == 0 && !operand->IsParameterRef())
        fail("42I00", "STRING type not allowed in CAST", operand->GetLineNumber());
    return adopt(
        1, static_cast<SQLVTSCValueExpr *>(new SQLVTSCCast(operand, static_cast<SQLType>(type), length, fixed != 0)));
}

int SQLActCastLength(SQLVTSCIntegerConst *length) {
    const int value = length->GetValue();
    // An explicit 0 has to be refused here because SQLActCast could not tell it from an omitted
    // length.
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
    // Kind 0 selects SQLVTSCMLOneLang, 1 SQLVTSCMLLangOf and any other value SQLVTSCMLCheckInLang.
    // The constructors take the language before the column, the reverse of this function's
    // parameters.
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
    // The parameter is marked as used as soon as a reference to it is built. The reference gets
    // its own stack entry, so it can serve as a part of the enclosing function.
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

// Values arrive in reverse: for indexes 1, 2, 3 the list starts with 3, then 2 and 1 are put in
// front, which restores the written order.
void SQLActPrependIndex(SQLVTSCValueExprList *list, SQLVTSCValueExpr *value) {
    list->Insert(value);
    // The value's entry lies below the list's: move the list down into it.
    const int top = S.stack->NrElements() - 1;
    // With the value at position 3 and the list at 4, the list is written to 3 and the pop removes
    // its old entry at 4. The value itself now belongs to the list.
    S.stack->Set(top - 1, list);
    S.stack->Pop();
}

SQLVTSCValueExpr *SQLActTrim(SQLTrimSpec trimSide, SQLVTSCValueExpr *character, SQLVTSCValueExpr *source,
                             SQLVTSCValueExpr *lineOf, int parts) {
    auto *trim = new SQLVTSCTrim(trimSide, character, source);
    trim->SetLineNumber(lineOf->GetLineNumber());
    // The number of entries depends on which parts of TRIM were written, so the caller has to
    // state it.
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
    // Kinds 0 and 1 need at least one real result: a CASE whose branches are all NULL and that has
    // no ELSE value fails. Kind 2, the coalesce form, is exempt.
    if (kind != 2 && !elseValue && !clauses->HasResultValue())
        fail("42I85", "At least one of the result expressions of a CASE expression must specify a value expression",
             S.lineNumber);
    SQLVTSCValueExpr *c;
    int parts;
    if (kind == 0) {
        c = new SQLVTSCSimpleCase(operand, clauses, elseValue);
        // Operand, clauses and ELSE each have an entry, the last one even when null. The searched
        // form has no operand entry, and the coalesce form has only its clause list.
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

// Keeps the line where a construct begins, because the lexer has moved on by the time actions such
// as SQLActCase and SQLActEnumDescription build their node.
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

SQLVTSCCaseWhenClauseList *SQLActCoalesceList(SQLVTSCValueExpr *first, SQLVTSCValueExpr *second) {
    // Both arguments are pending: each clause takes its argument's entry, and the list is
    // registered before it takes the clauses over.
    const int base = SQLParseBase(2);
    SQLVTSCValueExpr *arguments[] = {first, second};
    for (int i = 0; i < 2; ++i) {
        // An argument becomes a clause with neither value nor condition, only a result. Both
        // arguments must be non-null, as their lines are read.
        auto *clause = new SQLVTSCCaseWhenClause(nullptr, nullptr, arguments[i]);
        clause->SetLineNumber(arguments[i]->GetLineNumber());
        S.stack->Set(base + i, clause);
    }
    auto *list = push(new SQLVTSCCaseWhenClauseList);
    for (int i = 0; i < 2; ++i) {
        list->Append(static_cast<SQLVTSCCaseWhenClause *>(S.stack->Get(base + i)));
        // Emptied right after the list takes the clause, so if the second Append throws, the first
        // clause is freed through the list alone.
        S.stack->Set(base + i, nullptr);
    }
    // With the arguments at positions 5 and 6 the list was pushed at 7; adopt removes 7, 6 and 5,
    // including the list's own entry, and puts the list back at 5.
    return adopt(3, list);
}

SQLVTSCCaseWhenClause *SQLActWhen(SQLVTSCValueExpr *value, SQLVTSCSearchCond *condition, SQLVTSCValueExpr *result) {
    auto *clause = new SQLVTSCCaseWhenClause(value, condition, result);
    // The line comes from the first part present. A clause whose parts are all null gets no line
    // here.
    if (value)
        clause->SetLineNumber(value->GetLineNumber());
    else if (condition)
        clause->SetLineNumber(condition->GetLineNumber());
    else if (result)
        clause->SetLineNumber(result->GetLineNumber());
    // A WHEN branch has two entries, its value or condition plus the result, and the result's
    // entry counts even when it is null. A clause with a result alone has one.
    return adopt((value || condition) ? 2 : 1, clause);
}

SQLVTSCValueExpr *SQLActEnumDescription(Bool textContent, SQLVTSCIdentifier *column, SQLVTSCStringConst *language) {
    SQLVTSCValueExpr *e =
        textContent ? new SQLVTSCTextContent(column, language) : new SQLVTSCEnumDescription(column, language);
    e->SetLineNumber(S.lineNumber);
    return adopt(2, e);
}

SQLVTSCStringConst *SQLActStringConstOf(SQLVTSCValueExpr *literal) {
    // Changes only the static type: the cast is unchecked and the literal keeps its stack entry.
    return static_cast<SQLVTSCStringConst *>(literal);
}

SQLVTSCValueExpr *SQLActSetFunction(int function, SQLVTSCValueExpr *argument) {
    auto *f = new SQLVTSCSetFuncSpec(static_cast<SQLSetFuncSpec>(function), argument);
    f->SetLineNumber(argument ? argument->GetLineNumber() : line());
    // COUNT is left out, so a query with only COUNT does not set this flag, while one with MAX
    // does. The general set function flag is raised separately by SQLActSetFunctionUsed.
    if (function != SQL_SF_COUNT) S.info[S.nestingLevel].containsAvgMaxMinSum = true;
    // Without an argument, as in COUNT(*), there is no entry to replace, so the function is pushed
    // as a new one.
    return argument ? adopt(1, static_cast<SQLVTSCValueExpr *>(f)) : push(static_cast<SQLVTSCValueExpr *>(f));
}
