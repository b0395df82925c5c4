/* The SQL grammar: statements, queries, hints, conditions, expressions and literals. Every
   object-valued symbol registers exactly one entry (null for an absent part) on the parse's
   object stack until the action of a larger symbol adopts it. */
%code top {
#include <cstddef>
void *SQLParseStackAlloc(size_t size);
void SQLParseStackFree(void *block);
#define YYMALLOC SQLParseStackAlloc
#define YYFREE SQLParseStackFree
#define YYINITDEPTH 150
}

%code requires {
#include "sql/include/SQLBasicTypes.h"
class SQLVTNode; class SQLVTSCSearchCond; class SQLVTSCValueExpr; class SQLVTSCRowValueConstr;
class SQLVTSCIdentifier; class SQLPTTableReference; class SQLPTTable; class SQLVTMultiJoin;
class SQLVTSelectList; class SQLVTSelectItem; class pSQLVTSCIdentifierDelArray; class SQLVTSortSpecList;
class SQLVTSortSpec; class SQLVTSetClauseList; class SQLVTSetClause; class SQLVTSCCaseWhenClauseList;
class SQLVTSCCaseWhenClause; class SQLVTSCValueExprList; class SQLVTHints; class SQLVTSCStringConst;
class SQLVTSCIntegerConst;
#include "sql/VTSC/SQLVTSCIdentifier.h"
}

%code {
#include "sql/Statement/SQLParseActions.h"
#include "sql/PTNode/SQLPTTable.h"
#include "sql/VTNode/SQLVTHints.h"
#include "sql/VTNode/SQLVTMultiJoin.h"
#include "sql/VTNode/SQLVTSelectList.h"
#include "sql/VTNode/SQLVTUpdateDelete.h"
#include "sql/VTSC/SQLVTSCCase.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"
#include "sql/VTSC/pSQLVTSCIdentifierDelArray.h"
}

%define api.prefix {sql_yy}
%define parse.error simple

%union {
    SQLVTNode *node;
    SQLVTSCSearchCond *cond;
    SQLVTSCValueExpr *expr;
    SQLVTSCRowValueConstr *row;
    SQLVTSCIdentifier *ident;
    SQLVTSCIdentifier::String *str;
    SQLPTTableReference *ref;
    SQLPTTable *ptable;
    SQLVTMultiJoin *mj;
    SQLVTSelectList *slist;
    SQLVTSelectItem *sitem;
    pSQLVTSCIdentifierDelArray *idarr;
    SQLVTSortSpecList *sortlist;
    SQLVTSortSpec *sortspec;
    SQLVTSetClauseList *setlist;
    SQLVTSetClause *setclause;
    SQLVTSCCaseWhenClauseList *whenlist;
    SQLVTSCCaseWhenClause *when;
    SQLVTSCValueExprList *exprlist;
    SQLVTHints *hints;
    SQLVTSCStringConst *sconst;
    SQLVTSCIntegerConst *iconst;
    int num;
    const char *text;
    struct { int type; int length; int fixed; } cast;
}

