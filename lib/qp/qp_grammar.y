/* The grammar of the classic query language. The lexer is hand-written (qp_yy_lex); the
   value of a terminal is its token record. There are no error-recovery rules: the first
   syntax error ends the parse. */
%code top {
/* Stacks start with room for 150 states and double as needed; a stack that cannot grow
   ends the parse with the syntax error's report. */
#define YYINITDEPTH 150
}

%code requires {
#include "qp/qp_lex.h"
}

%code requires {
#include "qp/qpc_tree.h"
}

%code {
#include "qp/qp_actions.h"
#include "qp/qp_oper.h"
#include "qp/qp_parse.h"
#include "qp/qp_trace.h"
#include "qp/qp_types.h"
#include "qp/qpc_conditions.h"
#include "qp/qpc_hostvars.h"
#include "qp/qpc_callbacks.h"
#include "qp/qpc_hint_clause.h"
#include "qp/qpc_operands.h"
#include "qp/qpc_predicates.h"
#include "qp/qpc_references.h"
#include "qp/qpc_retry.h"
#include "qp/qpc_select.h"
#include "qp/qpc_tables.h"

static int qpc_yylex(void);
// The IN condition whose value list is being read.
static QpExprNode *in_condition;
static void qpc_yyerror(const char *message);
}

%define api.prefix {qpc_yy}
%union {
    const QpToken *tok;
    QpOperand *op;
    QpOperandList *list;
    QpExprNode *node;
    QpcSubexprRec *index;
    QpcSelPart *sel;
    QpcQuery *query;
    int code;
}
%define parse.error simple
/* A syntax error is found before any reduction on the offending token, so no semantic
   action (select completion after an empty FROM clause, say) runs on a broken statement. */
%define lr.default-reduction consistent
%expect 0

%token <tok> LP 258 RP 259 LB 260 RB 261 OR 262 AND 263 NOT 264 ADD 265 SUB 266 CAT 267 MUL 268
%token <tok> DIV 269 MOD 270 SELECT 272 UPDATE 273 DELETE 274 FROM 275 WHERE 276 GROUP 277 BY 278
%token <tok> HAVING 279 ORDER 280 ASC 281 DESC 282 EQ 283 NE 284 BETWEEN 285 INRANGE 286 ALIKE 287
%token <tok> ESCAPE 288 LIKE 289 IN 290 EXISTS 291 GT 292 C_GT 293 GE 294 C_GE 295 LT 296 C_LT 297
%token <tok> LE 298 C_LE 299 REFERRED 300 REFERS 301 TO 302 PATH 303 UNREF 304 SKIP 305 CLEAR 306
%token <tok> SETUNREF 307 CLEARUNREF 308 DATE_NUM 309 DATE_TO_NUM 310 DATE 311 EMPTY 312 HOSTVAR 313
%token <tok> IDENT 314 STRING 315 REAL 316 INTEGER 317 TABLESTAR 318 TIMESTAMP 319 CURRENT_DATE 320
%token <tok> CURRENT_TIMESTAMP 321 COUNT 322 MAX 323 MIN 324 AVG 325 SUM 326 FOR 327 USING 328
%token <tok> LS 329 RS 330 COMMA 331 SEMICOL 332 AS 333 PREPARED 334 SET 335 WITH 336 ROWS 337
%token <tok> RETRY 338 REPEAT 339 LAST 340 ROW 341 EOL 342 HINT 343 USE 344 INDEX 345 ON 346
%token <tok> ARRAY 347 FETCHING 348 ALL 349 FIRST 350 BUFFER 351 SIZE 352 ORDERED 353 NO 354
%token <tok> HINTS 355

%type <op> operand integer_const real_const expr braced_list comparand date_number date_value aggregate_call
%type <op> set_value ref_operand
%type <sel> select_expr
%type <query> subquery
%type <tok> using_opt count_arg
%type <code> aggregate not_opt direction_opt index_order_opt retry_opt unref_mode
%type <list> expr_list
%type <node> condition predicate comparison in_predicate exists_predicate alike_predicate like_predicate
%type <node> range_predicate in_head reference_predicate
%type <index> index_opt
%type <code> comp_op sign_opt for_update_opt

%left OR
%left AND
%precedence NOT
%left ADD SUB CAT
%left MUL DIV MOD

%%

statement: select_statement | delete_statement | update_statement ;

select_statement: select_clause from_clause where_clause group_clause order_clause as_set_clause hint_clause ;
update_statement: UPDATE { cur_query->flags |= QQ_UPDATE; } table_spec SET assignments where_clause ;
delete_statement: DELETE { cur_query->flags |= QQ_DELETE; } FROM table_spec where_clause ;

