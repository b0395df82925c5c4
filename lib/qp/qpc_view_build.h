// What the optimiser collects while it builds one database view: its input columns, host
// variables, subquery views and output columns, before they go into the view's arrays.
#pragma once

#include <vector>

#include "qpc_dbviews.h"

struct ViewInput {
    QpcCol *col;
    bool compnr;  // holds a company number of a company-number condition
};

struct ViewBuild {
    DbView *view = nullptr;
    QpcQuery *query = nullptr;
    std::vector<ViewInput> inputs;
    std::vector<QpcHostvar *> hostvars;
    std::vector<EvalView *> subquery_views;
    std::vector<QpcOutCol> outcols;
    bool in_compnr_value = false;
};

// A zero-filled block under the current handle's evaluation id.
void *view_alloc(long size);
template <typename T>
T *view_array(size_t count) {
    return static_cast<T *>(view_alloc(static_cast<long>((count + 1) * sizeof(T))));
}
// A null-terminated copy of the entries under the evaluation id; null for none.
template <typename T>
T **view_null_terminated(const std::vector<T *> &entries) {
    if (entries.empty()) return nullptr;
    T **array = view_array<T *>(entries.size());
    if (array == nullptr) return nullptr;
    for (size_t i = 0; i < entries.size(); ++i) array[i] = entries[i];
    return array;
}

// The elements the optimiser works on for a query level: the query's condition list.
QpExprNode *view_conditions_of(const QpcQuery *query);
// Appends to the evaluation view's condition list a new element holding the condition (a
// leaf or a nested list); -1 when memory runs out.
int append_eval_condition(EvalView *eval, const QpExprNode *condition);
// Appends a leaf {operand of kind over target, oper} to the evaluation view's list.
int append_eval_operand_condition(EvalView *eval, int kind, void *target, int oper);
// 1 when every table of the element is in an earlier view or the current one; *current gets
// whether one is in the current view (walk mode 6).
int assignable(QpExprNode *element, bool *current);
// 1 when the element contains the subquery (walk mode 8).
int subq_in_expr_node(QpExprNode *element, QpcQuery *subquery);

int view_incols(ViewBuild &build);
int incols_by_view(ViewBuild &build);
int view_outcols(ViewBuild &build);
int add_in_col_list(ViewBuild &build, QpcCol *col, int func);
int outcols_for_select(ViewBuild &build);
int outcols_for_inview(ViewBuild &build);
int outcols_by_view(ViewBuild &build);
int find_compnr_specs(ViewBuild &build);
// The table's "_compnr" column-use record, or null.
QpcCol *compnr_col_of(QpcTable *table);
// The dummy column-use record of a table.
QpcCol *dummy_col_of(QpcTable *table);
// Type and length of an output column from its DD column and DB-view function.
void type_outcol(QpcOutCol &col);
// The column-use record a select item reads (the aggregated column of an aggregate).
QpcCol *select_item_col(const QpcSelPart *item);
// Every output column of the view, typed, into its array; 0 or -1.
int build_outcols(ViewBuild &build);
// Makes the database view of the tables taken and the conditions that run there; null on
// failure.
DbView *make_db_view(QpcQuery *query, QpcTable *const *tables, int ntables, QpExprNode *const *conditions,
                     int nconditions, EvalView *eval);