%token <text> IDENTIFIER DOTTED_NAME DELIMITED_IDENTIFIER STRING_LITERAL C_STRING_LITERAL RAW_LITERAL
%token <text> INTEGER_LITERAL REAL_LITERAL PARAMETER_NAME UNKNOWN_CHAR
%token HASH_GT HASH_GE HASH_LT HASH_LE GE LE NE CONCAT AS_SET DATE_NUM DATE_TO_NUM
%token ALIKE ALL AND ARRAY AS ASC AVG BETWEEN BOTH BUFFER BY CASE CAST CHAR CLEAR CLEARUNREF COALESCE
%token CONVERT_TZ COUNT CROSS CURRENT_DATE CURRENT_TIMESTAMP DATE DAY DELETE DESC DISTINCT ELSE EMPTY END
%token ENUM_DESCRIPTION ESCAPE EXISTS EXTRACT FETCHING FIRST FOR FROM FULL GROUP HAVING HINT HINTS HOUR IN
%token INDEX INNER INRANGE INTEGER INTERVAL IS JOIN LAST LEADING LEFT LIKE LOWER MAX MIN MINUTE
%token ML_CHECK_IN_LANG ML_LANG_OF ML_ONE_LANG MONTH NO NOT NULL_ ON OR ORDER ORDERED OUTER PATH PREPARED
%token RAW REAL REFERS REGEXP_LIKE REPEAT RETRY RIGHT ROW ROWS SECOND SELECT SET SETUNREF SIZE SKIP STRING
%token SUBHINT SUBSTRING SUM TEXT_CONTENT THEN TIMESTAMP TO TRAILING TRIM UNION UNREF UPDATE UPPER USE
%token VARCHAR WHEN WHERE WITH YEAR

%left OR
%left AND
%precedence NOT
%left '+' '-' '&' CONCAT
%left '*' '/' '\\'

%type <node> select_statement delete_statement update_statement query_expression query_specification subquery
%type <node> scalar_subquery_node
%type <sortlist> order_by_clause sort_spec_list
%type <sortspec> sort_spec
%type <num> ordering retry_clause retry_repeat row_mode_clause union_quantifier set_quantifier for_update
%type <num> join_type not_word minus_sign set_function_name trim_spec datetime_field unref_mode index_order comp_op hash_comp_op
%type <hints> hint_clause subhint_clause hint_start subhint_start
%type <setlist> set_clause_list
%type <setclause> set_clause
%type <expr> set_value value_expression parameter date_function date_literal timestamp_literal integer_literal
%type <expr> real_literal string_literal raw_literal empty_constant enum_constant interval_literal
%type <expr> case_expression enum_description text_content fold_function set_function case_result else_clause
%type <expr> substring_length substring_for trim_character escape_clause escape_value like_pattern ml_language_argument
%type <iconst> unsigned_integer
%type <slist> select_list
%type <sitem> select_item
%type <ident> select_item_target named_parameter correlation column_reference name enum_name refers_from
%type <sconst> language_argument
%type <str> dotted_name identifier
%type <mj> from_clause table_reference_list
%type <ref> table_reference derived_table joined_table
%type <ptable> table_primary
%type <cond> where_clause where_condition search_condition having_clause predicate refers_predicate
%type <idarr> group_by_clause grouping_column_list refers_path path_element_list
%type <row> row_value_constructor row_value_list in_value_list
%type <whenlist> simple_when_list searched_when_list coalesce_list
%type <when> simple_when_clause searched_when_clause
%type <exprlist> index_list
%type <cast> cast_target
%type <text> interval_string

%start statement

%%

statement
    : select_statement  { SQLActStatement(SQL_STMT_SELECT); }
    | delete_statement  { SQLActStatement(SQL_STMT_DELETE); }
    | update_statement  { SQLActStatement(SQL_STMT_UPDATE); }
    ;

select_statement
    : query_expression order_by_clause row_mode_clause hint_clause
        { $$ = SQLParseBuildSelect($1, $2, $3, $4); }
    ;

delete_statement
    : DELETE FROM table_primary where_clause  { $$ = SQLParseBuildDelete($3, $4); }
    ;

update_statement
    : UPDATE table_primary SET set_clause_list where_clause  { $$ = SQLParseBuildUpdate($2, $4, $5); }
    ;

order_by_clause
    : ORDER BY sort_spec_list retry_clause  { $$ = $3; $$->SetRetryMode(static_cast<SQLRetryClauseType>($4)); }
    | %empty  { $$ = SQLParsePush<SQLVTSortSpecList>(nullptr); }
    ;

sort_spec_list
    : sort_spec  { $$ = SQLActFirstSortSpec($1); }
    | sort_spec_list ',' sort_spec  { $$ = $1; SQLActAppendSortSpec($1, $3); }
    ;