select_clause: SELECT { cur_query->flags |= QQ_SELECT; } for_update_opt select_items
    { if ($3) cur_query->flags |= QQ_FOR_UPDATE; } ;
select_items: select_item | select_items COMMA select_item ;
select_item: select_expr { add_select(cur_query, $1, nullptr); }
           | select_expr HOSTVAR { add_select(cur_query, $1, $2->text + 1); qpc_where_used_var($2->text + 1, 1); } ;
select_expr: IDENT { $$ = make_select($1->text, QSEL_WRITTEN | QSEL_COLUMN); }
           | MUL { $$ = make_select(nullptr, QSEL_WRITTEN | QSEL_ALL); }
           | TABLESTAR { $$ = make_table_star_select($1->text); }
           | aggregate LP IDENT RP { cur_query->flags |= QQ_GROUPED; $$ = make_select($3->text, QSEL_WRITTEN | QSEL_COLUMN | $1); }
           | COUNT LP count_arg RP {
                 cur_query->flags |= QQ_GROUPED;
                 $$ = make_select($3 != nullptr ? $3->text : nullptr, QSEL_WRITTEN | QSEL_COLUMN | QSEL_COUNT);
             } ;
count_arg: IDENT | TABLESTAR | MUL { $$ = nullptr; } ;
aggregate: MIN { $$ = QSEL_MIN; } | MAX { $$ = QSEL_MAX; } | AVG { $$ = QSEL_AVG; } | SUM { $$ = QSEL_SUM; } ;

from_clause: FROM table_list { complete_select1(cur_query); } | %empty { complete_select1(cur_query); } ;
table_list: table_spec | table_list COMMA table_spec ;
table_spec: IDENT for_update_opt using_opt
              { qpc_table(cur_query, $1->text, $1->text, $2 ? 15 : 7, $3 != nullptr ? $3->text + 1 : nullptr); }
          | IDENT IDENT for_update_opt using_opt
              { qpc_table(cur_query, $1->text, $2->text, $3 ? 15 : 7, $4 != nullptr ? $4->text + 1 : nullptr); } ;
using_opt: USING HOSTVAR { $$ = $2; } | %empty { $$ = nullptr; } ;

assignments: assignment | assignment COMMA assignments ;
assignment: IDENT EQ set_value { add_set_spec(cur_query, $1->text, $3); } ;
set_value: integer_const | real_const
         | STRING { $$ = make_string_operand($1->text); }
         | HOSTVAR { $$ = hostvar_operand($1->text); }
         | date_number | date_value
         | TIMESTAMP STRING { $$ = make_timestamp($2->text); } ;

where_clause: WHERE { Qpc_top->clause = 1; } condition { cur_query->where = make_AND_level($3); } | %empty ;
condition: NOT { ignore_oper = !ignore_oper; } condition { ignore_oper = !ignore_oper; $$ = negated_condition($3); }
         | LP condition RP { $$ = $2; }
         | condition OR condition { $$ = merge_list($3, $1, ignore_oper ? QPN_AND : QPN_OR); }
         | condition AND condition { $$ = merge_list($3, $1, ignore_oper ? QPN_OR : QPN_AND); }
         | predicate
         | reference_predicate ;
predicate: comparison | in_predicate | exists_predicate | alike_predicate | like_predicate | range_predicate ;
comparison: expr comp_op comparand { $$ = make_comparison($1, $2, $3); comparison_predicate($$); } ;
comp_op: EQ { $$ = comparison_code(OP_EQ); } | NE { $$ = comparison_code(OP_NE); }
       | GT { $$ = comparison_code(OP_GT); } | GE { $$ = comparison_code(OP_GE); }
       | LT { $$ = comparison_code(OP_LT); } | LE { $$ = comparison_code(OP_LE); }
       | C_GE { $$ = comparison_code(OP_REF_GE); } | C_GT { $$ = comparison_code(OP_REF_GT); }
       | C_LE { $$ = comparison_code(OP_REF_LE); } | C_LT { $$ = comparison_code(OP_REF_LT); } ;
comparand: expr | LP subquery RP { $$ = end_subquery(); } ;
in_predicate: in_head LP in_list RP { $$ = $1; check_compnr_expr($$); } ;
in_head: expr not_opt IN { $$ = make_in($1, $2); in_condition = $$; } ;
in_list: value_list
       | subquery {
             QpOperand *sub = end_subquery();
             if (in_condition != nullptr) {
                 auto *in = static_cast<QpExpr *>(in_condition->child);
                 in->second = sub;
                 if (sub != nullptr) subquery_result(sub->val.query, in->oper);
             }
         } ;
