// Row-source plans (the tokens a network fetch pushes down) as one SQLite SELECT over the rows
// a session sees, with the output types the engine gives the same row source.
//
// Every relation names its result columns by output position: o<k> for a scalar column,
// o<k>_<j> (j from 1) for element j of an array or of a multi-language column, followed by
// o<k>_<j>_l (its 5-byte language code) when the producing expression carries codes.
#pragma once
#include "sql_expr.h"
#include "table_def.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace msqlite {

// What a translation reads tables through.
struct PlanSource {
    // The dictionary of a table (storage name) in a logical company; null when the driver lacks it.
    std::function<const TableDef *(const std::string &, uint16_t)> dictionary;
    // The physical company of a table's logical company.
    std::function<uint16_t(const std::string &, uint16_t)> physical;
    // Whether the session's transaction touched a table in a physical company; an untouched one
    // is read from its committed rows alone, a touched one through the session's view (?1 ?2).
    std::function<bool(const std::string &, uint16_t)> touched;
    // The name of a data language by its number (its first five bytes are the language's
    // code); empty or unset: none.
    std::function<std::string(int)> language_code;
};

struct Relation {
    std::string sql;
    std::vector<OutType> columns;
    std::vector<bool> languages;   // per column: language-code columns follow its elements
    std::vector<bool> indicators;  // per column (a native statement's): codes precede them
};

// The SQLite result columns a relation column takes.
size_t sql_width(const OutType &t, bool languages);
// Elements of a column in the row: depth for arrays and multi-language columns, else 1.
int elements_of(const OutType &t);

// A table name of a plan (up to 8 letters, digits or '_', trailing blanks or NULs ignored) as
// it is stored; throws NotRunnable for any other.
std::string plan_table_name(std::string_view name);

// The columns of a table as the engine's schema gives them: the stored columns that are no
// index, combined, reference-counter, "_compnr" or "_dlock" column, in row order, then the
// appended "rcd_utc" when the table has none. Each is the position in `def.columns` (-1: the
// appended one) with its type.
struct SchemaColumn {
    int position;
    OutType type;
};
std::vector<SchemaColumn> schema_columns(const TableDef &def);

// Reads one row-source plan from `r` and gives its SELECT. Throws BadRequest for a plan that
// breaks its grammar and NotRunnable for what is not run as the engine would.
//
// Each query block of the plan is one SELECT: filters, projections, sorts, DISTINCT, a group
// and the joins of a block merge into its FROM, WHERE, GROUP BY and ORDER BY, so that the
// text nests as deep as the query does and SQLite's planner sees the base tables. A derived
// table stands only where the plan's shape needs one (a union branch, a group or DISTINCT
// read by a later node, an outer join's side that is not one table).
class QueryBuilder {
public:
    explicit QueryBuilder(PlanSource &source);
    Relation row_source(PlanReader &r);
    // A table's relation; with `keys` the packed key and row image come first, as pk and img.
    Relation table(const TableDef &def, uint16_t physical, bool keys);
    // The scope of a relation under `alias` while `read` translates its expressions.
    void with_scope(const std::string &alias, const Relation &rel, const std::function<void()> &read);
    ExprScope &scope() { return scope_; }
    // A reader over a plan's bytes; expressions may hand it back for a subquery.
    PlanReader &reader(const uint8_t *bytes, size_t length);
    // A reader over bytes [from, to) of `r`'s plan (a node's leading expressions read later).
    PlanReader &reread(PlanReader &r, size_t from, size_t to);
    std::string alias() { return "s" + std::to_string(next_alias_++); }

private:
    // One SELECT being built: its output columns are values over the FROM's tables.
    struct Block {
        std::string from;                // a left-deep join of tables and derived tables
        std::vector<std::string> where;  // conjuncts, each an operand of AND
        std::vector<SqlExpr> outputs;
        std::vector<std::string> group;
        std::vector<SortKey> order;
        bool grouped = false, distinct = false;
        bool single = true;        // FROM is one table or derived table
        bool right_outer = false;  // FROM holds a RIGHT or FULL join
        std::string compound;      // a union: its SQL, which `from` reads as a derived table
        // FROM reads a compound (a session's view of a table, a UNION ALL): SQLite merges it
        // into the block, each part searching its indexes, only while the block neither groups
        // nor is DISTINCT nor sorts by other than its result columns.
        bool compound_from = false;
    };
    struct Level {
        std::function<SqlExpr(int column)> column;
    };
    Block block(PlanReader &r);
    Block project(PlanReader &r);
    Block sort(PlanReader &r);
    Block group(PlanReader &r);
    Block filter(PlanReader &r);
    Block join(PlanReader &r);
    Block const_outer_join(PlanReader &r);
    Block table_plan(PlanReader &r);
    Block union_of(PlanReader &r);
    Block table_block(const TableDef &def, uint16_t physical);
    // The block as one SELECT (`prefix`: select items before the outputs).
    Relation close(const Block &b, const std::string &prefix = "");
    // The block as a derived table of a new block; with `kept_flat` one that SQLite reads as
    // it stands, merging what its FROM reads into it instead of merging it into the new block.
    Block reopen(const Block &b, bool kept_flat = false);
    // Whether the block joins a compound, which searches its indexes by the join only where
    // SQLite merges it into the block (a compound read alone is searched by the conditions
    // handed down into it).
    static bool joins_compound(const Block &b);
    // A block about to group or be DISTINCT: its joins and filters in a derived table of their
    // own when it joins a compound, so that they keep their index searches.
    Block &flat_below(Block &b);
    // `b` ready to take another node: a derived table when it is grouped, DISTINCT or too
    // large to repeat its values.
    Block &settled(Block &b);
    // Translates with the block's outputs as the current row.
    void over(const std::vector<SqlExpr> &outputs, const std::function<void()> &read);
    SqlQuery subquery(PlanReader &r);
    // The text of a text number in a language (its first byte) of the text table in a company.
    SqlExpr text_content(const SqlExpr &number, const SqlExpr &language, int32_t company);
    // The scalar SQL of element `language` of a column (sort and group keys).
    SqlExpr key_of(const SqlExpr &e, int language, const char *where);
    void push(std::function<SqlExpr(int)> column) { levels_.push_back({std::move(column)}); }
    void pop() { levels_.pop_back(); }

    PlanSource &source_;
    ExprScope scope_;
    std::vector<Level> levels_;
    std::deque<PlanReader> readers_;
    std::map<const PlanReader *, const uint8_t *> bases_;
    int next_alias_ = 0;
    int depth_ = 0;
};

// The SqlExpr of column k of a relation under an alias.
SqlExpr column_expr(const std::string &alias, const Relation &rel, size_t k);
// Select items naming the columns of `rel` (under alias) as columns first.. of the output.
std::string renamed_items(const std::string &alias, const Relation &rel, size_t first);
// The select items of one output column k from an expression.
std::string output_items(const SqlExpr &e, size_t k, bool &languages);

// The whole plan (one row source, nothing after it) as a relation.
Relation translate_query(const uint8_t *plan, size_t length, PlanSource &source);

}  // namespace msqlite