sort_spec
    : column_reference ordering  { $$ = SQLActSortSpecColumn($1, $2); }
    | unsigned_integer ordering  { $$ = SQLActSortSpecNumber($1, $2); }
    ;

ordering : ASC { $$ = 0; } | DESC { $$ = 1; } | %empty { $$ = 0; } ;

retry_clause : WITH RETRY retry_repeat { $$ = 1 + $3; } | %empty { $$ = 0; } ;

retry_repeat : REPEAT LAST ROW { $$ = 1; } | %empty { $$ = 0; } ;

row_mode_clause
    : AS_SET SET WITH row_count ROWS  { $$ = 0; }
    | AS_SET PREPARED SET prepared_set_rows  { $$ = 1; }
    | %empty  { $$ = 0; }
    ;

prepared_set_rows : WITH row_count ROWS | %empty ;

row_count
    : unsigned_integer  { SQLActMaxRowsConstant($1); }
    | named_parameter  { SQLActMaxRowsParameter($1); }
    ;

set_clause_list
    : set_clause  { $$ = SQLActFirstSetClause($1); }
    | set_clause_list ',' set_clause  { $$ = $1; SQLActAppendSetClause($1, $3); }
    ;

set_clause
    : column_reference '=' set_value  { $$ = SQLActSetClause($1, $3); }
    ;

set_value
    : parameter | date_function | date_literal | timestamp_literal | integer_literal | real_literal
    | string_literal | raw_literal | empty_constant | enum_constant
    ;

query_expression
    : query_expression UNION union_quantifier query_specification  { $$ = SQLActUnion($1, $3, $4); }
    | query_specification
    ;

union_quantifier : ALL { $$ = 1; } | %empty { $$ = 0; } ;

query_specification
    : SELECT query_start set_quantifier for_update select_list select_list_end from_clause where_clause
      group_by_clause having_clause subhint_clause
        { $$ = SQLParseBuildQuerySpec($3, $4, $5, $7, $8, $9, $10, $11); }
    ;

query_start : %empty { SQLActQueryStart(); } ;

select_list_end : %empty { SQLActSelectListEnd(); } ;

set_quantifier : DISTINCT { $$ = 1; } | ALL { $$ = 0; } | %empty { $$ = 0; } ;

for_update : FOR UPDATE { $$ = 1; } | %empty { $$ = 0; } ;

select_list
    : select_item  { $$ = SQLActFirstSelectItem($1); }
    | select_list ',' select_item  { $$ = $1; SQLActAppendSelectItem($1, $3); }
    ;

select_item
    : '*'  { $$ = SQLActSelectStar(); }
    | identifier '.' '*'  { $$ = SQLActSelectTableStar($1); }
    | value_expression correlation select_item_target  { $$ = SQLActSelectExpr($1, $2, $3); }
    ;

select_item_target : named_parameter | %empty { $$ = SQLParsePush<SQLVTSCIdentifier>(nullptr); } ;

from_clause
    : FROM table_reference_list  { $$ = SQLActFromClause($2); }
    | %empty  { $$ = SQLActNoFromClause(); }
    ;

table_reference_list
    : table_reference  { $$ = SQLActFirstTableReference($1); }
    | table_reference_list ',' table_reference  { $$ = $1; SQLActAddTableReference($1, $3); }
    ;

table_reference
    : table_primary for_update  { $$ = SQLActTableForUpdate($1, $2); }
    | derived_table
    | joined_table
    ;

derived_table
    : '(' query_expression ')' as_word name  { $$ = SQLActDerivedTable($2, $5); }
    ;

joined_table
    : table_reference join_type JOIN table_reference ON search_condition  { $$ = SQLActJoin($2, $1, $4, $6); }
    | '(' joined_table ')'  { $$ = $2; }
    ;

