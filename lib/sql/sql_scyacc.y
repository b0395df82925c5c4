%{
// The role-condition grammar: comparisons of value expressions joined by AND and OR, built
// into the semantic tree's condition and expression nodes over one table.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sql/Exception/SQLException.h"
#include "sql/Parameter/SQLIntegerParameter.h"
#include "sql/Roles/SQLParseSCState.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTSC/SQLVTSCArithmetic.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCLogical.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"
#include "sql/VTSC/SQLVTSCPredicates.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"
#include "sql/VTSC/SQLVTSCStringFunctions.h"

SQLParseSCState sqlParseSCState;

int sql_scyylex();
void sql_scyyerror(const char *);

namespace {

constexpr int kRoleFileCorrupt = 217;

[[noreturn]] void fail(const char *state, const SQLString &message) {
    throw SQLException(state, kRoleFileCorrupt, message);
}

// Registers a new node as pending until another node takes it.
template <class T>
T *made(T *node) {
    sqlParseSCState.pending.push_back(node);
    return node;
}

template <class T>
T *taken(T *node) {
    auto &pending = sqlParseSCState.pending;
    pending.erase(std::remove(pending.begin(), pending.end(), static_cast<SQLVTObject *>(node)), pending.end());
    return node;
}

SQLVTSCSearchCond *comparison(SQLVTSCValueExpr *left, SQLVTSCCompOperator op, SQLVTSCValueExpr *right) {
    auto *leftRow = made(new SQLVTSCGenericRowValueConstr);
    leftRow->Append(taken(left));
    auto *rightRow = made(new SQLVTSCGenericRowValueConstr);
    rightRow->Append(taken(right));
    return made(new SQLVTSCComparison(taken(leftRow), op, taken(rightRow)));
}

SQLVTSCValueExpr *column(const char *name) {
    SQLVTTable *table = sqlParseSCState.table;
    int id = table->GetColumnId(name);
    if (id < 0) fail("QR002", SQLString("Table ") + table->GetName() + " has no column '" + name + "'");
    const SQLColumnDescriptor *descriptor = table->GetColumnDescriptor(id);
    SQLVTSCValueExpr *ref = made(new SQLVTSCColumnRef(0, id, descriptor));
    if (descriptor->type != JSQL_ML_STRING) return ref;
    sqlParseSCState.language->SetUsageIndicator();
    auto *language = made(new SQLVTSCParameterRef(sqlParseSCState.language));
    return made(new SQLVTSCMLOneLang(taken(language), taken(ref)));
}

SQLVTSCValueExpr *integer(const char *text, bool negative) {
    errno = 0;
    long long value = std::strtoll(text, nullptr, 10);
    if (negative) value = -value;
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        fail("QR001", SQLString("Integer literal ") + text + " is out of range");
    return made(new SQLVTSCIntegerConst(static_cast<int>(value)));
}

SQLVTSCValueExpr *real(const char *text, bool negative) {
    errno = 0;
    double value = std::strtod(text, nullptr);
    if (errno == ERANGE && std::fabs(value) > 1.0) fail("QR001", SQLString("Real literal ") + text + " is out of range");
    return made(new SQLVTSCRealConst(negative ? -value : value));
}

template <class Node>
SQLVTSCValueExpr *binary(SQLVTSCValueExpr *left, SQLVTSCValueExpr *right) {
    return made(new Node(taken(left), taken(right)));
}

}  // namespace
%}

%code requires {
class SQLVTSCSearchCond;
class SQLVTSCValueExpr;
}

%define api.prefix {sql_scyy}
%define parse.error simple

%union {
    const char *text;
    SQLVTSCSearchCond *condition;
    SQLVTSCValueExpr *value;
    int op;
}

%token AND OR NE LE GE LONG_LITERAL
%token <text> IDENTIFIER INTEGER_LITERAL REAL_LITERAL STRING_LITERAL
%type <condition> search_condition comparison
%type <value> value_expression
%type <op> comparison_operator

%left OR
%left AND
%left '+' '-' '&'
%left '*' '/' '\\'

%%

condition
    : search_condition  { sqlParseSCState.result = $1; }
    ;

search_condition
    : search_condition OR search_condition   { $$ = made(new SQLVTSCOr(taken($1), taken($3))); }
    | search_condition AND search_condition  { $$ = made(new SQLVTSCAnd(taken($1), taken($3))); }
    | '(' search_condition ')'               { $$ = $2; }
    | comparison
    ;

comparison
    : value_expression comparison_operator value_expression
        { $$ = comparison($1, static_cast<SQLVTSCCompOperator>($2), $3); }
    ;

comparison_operator
    : '='  { $$ = SQL_OP_EQ; }
    | NE   { $$ = SQL_OP_NE; }
    | '<'  { $$ = SQL_OP_LT; }
    | '>'  { $$ = SQL_OP_GT; }
    | LE   { $$ = SQL_OP_LE; }
    | GE   { $$ = SQL_OP_GE; }
    ;

value_expression
    : value_expression '+' value_expression   { $$ = binary<SQLVTSCAdd>($1, $3); }
    | value_expression '-' value_expression   { $$ = binary<SQLVTSCSubtract>($1, $3); }
    | value_expression '&' value_expression   { $$ = binary<SQLVTSCConcatenate>($1, $3); }
    | value_expression '*' value_expression   { $$ = binary<SQLVTSCMultiply>($1, $3); }
    | value_expression '/' value_expression   { $$ = binary<SQLVTSCDivide>($1, $3); }
    | value_expression '\\' value_expression  { $$ = binary<SQLVTSCModulo>($1, $3); }
    | '(' value_expression ')'                { $$ = $2; }
    | IDENTIFIER                              { $$ = column($1); }
    | INTEGER_LITERAL                         { $$ = integer($1, false); }
    | '-' INTEGER_LITERAL                     { $$ = integer($2, true); }
    | REAL_LITERAL                            { $$ = real($1, false); }
    | '-' REAL_LITERAL                        { $$ = real($2, true); }
    | STRING_LITERAL
        { $$ = made(new SQLVTSCStringConst($1, static_cast<unsigned>(std::strlen($1)), SQLVTSCStringConst::AsIs)); }
    ;

%%

void sql_scyyerror(const char *) {
    if (sqlParseSCState.atEnd) fail("QR000", "Unexpected end of condition");
    fail("QR000", SQLString("Unexpected token '") + sql_scyyCurrentTokenForMessage() + "'");
}