value_list: set_element | value_list COMMA set_element ;
set_element: INTEGER { add_in_const_set(in_condition, $1); } | REAL { add_in_const_set(in_condition, $1); }
           | STRING { add_in_const_set(in_condition, $1); } | IDENT { add_in_const_set(in_condition, $1); } ;
exists_predicate: EXISTS LP subquery RP { QpOperand *sub = end_subquery(); $$ = make_exists(sub != nullptr ? sub->val.query : nullptr); } ;
alike_predicate: expr not_opt ALIKE STRING { $$ = make_alike($1, $2, $4->text, nullptr); }
               | expr not_opt ALIKE STRING ESCAPE STRING { $$ = make_alike($1, $2, $4->text, $6->text); } ;
like_predicate: expr not_opt LIKE STRING { $$ = make_like($1, $2, $4->text); } ;
range_predicate: expr not_opt BETWEEN expr AND expr { $$ = make_range($1, $2, 0, $4, $6); }
               | expr not_opt INRANGE expr AND expr { $$ = make_range($1, $2, 1, $4, $6); } ;

reference_predicate: reference_head path_opt unref_opt { $$ = make_reference(cur_query); } ;
reference_head: ref_operand ref_from_opt REFERS TO IDENT { ref_info_head(301, $1, $5->text); }
              | IDENT REFERRED BY ref_operand { ref_info_head(300, $4, $1->text); } ;
ref_operand: integer_const | real_const
           | STRING { $$ = make_string_operand($1->text); }
           | braced_list
           | HOSTVAR { $$ = hostvar_operand($1->text); qpc_where_used_var($1->text + 1, 2); }
           | date_number | date_value
           | TIMESTAMP STRING { $$ = make_timestamp($2->text); }
           | EMPTY { $$ = make_long_operand(0); }
           | IDENT { $$ = ref_ident_operand($1->text); } ;
ref_from_opt: FROM IDENT { ref_info_from($2->text); } | %empty ;
path_opt: PATH path_list | %empty ;
path_list: path_name | path_name COMMA path_list ;
path_name: IDENT { ref_info_path($1->text); } ;
unref_opt: UNREF unref_mode { tmp_ref_info.unref_mode = static_cast<int16_t>($2); } | %empty ;
unref_mode: SKIP { $$ = OP_REF_SKIP; } | CLEAR { $$ = OP_REF_CLEAR; } | SETUNREF { $$ = OP_REF_SETUNREF; }
          | CLEARUNREF { $$ = OP_REF_CLRUNREF; } ;

expr: LP expr RP { $$ = $2; }
    | expr ADD expr { $$ = make_sub_expr($1, $3, OP_ADD); }
    | expr SUB expr { $$ = make_sub_expr($1, $3, OP_SUB); }
    | expr MUL expr { $$ = make_sub_expr($1, $3, OP_MUL); }
    | expr DIV expr { $$ = make_sub_expr($1, $3, OP_DIV); }
    | expr MOD expr { $$ = make_sub_expr($1, $3, OP_REM); }
    | expr CAT expr { $$ = make_sub_expr($1, $3, OP_CONCAT); }
    | operand index_opt { $$ = make_indexing($1, $2); } ;
operand: integer_const | real_const
       | STRING { $$ = make_string_operand($1->text); }
       | IDENT { $$ = ident_operand($1->text); }
       | aggregate_call
       | braced_list
       | HOSTVAR { $$ = hostvar_operand($1->text); qpc_where_used_var($1->text + 1, 2); }
       | date_number
       | date_value
       | TIMESTAMP STRING { $$ = make_timestamp($2->text); }
       | CURRENT_DATE { $$ = make_pointer_operand(QPC_HOSTVAR, pseudo_hostvar(Qpc_top, 0)); }
       | CURRENT_TIMESTAMP { $$ = make_pointer_operand(QPC_HOSTVAR, pseudo_hostvar(Qpc_top, 1)); }
       | EMPTY { $$ = make_long_operand(0); } ;
integer_const: sign_opt INTEGER { $$ = make_integer_operand($1, $2->text); } ;
real_const: sign_opt REAL { $$ = make_real_operand($1, $2->text); } ;
sign_opt: SUB { $$ = 1; } | %empty { $$ = 0; } ;
date_number: DATE_NUM LP RP { $$ = make_date_today(); }
           | DATE_TO_NUM LP INTEGER COMMA INTEGER COMMA INTEGER RP { $$ = make_date_to_num($3->text, $5->text, $7->text, 0); }
           | DATE STRING { $$ = make_date_string($2->text); } ;