join_type
    : LEFT outer_word { $$ = 1; } | RIGHT outer_word { $$ = 2; } | FULL outer_word { $$ = 3; }
    | inner_word { $$ = 0; }
    ;

outer_word : OUTER | %empty ;
inner_word : INNER | %empty ;
as_word : AS | %empty ;

table_primary
    : name correlation  { $$ = SQLActTablePrimary($1, $2); }
    ;

correlation : as_word name { $$ = $2; } | %empty { $$ = SQLParsePush<SQLVTSCIdentifier>(nullptr); } ;

where_clause
    : WHERE where_condition  { $$ = $2; }
    | %empty  { $$ = SQLParsePush<SQLVTSCSearchCond>(nullptr); }
    ;

group_by_clause
    : GROUP BY grouping_column_list  { $$ = $3; }
    | %empty  { $$ = SQLParsePush<pSQLVTSCIdentifierDelArray>(nullptr); }
    ;

grouping_column_list
    : column_reference  { $$ = SQLActFirstIdentifier($1); }
    | grouping_column_list ',' column_reference  { $$ = $1; SQLActAppendIdentifier($1, $3); }
    ;

having_clause
    : HAVING search_condition  { $$ = $2; }
    | %empty  { $$ = SQLParsePush<SQLVTSCSearchCond>(nullptr); }
    ;

hint_clause
    : HINT hint_start hint_list  { $$ = $2; }
    | %empty  { $$ = SQLParsePush<SQLVTHints>(nullptr); }
    ;

subhint_clause
    : SUBHINT subhint_start hint_list  { $$ = $2; }
    | %empty  { $$ = SQLParsePush<SQLVTHints>(nullptr); }
    ;

hint_start : %empty { $$ = SQLActHintStart(); } ;
subhint_start : %empty { $$ = SQLActHintStart(); } ;

hint_list : hint | hint AND hint_list ;

hint
    : ALL ROWS  { SQLActRowModeHint(0); }
    | FIRST ROWS  { SQLActRowModeHint(1); }
    | ARRAY FETCHING  { SQLActArrayFetchingHint(true); }
    | NO ARRAY FETCHING  { SQLActArrayFetchingHint(false); }
    | ARRAY SIZE unsigned_integer  { SQLActArraySizeHint($3); }
    | BUFFER unsigned_integer ROWS  { SQLActBufferSizeHint($2); }
    | string_literal  { SQLActStringHint($1); }
    | ORDERED  { SQLActOrderedHint(); }
    | NO HINTS  { SQLActNoHintsHint(); }
    | USE INDEX index_hint_start index_number_list ON name index_order  { SQLActIndexHint($6, $7); }
    ;

index_hint_start : %empty { SQLActIndexHintStart(); } ;

index_number_list : index_number | index_number ',' index_number_list ;

index_number : unsigned_integer { SQLActIndexNumber($1); } ;

index_order : ASC { $$ = 1; } | DESC { $$ = 2; } | %empty { $$ = 0; } ;

search_condition
    : search_condition AND search_condition  { $$ = SQLActAnd($1, $3); }
    | search_condition OR search_condition  { $$ = SQLActOr($1, $3); }
    | NOT search_condition  { $$ = SQLActNot($2); }
    | '(' search_condition ')'  { $$ = $2; }
    | predicate
    ;

where_condition
    : where_condition AND where_condition  { $$ = SQLActAnd($1, $3); }
    | where_condition OR where_condition  { $$ = SQLActOr($1, $3); }
    | NOT where_condition  { $$ = SQLActNot($2); }
    | '(' where_condition ')'  { $$ = $2; }
    | predicate
    | refers_predicate
    ;

