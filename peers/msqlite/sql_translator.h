// The translator behind translate_value and translate_condition: one reader over a plan, the
// caller's scope, and the SQL and type of each node as it is read (pre-order, as the plan
// writes it).
#pragma once
#include "sql_expr.h"

#include <string>
#include <vector>

namespace msqlite {

[[noreturn]] void not_runnable(const std::string &text);

// The engine's three-valued OR of two nullable values.
SQLTruthValue tv_or(SQLTruthValue a, SQLTruthValue b);

// How tightly a condition's SQL binds, loosest first; an operand binding more loosely than its
// operator is parenthesized.
enum class Binding { Or, And, Not, Comparison, Primary };

// A condition's SQL and binding; an equality of a value with a constant also gives both
// sides, so that an OR of them can become one IN list.
struct Cond {
    Cond(std::string text = {}, Binding b = Binding::Primary) : sql(std::move(text)), binding(b) {}
    std::string sql;
    Binding binding;
    std::string in_left, in_member;
};

class Translator {
public:
    Translator(PlanReader &r, ExprScope &s) : r_(r), s_(s) {}

    SqlExpr value();
    Cond condition();

private:
    SqlExpr value_node();
    Cond condition_node();
    Cond and_or(uint16_t code);
    Cond in_set();
    Cond in_list(const std::string &left, const std::vector<std::string> &members);
    // Counts the SQL a node produced against the translation's budget.
    void spend(size_t bytes);
    // sql_expr.cpp: constants, references, conditions, CASE and COALESCE.
    SqlExpr constant(uint16_t code);
    SqlExpr parameter();
    Cond comparison(uint16_t code);
    std::string compare(const SqlExpr &l, const SqlExpr &r, const char *op);
    std::string lexicographic(const std::vector<SqlExpr> &l, const std::vector<SqlExpr> &r, size_t i, const char *op,
                              bool all_equal);
    // A lexicographic comparison as one SQLite row value, strings in the sort order throughout;
    // empty when an element may raise (the engine evaluates the positions one at a time).
    std::string row_value(const std::vector<SqlExpr> &l, const std::vector<SqlExpr> &r, const char *op);
    std::string like(bool ansi);
    SqlExpr scalar_subquery();
    SqlExpr simple_case();
    SqlExpr searched_case();
    SqlExpr coalesce();
    // The result of CASE and COALESCE over its THEN and ELSE results (null: a NULL result).
    SqlExpr choose(const std::vector<std::string> &whens, const std::vector<const SqlExpr *> &results,
                   const SqlExpr *otherwise);

    // sql_expr_functions.cpp: operators and functions.
    SqlExpr arithmetic(uint16_t code);
    SqlExpr concatenate();
    SqlExpr substr();
    SqlExpr trim();
    SqlExpr indexing();
    SqlExpr reinterpret();
    SqlExpr cast();
    SqlExpr extract();
    SqlExpr fold(bool upper);
    SqlExpr convert_tz();
    SqlExpr multi_language(uint16_t code);
    SqlExpr text_content();
    SqlExpr pass_through();

    // A value, or SQLNWTNull for an absent optional one.
    std::optional<SqlExpr> optional_value();
    std::vector<SqlExpr> values(size_t n);
    size_t count2();
    size_t count4();
    // The argument count of a function, which must be `n`.
    void arguments(size_t n);

    PlanReader &r_;
    ExprScope &s_;
    int depth_ = 0;
    size_t spent_ = 0;
    friend struct Nesting;
};

}  // namespace msqlite