date_value: DATE LP INTEGER COMMA INTEGER COMMA INTEGER RP { $$ = make_date_to_num($3->text, $5->text, $7->text, 1); }
          | DATE LP RP { $$ = make_date_today(); } ;
braced_list: LB expr_list RB { $$ = make_combined($2); }
           | LB RB { $$ = make_pointer_operand(QPC_COMBINED, nullptr); } ;
expr_list: expr COMMA expr_list { $$ = prepend_operand($1, $3); } | expr { $$ = prepend_operand($1, nullptr); } ;
index_opt: LP expr size_opt RP { $$ = make_index($2, nullptr, $<op>3); }
         | LP expr COMMA expr size_opt RP { $$ = make_index($2, $4, $<op>5); }
         | %empty { $$ = nullptr; } ;
size_opt: SEMICOL expr { $<op>$ = $2; } | %empty { $<op>$ = nullptr; } ;
aggregate_call: aggregate LP IDENT RP { $$ = having_function(cur_query, $1, $3->text); }
              | COUNT LP count_arg RP { $$ = having_function(cur_query, QSEL_COUNT, $3 != nullptr ? $3->text : nullptr); } ;

subquery: SELECT { begin_subquery(); } select_expr { add_select(cur_query, $3, nullptr); } from_clause where_clause hint_clause
            { $$ = cur_query; } ;

group_clause: GROUP BY { cur_query->flags |= QQ_GROUPED; } group_list { check_group_ident(cur_query); } having_clause
            | %empty { check_group_ident(cur_query); } ;
group_list: group_item | group_item COMMA group_list ;
group_item: IDENT { make_groupby(cur_query, $1->text); } ;
having_clause: HAVING { Qpc_top->clause = 2; } condition { cur_query->having = $3; Qpc_top->clause = 1; } | %empty ;

order_clause: ORDER BY { cur_query->flags |= QQ_ORDERED; } order_list retry_opt {
                  complete_select2(Qpc_top->top);
                  if ($5) generate_retry_expr(cur_query, $5 == 2);
              }
            | %empty { complete_select2(Qpc_top->top); } ;
order_list: order_item | order_item COMMA order_list ;
order_item: IDENT direction_opt { make_orderby(cur_query, $1->text, $2); }
          | INTEGER direction_opt { make_orderby(cur_query, $1->text, $2); } ;
direction_opt: ASC { $$ = 0; } | DESC { $$ = 1; } | %empty { $$ = 0; } ;
retry_opt: WITH RETRY { $$ = 1; } | WITH RETRY REPEAT LAST ROW { $$ = 2; } | %empty { $$ = 0; } ;

as_set_clause: AS prepared_opt SET rows_opt | %empty ;
prepared_opt: PREPARED { cur_query->flags |= QQ_PREPARED_SET; } | %empty ;
rows_opt: WITH integer_const ROWS { cur_query->rows = $2; }
        | WITH HOSTVAR ROWS { cur_query->rows = hostvar_operand($2->text); qpc_where_used_var($2->text + 1, 2); }
        | %empty ;

hint_clause: HINT { hint_clause_start(); } hint_list | %empty ;
hint_list: hint_item | hint_item AND hint_list ;
hint_item: USE INDEX index_list ON IDENT index_order_opt { hint_use_index($5->text, $6); }
         | ALL ROWS { hint_row_mode(2); }
         | FIRST ROWS { hint_row_mode(1); }
         | ARRAY FETCHING { hint_array_fetch(1); }
         | NO ARRAY FETCHING { hint_array_fetch(0); }
         | ARRAY SIZE INTEGER { hint_array_size($3->text); }
         | BUFFER INTEGER ROWS { hint_buffer($2->text); }
         | STRING { hint_string($1->text); }
         | ORDERED { hint_ordered(); }
         | NO HINTS { hint_no_hints(); } ;
index_list: index_number | index_number COMMA index_list ;
index_number: INTEGER { hint_index_number($1->text); } ;
index_order_opt: DESC { $$ = 2; } | ASC { $$ = 1; } | %empty { $$ = 0; } ;

for_update_opt: FOR UPDATE { $$ = 1; } | %empty { $$ = 0; } ;
not_opt: NOT { $$ = 1; } | %empty { $$ = 0; } ;

%%

static int qpc_yylex(void) {
    int token = qp_yy_lex();
    qpc_yylval.tok = tokptr;
    return token;
}

static void qpc_yyerror(const char *) { qp_yy_error(); }
