// The grammar's actions: each builds its object from parts that are registered on the object
// stack and replaces their entries by the new object (see SQLParseState.h).
#pragma once

#include "sql/Statement/SQLParseState.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTNode/SQLVTSort.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"

// Declares the functions the grammar calls when it has recognised a construct, most of which
// return the tree object for it. Object parts reach an action twice, as arguments and as the top
// entries of the object stack, so the grammar must have left exactly the entries an action counts
// on. In the builders shown, an absent optional part is a null argument that still holds an entry,
// while plain int and Bool arguments hold none. Data flows from token texts through literals and
// identifiers to value expressions, predicates, the query body and the statement. Errors in the
// input are thrown as SQLExSyntaxError rather than returned.
class SQLVTNode;
class SQLVTSCSearchCond;
class SQLVTSCValueExpr;
class SQLVTSCRowValueConstr;
class SQLPTTableReference;
class SQLPTTable;
class SQLVTMultiJoin;
class SQLVTSelectList;
class SQLVTSelectItem;
class pSQLVTSCIdentifierDelArray;
class SQLVTSetClauseList;
class SQLVTSetClause;
class SQLVTSCCaseWhenClauseList;
class SQLVTSCCaseWhenClause;
class SQLVTSCValueExprList;
class SQLVTHints;
class SQLVTSCStringConst;
class SQLVTSCIntegerConst;

// These two names are what a yacc-style parser with the prefix sql_yy calls: the first for the
// next token, the second with its own message when the input does not fit the grammar.
int sql_yylex();
void sql_yyerror(const char *message);

void SQLActStatement(SQLStmtType type);
// Consumes three entries in the order query, sort, hints; sort and hints may be null, and prepared
// is only a flag without an entry.
SQLVTNode *SQLParseBuildSelect(SQLVTNode *query, SQLVTSortSpecList *sort, int prepared, SQLVTHints *hints);
// Consumes two entries, table and condition. The table wrapper is deleted by the call, so the
// caller must not use it afterwards; a null condition means that there is no WHERE clause.
SQLVTNode *SQLParseBuildDelete(SQLPTTable *table, SQLVTSCSearchCond *condition);
// Consumes three entries in the order of the arguments, and deletes the table wrapper in the same
// way as the DELETE builder.
SQLVTNode *SQLParseBuildUpdate(SQLPTTable *table, SQLVTSetClauseList *clauses, SQLVTSCSearchCond *condition);
SQLVTSortSpecList *SQLActFirstSortSpec(SQLVTSortSpec *sortKey);
void SQLActAppendSortSpec(SQLVTSortSpecList *list, SQLVTSortSpec *sortKey);
SQLVTSortSpec *SQLActSortSpecColumn(SQLVTSCIdentifier *column, int descending);
SQLVTSortSpec *SQLActSortSpecNumber(SQLVTSCIntegerConst *number, int descending);
void SQLActMaxRowsConstant(SQLVTSCIntegerConst *rows);
void SQLActMaxRowsParameter(SQLVTSCIdentifier *name);
SQLVTSetClauseList *SQLActFirstSetClause(SQLVTSetClause *clause);
void SQLActAppendSetClause(SQLVTSetClauseList *list, SQLVTSetClause *clause);
SQLVTSetClause *SQLActSetClause(SQLVTSCIdentifier *column, SQLVTSCValueExpr *value);
SQLVTNode *SQLActUnion(SQLVTNode *left, int all, SQLVTNode *right);
// Consumes six entries, from list to subhints; the two leading flags have none. Only list must be
// present. A null from is replaced by an empty join, which is an error only when prepareMode has
// the bit 0x2.
SQLVTNode *SQLParseBuildQuerySpec(int distinct, int forUpdate, SQLVTSelectList *list, SQLVTMultiJoin *from,
                                  SQLVTSCSearchCond *where, pSQLVTSCIdentifierDelArray *groupBy,
                                  SQLVTSCSearchCond *having, SQLVTHints *subhints);