predicate
    : row_value_constructor comp_op row_value_constructor  { $$ = SQLActComparison($1, $2, $3); }
    | row_value_constructor hash_comp_op row_value_constructor  { $$ = SQLActComparison($1, $2, $3); }
    | row_value_constructor not_word BETWEEN row_value_constructor AND row_value_constructor
        { $$ = SQLActBetween($1, $2, $4, $6, false); }
    | row_value_constructor not_word INRANGE row_value_constructor AND row_value_constructor
        { $$ = SQLActBetween($1, $2, $4, $6, true); }
    | row_value_constructor not_word ALIKE like_pattern escape_clause  { $$ = SQLActAlike($1, $2, $4, $5); }
    | row_value_constructor not_word REGEXP_LIKE like_pattern  { $$ = SQLActRegexpLike($1, $2, $4); }
    | row_value_constructor not_word LIKE like_pattern escape_clause  { $$ = SQLActLike($1, $2, $4, $5); }
    | EXISTS '(' subquery ')'  { $$ = SQLActExists($3); }
    | row_value_constructor not_word IN '(' subquery ')'  { $$ = SQLParseBuildInSubquery($1, $2, $5); }
    | row_value_constructor not_word IN '(' in_value_list ')'  { $$ = SQLParseBuildInSet($1, $2, $5); }
    | row_value_constructor IS not_word NULL_  { $$ = SQLParseBuildIsNull($1, $3); }
    ;

refers_predicate
    : row_value_constructor refers_from REFERS TO column_reference refers_path unref_mode
        { $$ = SQLActRefers($1, $2, $5, $6, $7); }
    ;

refers_from : FROM column_reference { $$ = $2; } | %empty { $$ = SQLParsePush<SQLVTSCIdentifier>(nullptr); } ;

refers_path
    : PATH path_element_list  { $$ = $2; }
    | %empty  { $$ = SQLParsePush<pSQLVTSCIdentifierDelArray>(nullptr); }
    ;

path_element_list
    : column_reference  { $$ = SQLActFirstIdentifier(SQLActPathElement($1)); }
    | path_element_list ',' column_reference  { $$ = $1; SQLActAppendIdentifier($1, SQLActPathElement($3)); }
    ;

unref_mode
    : UNREF SKIP { $$ = 1; } | UNREF CLEAR { $$ = 2; } | UNREF CLEARUNREF { $$ = 3; } | UNREF SETUNREF { $$ = 4; }
    | %empty { $$ = 5; }
    ;

comp_op : '=' { $$ = 0; } | NE { $$ = 1; } | '<' { $$ = 2; } | '>' { $$ = 3; } | LE { $$ = 4; } | GE { $$ = 5; } ;
hash_comp_op : HASH_LT { $$ = 6; } | HASH_GT { $$ = 7; } | HASH_LE { $$ = 8; } | HASH_GE { $$ = 9; } ;
not_word : NOT { $$ = 1; } | %empty { $$ = 0; } ;

like_pattern : string_literal | parameter ;

escape_clause : ESCAPE escape_value { $$ = $2; } | %empty { $$ = SQLParsePush<SQLVTSCValueExpr>(nullptr); } ;

escape_value : string_literal { $$ = SQLActEscapeLiteral($1); } | parameter ;

in_value_list
    : value_expression  { $$ = SQLActFirstRowValue($1, true); }
    | in_value_list ',' value_expression  { $$ = $1; SQLActAppendRowValue($1, $3); }
    ;

subquery
    : subquery_start query_expression hint_clause  { $$ = SQLActSubquery($2, $3); }
    ;

subquery_start : %empty { SQLActSubqueryStart(); } ;

scalar_subquery_node : subquery ;

row_value_constructor
    : value_expression  { $$ = SQLActImplicitRow($1); }
    | '{' row_value_list '}'  { $$ = $2; }
    ;

row_value_list
    : value_expression  { $$ = SQLActFirstRowValue($1, false); }
    | row_value_list ',' value_expression  { $$ = $1; SQLActAppendRowValue($1, $3); }
    ;

value_expression
    : value_expression '+' value_expression  { $$ = SQLActArithmetic('+', $1, $3); }
    | value_expression '-' value_expression  { $$ = SQLActArithmetic('-', $1, $3); }
    | value_expression '*' value_expression  { $$ = SQLActArithmetic('*', $1, $3); }
    | value_expression '/' value_expression  { $$ = SQLActArithmetic('/', $1, $3); }
    | value_expression '\\' value_expression  { $$ = SQLActArithmetic('\\', $1, $3); }
    | value_expression '&' value_expression  { $$ = SQLActArithmetic('&', $1, $3); }
    | value_expression CONCAT value_expression  { $$ = SQLActArithmetic('|', $1, $3); }
    | '(' value_expression ')'  { $$ = $2; }
    | '(' scalar_subquery_node ')'  { $$ = SQLActScalarSubquery($2); }
    | case_expression | enum_description | text_content | fold_function
    | column_reference  { $$ = $1; }
    | date_function
    | set_function  { $$ = $1; SQLActSetFunctionUsed(); }
    | parameter | date_literal | timestamp_literal | integer_literal | interval_literal | real_literal
    | string_literal | raw_literal | empty_constant
    | CAST '(' value_expression AS cast_target ')'  { $$ = SQLActCast($3, $5.type, $5.length, $5.fixed); }
    | EXTRACT '(' datetime_field FROM value_expression ')'  { $$ = SQLActExtract($3, $5); }
    | ML_ONE_LANG '(' column_reference ml_language_argument ')'  { $$ = SQLActMLFunction(0, $3, $4); }
    | ML_LANG_OF '(' column_reference ml_language_argument ')'  { $$ = SQLActMLFunction(1, $3, $4); }
    | ML_CHECK_IN_LANG '(' column_reference ml_language_argument ')'  { $$ = SQLActMLFunction(2, $3, $4); }
    | string_literal '(' value_expression substring_length ')'  { $$ = SQLActSubstr($1, $3, $4); }
    | raw_literal '(' value_expression substring_length ')'  { $$ = SQLActSubstr($1, $3, $4); }
    | parameter '(' value_expression substring_length ')'  { $$ = SQLActSubstr($1, $3, $4); }
    | SUBSTRING '(' value_expression FROM value_expression substring_for ')'  { $$ = SQLActSubstr($3, $5, $6); }
    | column_reference '[' value_expression ']'  { $$ = SQLActIndexing($1, $3); }
    | column_reference '(' index_list substring_length ')'  { $$ = SQLActColumnCall($1, $3, $4); }
    | TRIM '(' value_expression ')'  { $$ = SQLActTrim(SQL_TRIM_BOTH, nullptr, $3, $3, 1); }
    | TRIM '(' value_expression FROM value_expression ')'  { $$ = SQLActTrim(SQL_TRIM_BOTH, $3, $5, $3, 2); }
    | TRIM '(' trim_spec trim_character FROM value_expression ')'
        { $$ = SQLActTrim(static_cast<SQLTrimSpec>($3), $4, $6, $6, 2); }
    | CONVERT_TZ '(' value_expression ',' value_expression ',' value_expression ')'
        { $$ = SQLActConvertTZ($3, $5, $7); }
    ;

cast_target
    : CHAR  { $$.type = JSQL_STRING; $$.length = 1; $$.fixed = 1; }
    | CHAR '(' unsigned_integer ')'  { $$.type = JSQL_STRING; $$.length = SQLActCastLength($3); $$.fixed = 1; }
    | DATE  { $$.type = JSQL_DATE; $$.length = 0; $$.fixed = 0; }
    | INTEGER  { $$.type = JSQL_INTEGER; $$.length = 0; $$.fixed = 0; }
    | REAL  { $$.type = JSQL_REAL; $$.length = 0; $$.fixed = 0; }
    | RAW  { $$.type = JSQL_RAW; $$.length = 0; $$.fixed = 0; }
    | STRING  { $$.type = JSQL_STRING; $$.length = 0; $$.fixed = 0; }
    | TIMESTAMP  { $$.type = JSQL_TIMESTAMP; $$.length = 0; $$.fixed = 0; }
    | VARCHAR '(' unsigned_integer ')'  { $$.type = JSQL_STRING; $$.length = SQLActCastLength($3); $$.fixed = 0; }
    ;