void SQLActQueryStart();
void SQLActSelectListEnd();
SQLVTSelectList *SQLActFirstSelectItem(SQLVTSelectItem *item);
void SQLActAppendSelectItem(SQLVTSelectList *list, SQLVTSelectItem *item);
SQLVTSelectItem *SQLActSelectStar();
SQLVTSelectItem *SQLActSelectTableStar(SQLVTSCIdentifier::String *table);
SQLVTSelectItem *SQLActSelectExpr(SQLVTSCValueExpr *expr, SQLVTSCIdentifier *alias, SQLVTSCIdentifier *target);
SQLVTMultiJoin *SQLActFromClause(SQLVTMultiJoin *list);
SQLVTMultiJoin *SQLActNoFromClause();
SQLVTMultiJoin *SQLActFirstTableReference(SQLPTTableReference *ref);
void SQLActAddTableReference(SQLVTMultiJoin *list, SQLPTTableReference *ref);
SQLPTTableReference *SQLActTableForUpdate(SQLPTTable *table, int forUpdate);
SQLPTTableReference *SQLActDerivedTable(SQLVTNode *query, SQLVTSCIdentifier *alias);
SQLPTTableReference *SQLActJoin(int type, SQLPTTableReference *left, SQLPTTableReference *right, SQLVTSCSearchCond *on);
SQLPTTable *SQLActTablePrimary(SQLVTSCIdentifier *name, SQLVTSCIdentifier *correlation);
pSQLVTSCIdentifierDelArray *SQLActFirstIdentifier(SQLVTSCIdentifier *identifier);
void SQLActAppendIdentifier(pSQLVTSCIdentifierDelArray *array, SQLVTSCIdentifier *identifier);
SQLVTHints *SQLActHintStart();
void SQLActRowModeHint(int mode);
void SQLActArrayFetchingHint(Bool enabled);
void SQLActArraySizeHint(SQLVTSCIntegerConst *size);
void SQLActBufferSizeHint(SQLVTSCIntegerConst *size);
void SQLActStringHint(SQLVTSCValueExpr *text);
void SQLActOrderedHint();
void SQLActNoHintsHint();
void SQLActIndexHintStart();
void SQLActIndexNumber(SQLVTSCIntegerConst *number);
void SQLActIndexHint(SQLVTSCIdentifier *table, int order);
SQLVTSCSearchCond *SQLActAnd(SQLVTSCSearchCond *left, SQLVTSCSearchCond *right);
SQLVTSCSearchCond *SQLActOr(SQLVTSCSearchCond *left, SQLVTSCSearchCond *right);
SQLVTSCSearchCond *SQLActNot(SQLVTSCSearchCond *operand);
SQLVTSCSearchCond *SQLActComparison(SQLVTSCRowValueConstr *left, int op, SQLVTSCRowValueConstr *right);
SQLVTSCSearchCond *SQLActBetween(SQLVTSCRowValueConstr *value, int negated, SQLVTSCRowValueConstr *lower,
                                 SQLVTSCRowValueConstr *upper, Bool inRange);
// Expects three entries even without an ESCAPE part, whose entry is then null. Raises 42I82 in
// ANSI mode.
SQLVTSCSearchCond *SQLActAlike(SQLVTSCRowValueConstr *value, int negated, SQLVTSCValueExpr *pattern,
                               SQLVTSCValueExpr *escape);
// Expects two entries only, since this form has no escape part.
SQLVTSCSearchCond *SQLActRegexpLike(SQLVTSCRowValueConstr *value, int negated, SQLVTSCValueExpr *pattern);
// Expects three entries like ALIKE, but with the opposite mode rule: here a non-null escape
// requires ANSI mode.
SQLVTSCSearchCond *SQLActLike(SQLVTSCRowValueConstr *value, int negated, SQLVTSCValueExpr *pattern,
                              SQLVTSCValueExpr *escape);
SQLVTSCSearchCond *SQLActExists(SQLVTNode *query);
// The value must be an implicit row, that is a single value without a braced list; otherwise 42I26
// is raised. The same holds for the value of the set form below, but not for its set.
SQLVTSCSearchCond *SQLParseBuildInSubquery(SQLVTSCRowValueConstr *value, int negated, SQLVTNode *query);
SQLVTSCSearchCond *SQLParseBuildInSet(SQLVTSCRowValueConstr *value, int negated, SQLVTSCRowValueConstr *set);
SQLVTSCSearchCond *SQLParseBuildIsNull(SQLVTSCRowValueConstr *value, int negated);
SQLVTSCSearchCond *SQLActRefers(SQLVTSCRowValueConstr *from, SQLVTSCIdentifier *foreignKey, SQLVTSCIdentifier *to,
                                pSQLVTSCIdentifierDelArray *path, int mode);