ml_language_argument
    : ',' string_literal  { $$ = $2; }
    | %empty  { $$ = SQLActDefaultLanguage(); }
    ;

index_list
    : value_expression  { $$ = SQLActFirstIndex($1); }
    | value_expression ',' index_list  { $$ = $3; SQLActPrependIndex($3, $1); }
    ;

substring_length : ';' value_expression { $$ = $2; } | %empty { $$ = SQLParsePush<SQLVTSCValueExpr>(nullptr); } ;
substring_for : FOR value_expression { $$ = $2; } | %empty { $$ = SQLParsePush<SQLVTSCValueExpr>(nullptr); } ;

trim_spec : BOTH { $$ = SQL_TRIM_BOTH; } | TRAILING { $$ = SQL_TRIM_TRAILING; } | LEADING { $$ = SQL_TRIM_LEADING; } ;
trim_character : value_expression | %empty { $$ = SQLParsePush<SQLVTSCValueExpr>(nullptr); } ;

fold_function
    : UPPER '(' value_expression ')'  { $$ = SQLActFold(true, $3); }
    | LOWER '(' value_expression ')'  { $$ = SQLActFold(false, $3); }
    ;

datetime_field
    : YEAR { $$ = 0; } | MONTH { $$ = 1; } | DAY { $$ = 2; } | HOUR { $$ = 3; } | MINUTE { $$ = 4; } | SECOND { $$ = 5; }
    ;

case_expression
    : CASE simple_case_start value_expression simple_when_list else_clause END  { $$ = SQLActCase(0, $3, $4, $5); }
    | CASE searched_case_start searched_when_list else_clause END  { $$ = SQLActCase(1, nullptr, $3, $4); }
    | COALESCE coalesce_start '(' coalesce_list ')'  { $$ = SQLActCase(2, nullptr, $4, nullptr); }
    ;

simple_case_start : %empty { SQLActRememberLine(); } ;
searched_case_start : %empty { SQLActRememberLine(); } ;
coalesce_start : %empty { SQLActRememberLine(); } ;
enum_description_start : %empty { SQLActRememberLine(); } ;
text_content_start : %empty { SQLActRememberLine(); } ;

simple_when_list
    : simple_when_clause  { $$ = SQLActFirstWhen($1); }
    | simple_when_list simple_when_clause  { $$ = $1; SQLActAppendWhen($1, $2); }
    ;

searched_when_list
    : searched_when_clause  { $$ = SQLActFirstWhen($1); }
    | searched_when_list searched_when_clause  { $$ = $1; SQLActAppendWhen($1, $2); }
    ;

simple_when_clause : WHEN value_expression THEN case_result  { $$ = SQLActWhen($2, nullptr, $4); } ;
searched_when_clause : WHEN search_condition THEN case_result  { $$ = SQLActWhen(nullptr, $2, $4); } ;

coalesce_list
    : value_expression ',' value_expression  { $$ = SQLActCoalesceList($1, $3); }
    | coalesce_list ',' value_expression  { $$ = $1; SQLActAppendWhen($1, SQLActWhen(nullptr, nullptr, $3)); }
    ;

case_result : value_expression | NULL_ { $$ = SQLParsePush<SQLVTSCValueExpr>(nullptr); } ;
else_clause : ELSE case_result { $$ = $2; } | %empty { $$ = SQLParsePush<SQLVTSCValueExpr>(nullptr); } ;

enum_description
    : ENUM_DESCRIPTION enum_description_start '(' column_reference language_argument ')'
        { $$ = SQLActEnumDescription(false, $4, $5); }
    ;