SQLVTSCIdentifier *SQLActPathElement(SQLVTSCIdentifier *element);
SQLVTSCValueExpr *SQLActEscapeLiteral(SQLVTSCValueExpr *literal);
SQLVTSCRowValueConstr *SQLActFirstRowValue(SQLVTSCValueExpr *value, Bool currentLine);
void SQLActAppendRowValue(SQLVTSCRowValueConstr *row, SQLVTSCValueExpr *value);
SQLVTNode *SQLActSubquery(SQLVTNode *query, SQLVTHints *hints);
void SQLActSubqueryStart();
SQLVTSCRowValueConstr *SQLActImplicitRow(SQLVTSCValueExpr *value);
SQLVTSCValueExpr *SQLActArithmetic(int op, SQLVTSCValueExpr *left, SQLVTSCValueExpr *right);
SQLVTSCValueExpr *SQLActScalarSubquery(SQLVTNode *query);
void SQLActSetFunctionUsed();
SQLVTSCValueExpr *SQLActCast(SQLVTSCValueExpr *operand, int type, int length, int fixed);
int SQLActCastLength(SQLVTSCIntegerConst *length);
SQLVTSCValueExpr *SQLActExtract(int field, SQLVTSCValueExpr *value);
SQLVTSCValueExpr *SQLActMLFunction(int kind, SQLVTSCIdentifier *column, SQLVTSCValueExpr *language);
SQLVTSCValueExpr *SQLActDefaultLanguage();
SQLVTSCValueExpr *SQLActSubstr(SQLVTSCValueExpr *string, SQLVTSCValueExpr *start, SQLVTSCValueExpr *length);
SQLVTSCValueExpr *SQLActIndexing(SQLVTSCIdentifier *column, SQLVTSCValueExpr *index);
// Consumes three entries: column, values and length, the last of which may be null. The list must
// hold one or two values, and it is deleted once they have been taken out.
SQLVTSCValueExpr *SQLActColumnCall(SQLVTSCIdentifier *column, SQLVTSCValueExprList *values, SQLVTSCValueExpr *length);
SQLVTSCValueExprList *SQLActFirstIndex(SQLVTSCValueExpr *value);
void SQLActPrependIndex(SQLVTSCValueExprList *list, SQLVTSCValueExpr *value);
SQLVTSCValueExpr *SQLActTrim(SQLTrimSpec trimSide, SQLVTSCValueExpr *character, SQLVTSCValueExpr *source,
                             SQLVTSCValueExpr *lineOf, int parts);
SQLVTSCValueExpr *SQLActConvertTZ(SQLVTSCValueExpr *value, SQLVTSCValueExpr *from, SQLVTSCValueExpr *to);
SQLVTSCValueExpr *SQLActFold(Bool upper, SQLVTSCValueExpr *value);
SQLVTSCValueExpr *SQLActCase(int kind, SQLVTSCValueExpr *operand, SQLVTSCCaseWhenClauseList *clauses,
                             SQLVTSCValueExpr *elseValue);
void SQLActRememberLine();
SQLVTSCCaseWhenClauseList *SQLActFirstWhen(SQLVTSCCaseWhenClause *clause);
void SQLActAppendWhen(SQLVTSCCaseWhenClauseList *list, SQLVTSCCaseWhenClause *clause);
SQLVTSCCaseWhenClauseList *SQLActCoalesceList(SQLVTSCValueExpr *first, SQLVTSCValueExpr *second);
SQLVTSCCaseWhenClause *SQLActWhen(SQLVTSCValueExpr *value, SQLVTSCSearchCond *condition, SQLVTSCValueExpr *result);
SQLVTSCValueExpr *SQLActEnumDescription(Bool textContent, SQLVTSCIdentifier *column, SQLVTSCStringConst *language);
SQLVTSCStringConst *SQLActStringConstOf(SQLVTSCValueExpr *literal);
// Consumes three entries and deletes the three constants, leaving one date constant in their
// place.
SQLVTSCValueExpr *SQLActDateToNum(SQLVTSCIntegerConst *year, SQLVTSCIntegerConst *month, SQLVTSCIntegerConst *day);
SQLVTSCValueExpr *SQLActCurrentDate();
SQLVTSCValueExpr *SQLActCurrentTimestamp();
SQLVTSCValueExpr *SQLActSetFunction(int function, SQLVTSCValueExpr *argument);
// A non-null name must be the top entry and is used up by the call; null asks for a parameter
// without a name and expects no entry.
SQLVTSCValueExpr *SQLActParameter(SQLVTSCIdentifier *name);
// The text includes the one-character marker before the name, which is skipped.
SQLVTSCIdentifier *SQLActNamedParameter(const char *text);
SQLVTSCValueExpr *SQLActEnumConstant(SQLVTSCIdentifier *name);
SQLVTSCValueExpr *SQLActIntegerConst(int value);
// Takes over one token, or two with a qualifier, which must be the top entries. Neither token may
// be used by the caller after the call, even if it throws.
SQLVTSCIdentifier *SQLActIdentifier(SQLVTSCIdentifier::String *qualifier, SQLVTSCIdentifier::String *name);
SQLVTSCIdentifier::String *SQLActToken(const char *text, Bool delimited);
// With cString set, the text has one prefix character before the opening quote, and backslash
// escapes are resolved.
SQLVTSCValueExpr *SQLActStringLiteral(const char *text, Bool cString);
// Expects one prefix character, a quote, the hex digits and a closing quote.
SQLVTSCValueExpr *SQLActRawLiteral(const char *text);
SQLVTSCIntegerConst *SQLActUnsignedInteger(const char *text);
// The sign comes separately because the text holds the number alone; the same goes for the
// interval action.
SQLVTSCValueExpr *SQLActRealLiteral(int negative, const char *text);
SQLVTSCValueExpr *SQLActDateLiteral(const char *text);
SQLVTSCValueExpr *SQLActTimestampLiteral(const char *text);
// The returned pointer stays valid only until the next call, because one buffer serves all calls.
const char *SQLActIntervalText(const char *text);
SQLVTSCValueExpr *SQLActInterval(int negative, const char *text, Bool seconds);