text_content
    : TEXT_CONTENT text_content_start '(' column_reference language_argument ')'
        { $$ = SQLActEnumDescription(true, $4, $5); }
    ;

language_argument
    : ',' string_literal  { $$ = SQLActStringConstOf($2); }
    | %empty  { $$ = SQLParsePush<SQLVTSCStringConst>(nullptr); }
    ;

date_function
    : DATE_TO_NUM '(' unsigned_integer ',' unsigned_integer ',' unsigned_integer ')'  { $$ = SQLActDateToNum($3, $5, $7); }
    | DATE_NUM '(' ')'  { $$ = SQLActCurrentDate(); }
    | CURRENT_DATE  { $$ = SQLActCurrentDate(); }
    | CURRENT_TIMESTAMP  { $$ = SQLActCurrentTimestamp(); }
    ;

set_function
    : COUNT '(' '*' ')'  { $$ = SQLActSetFunction(4, nullptr); }
    | COUNT '(' value_expression ')'  { $$ = SQLActSetFunction(4, $3); }
    | set_function_name '(' value_expression ')'  { $$ = SQLActSetFunction($1, $3); }
    ;

set_function_name : AVG { $$ = 3; } | MAX { $$ = 1; } | MIN { $$ = 0; } | SUM { $$ = 2; } ;

parameter
    : '?'  { $$ = SQLActParameter(nullptr); }
    | named_parameter  { $$ = SQLActParameter($1); }
    ;

named_parameter : PARAMETER_NAME  { $$ = SQLActNamedParameter($1); } ;

enum_constant : enum_name  { $$ = SQLActEnumConstant($1); } ;

empty_constant : EMPTY  { $$ = SQLActIntegerConst(0); } ;

column_reference
    : dotted_name  { $$ = SQLActIdentifier(nullptr, $1); }
    | identifier  { $$ = SQLActIdentifier(nullptr, $1); }
    | identifier '.' dotted_name  { $$ = SQLActIdentifier($1, $3); }
    | identifier '.' identifier  { $$ = SQLActIdentifier($1, $3); }
    ;

name : identifier  { $$ = SQLActIdentifier(nullptr, $1); } ;

enum_name : dotted_name  { $$ = SQLActIdentifier(nullptr, $1); } ;

dotted_name : DOTTED_NAME  { $$ = SQLActToken($1, false); } ;

identifier
    : IDENTIFIER  { $$ = SQLActToken($1, false); }
    | DELIMITED_IDENTIFIER  { $$ = SQLActToken($1, true); }
    ;

string_literal
    : STRING_LITERAL  { $$ = SQLActStringLiteral($1, false); }
    | C_STRING_LITERAL  { $$ = SQLActStringLiteral($1, true); }
    ;

raw_literal : RAW_LITERAL  { $$ = SQLActRawLiteral($1); } ;

unsigned_integer : INTEGER_LITERAL  { $$ = SQLActUnsignedInteger($1); } ;

integer_literal : minus_sign unsigned_integer  { $$ = $2; if ($1) $2->SetValue(-$2->GetValue()); } ;

minus_sign : '-' { $$ = 1; } | %empty { $$ = 0; } ;

real_literal : minus_sign REAL_LITERAL  { $$ = SQLActRealLiteral($1, $2); } ;

date_literal : DATE STRING_LITERAL  { $$ = SQLActDateLiteral($2); } ;

timestamp_literal : TIMESTAMP STRING_LITERAL  { $$ = SQLActTimestampLiteral($2); } ;

interval_literal
    : INTERVAL minus_sign interval_string DAY  { $$ = SQLActInterval($2, $3, false); }
    | INTERVAL minus_sign interval_string SECOND  { $$ = SQLActInterval($2, $3, true); }
    ;

interval_string : STRING_LITERAL  { $$ = SQLActIntervalText($1); } ;

%%
