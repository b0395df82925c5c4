// Translation of a decoded view into SQLite SQL and its run.
#include "view_runner.h"

#include "sql_expr.h"
#include "sql_layout.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace msqlite {

namespace {

constexpr uint32_t E_TIMEOUT = 313;

struct Refused {
    ViewRefusal why;
};

[[noreturn]] void refuse(const std::string &text, uint32_t error = E_QUERY) { throw Refused{{error, text}}; }

// A value bound to the statement.
struct Bound {
    char kind;  // 'i', 'r', 's', or 'c' a column of the current input row (number: its set column)
    int64_t number = 0;
    double real = 0;
    std::string text;
    Bound(int64_t n) : kind('i'), number(n) {}
    Bound(double d) : kind('r'), real(d) {}
    Bound(std::string t) : kind('s'), text(std::move(t)) {}
    static Bound input(size_t column) {
        Bound b{static_cast<int64_t>(column)};
        b.kind = 'c';
        return b;
    }
};

// An operand in SQL: its text, its kind ('i' integer, 'r' real, 's' string) and real digits;
// a string column also as its whole blank-padded bytes, the value the classic evaluator sees.
struct Expr {
    Expr(std::string s, char k, int d, std::string w = "") : sql(std::move(s)), kind(k), diga(d), whole(std::move(w)) {}
    std::string sql;
    char kind;
    int diga;
    std::string whole;
    const std::string &text() const { return whole.empty() ? sql : whole; }
};

// The test of a comparison's order b (-1, 0, 1) that decides whether `op` holds.
std::string decision(uint8_t op) {
    switch (op) {
        case OP_EQ:
        case OP_REF_SKIP:
        case OP_REF_CLEAR:
        case OP_REF_UNREF:
        case OP_REF_CLRUNREF:
            return "=0";
        case OP_NE:
            return "<>0";
        case OP_GT:
        case OP_ALL_GT:
            return ">0";
        case OP_GE:
        case OP_ALL_GE:
        case OP_BETWEEN:
        case OP_INRANGE:
            return ">=0";
        case OP_LT:
        case OP_ALL_LT:
        case OP_NOT_BETWEEN:
        case OP_NOT_INRANGE:
            return "<0";
        case OP_LE:
        case OP_ALL_LE:
            return "<=0";
        default:
            refuse("operator " + std::to_string(op) + " is no comparison");
    }
}

// The test under which a walk over combined operands goes on to the next pair.
std::string step_test(uint8_t op) {
    switch (op) {
        case OP_ALL_GT:
            return ">0";
        case OP_ALL_GE:
        case OP_INRANGE:
        case OP_NOT_INRANGE:
            return ">=0";
        case OP_ALL_LT:
            return "<0";
        case OP_ALL_LE:
            return "<=0";
        default:
            return "=0";
    }
}

bool is_outer_reference(uint8_t op) { return op == OP_REF_CLEAR || op == OP_REF_UNREF || op == OP_REF_CLRUNREF; }

double rounded(double v, int digits) {
    if (digits < 0) digits = 6;
    double scale = std::pow(10.0, digits);
    return std::round(v * scale) / scale;  // half away from zero
}

// msq_cmpd(a, diga_a, b, diga_b): reals compared at the smaller number of digits.
void compare_reals(sqlite3_context *c, int, sqlite3_value **v) {
    if (sqlite3_value_type(v[0]) == SQLITE_NULL || sqlite3_value_type(v[2]) == SQLITE_NULL) return;
    int digits = std::min(sqlite3_value_int(v[1]), sqlite3_value_int(v[3]));
    double a = rounded(sqlite3_value_double(v[0]), digits), b = rounded(sqlite3_value_double(v[2]), digits);
    sqlite3_result_int(c, a > b ? 1 : a < b ? -1 : 0);
}

// msq_int(op, a, b): 32-bit integer arithmetic.
void integer_arithmetic(sqlite3_context *c, int, sqlite3_value **v) {
    if (sqlite3_value_type(v[1]) == SQLITE_NULL || sqlite3_value_type(v[2]) == SQLITE_NULL) return;
    int op = sqlite3_value_int(v[0]);
    int64_t a = int32_t(sqlite3_value_int64(v[1])), b = int32_t(sqlite3_value_int64(v[2])), r = 0;
    switch (op) {
        case X_ADD:
            r = a + b;
            break;
        case X_SUB:
            r = a - b;
            break;
        case X_MUL:
            r = a * b;
            break;
        default:
            if (b == 0) return sqlite3_result_error(c, "Modulo 0 in expression", -1);
            r = b == -1 ? 0 : a % b;
    }
    if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max())
        return sqlite3_result_error(c, "Integer overflow in expression", -1);
    sqlite3_result_int64(c, r);
}

// msq_real(op, a, b): arithmetic in doubles.
void real_arithmetic(sqlite3_context *c, int, sqlite3_value **v) {
    if (sqlite3_value_type(v[1]) == SQLITE_NULL || sqlite3_value_type(v[2]) == SQLITE_NULL) return;
    int op = sqlite3_value_int(v[0]);
    double a = sqlite3_value_double(v[1]), b = sqlite3_value_double(v[2]);
    switch (op) {
        case X_ADD:
            return sqlite3_result_double(c, a + b);
        case X_SUB:
            return sqlite3_result_double(c, a - b);
        case X_MUL:
            return sqlite3_result_double(c, a * b);
        case X_DIV:
            if (b == 0) return sqlite3_result_error(c, "Divide by 0 in expression", -1);
            return sqlite3_result_double(c, a / b);
        default: {
            if (b == 0) return sqlite3_result_error(c, "Modulo 0 in expression", -1);
            auto to_int = [](double d) { return std::isnan(d) ? int64_t(2147483647) : int64_t(d); };
            int64_t ia = to_int(a), ib = to_int(b);
            if (ib == 0) return sqlite3_result_error(c, "Modulo 0 in expression", -1);
            return sqlite3_result_double(c, ib == -1 ? 0.0 : double(ia % ib));
        }
    }
}

// msq_fail(text): fails the statement with the text.
void fail(sqlite3_context *c, int, sqlite3_value **v) {
    sqlite3_result_error(c, reinterpret_cast<const char *>(sqlite3_value_text(v[0])), -1);
}

void register_functions(sqlite3 *db) {
    static sqlite3 *done = nullptr;
    if (done == db) return;
    register_engine_functions(db);
    // Views scan whole tables: map the file for reading rather than copying its pages in.
    sqlite3_exec(db, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);
    sqlite3_create_function(db, "msq_cmpd", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, compare_reals, nullptr,
                            nullptr);
    sqlite3_create_function(db, "msq_int", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, integer_arithmetic, nullptr,
                            nullptr);
    sqlite3_create_function(db, "msq_fail", 1, SQLITE_UTF8, nullptr, fail, nullptr, nullptr);
    sqlite3_create_function(db, "msq_real", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, real_arithmetic, nullptr,
                            nullptr);
    done = db;
}

std::string trimmed_name(const std::string &n) {
    size_t e = n.find_last_not_of(' ');
    return e == std::string::npos ? "" : n.substr(0, e + 1);
}

struct ResolvedTable {
    const TableDef *def = nullptr;
    std::vector<uint16_t> logical;  // the companies it is read in
    bool own_companies = false;     // named by a Compnr condition
};

// The company numbers of a company list: three digits each, separated by ",".
std::vector<uint16_t> listed_companies(const std::string &companies) {
    std::vector<uint16_t> out;
    size_t i = 0;
    for (;;) {
        if (i + 3 > companies.size() || !std::isdigit((unsigned char)companies[i]) ||
            !std::isdigit((unsigned char)companies[i + 1]) || !std::isdigit((unsigned char)companies[i + 2]))
            refuse("Incorrect format for companynr specification: '" + companies + "'");
        out.push_back(uint16_t((companies[i] - '0') * 100 + (companies[i + 1] - '0') * 10 + (companies[i + 2] - '0')));
        i += 3;
        if (i == companies.size()) return out;
        if (companies[i++] != ',') refuse("Incorrect format for companynr specification: '" + companies + "'");
    }
}

// The input row a run reads its INCOL values from, with the input set's columns.
struct InputRow {
    const SetRow &values;
    const std::vector<SetShape> &shapes;
};

// The company numbers of an input column: a number or a list; none when null.
std::vector<uint16_t> input_companies(const View &view, const InputRow *input, uint16_t incol) {
    if (!input) refuse("Illegal usage of companynr specification");
    if (incol >= view.def.incols.size()) refuse("input column " + std::to_string(incol) + " not sent");
    const uint16_t at = view.def.incols[incol].index;
    const SetValue &v = input->values.at(at);
    const SetShape &shape = input->shapes.at(at);
    if (v.state != RS_VALUE) return {};
    const uint8_t *p = v.bytes.data();
    if (shape.type >= 1 && shape.type <= 3) {
        int64_t n = shape.type == 1 ? p[0] : shape.type == 2 ? int16_t(be16(p)) : int32_t(be32(p));
        if (n < 0 || n > 65535) refuse("company number out of range");
        return {uint16_t(n)};
    }
    if (shape.type == 6 || shape.type == 7) {
        std::string text(reinterpret_cast<const char *>(p), v.bytes.size());
        return listed_companies(trimmed_name(text.substr(0, text.find('\0'))));
    }
    refuse("company numbers of input column " + std::to_string(incol) + " of its type are not run by msqlite");
}

// The company numbers a value gives: a number, a set of numbers, a list, or an
// input column of the current input row.
std::vector<uint16_t> value_companies(const View &view, const Operand &o, const InputRow *input) {
    switch (o.kind) {
        case K_LONG:
            if (o.number < 0 || o.number > 65535) refuse("company number out of range");
            return {uint16_t(o.number)};
        case K_STRING:
            return listed_companies(o.text);
        case K_HOSTVAR: {
            auto it = view.hostvars.find(uint8_t(o.index));
            if (it == view.hostvars.end()) refuse("host variable " + std::to_string(o.index) + " has no value");
            return value_companies(view, it->second, input);
        }
        case K_SET: {
            std::vector<uint16_t> out;
            SetShape shape{o.set_type, o.set_length, 1};
            if (shape.type < 1 || shape.type > 3) refuse("Expected SetOfLONG for compnr");
            for (const SetRow &r : decode_fixed_rows(shape, o.set.space, o.set.rows)) {
                const uint8_t *p = r[0].bytes.data();
                if (r[0].state == RS_VALUE)
                    out.push_back(uint16_t(shape.type == 1 ? p[0] : shape.type == 2 ? be16(p) : be32(p)));
            }
            return out;
        }
        case K_INCOL:
            return input_companies(view, input, uint16_t(o.index));
        default:
            refuse("company numbers of operand kind " + std::to_string(o.kind) + " are not run by msqlite");
    }
}

// The companies each table of the view is read in: a Compnr condition of the view's AND-ed
// conditions names them, else 211 lists them, else the view's company. A 211 list is the
// client's round of a company iteration: of the companies a Compnr names, only those it holds
// are this driver's (the others are read by another driver).
std::vector<std::pair<std::vector<uint16_t>, bool>> view_companies(const View &view, const InputRow *input) {
    std::vector<std::pair<std::vector<uint16_t>, bool>> out(
        view.def.tables.size(), {view.allowed ? *view.allowed : std::vector<uint16_t>{view.company}, false});
    for (const auto &c : view.def.query.where) {
        if (c.op != OP_COMPNR) continue;
        if (c.left.kind != K_COMPNR_TABLE || c.right.kind != K_COMPNR_OPER || c.left.table >= out.size())
            refuse("Illegal usage of companynr specification");
        std::vector<uint16_t> named = value_companies(view, c.right.children.at(0), input);
        if (view.allowed)
            std::erase_if(named, [&](uint16_t company) {
                return std::find(view.allowed->begin(), view.allowed->end(), company) == view.allowed->end();
            });
        out[c.left.table] = {std::move(named), true};
    }
    return out;
}

// Whether a Compnr or CompnrChk condition takes its companies from the input row: the query
// then differs per input row.
bool companies_per_input_row(const std::vector<Condition> &list) {
    for (const auto &c : list) {
        if ((c.op == OP_COMPNR || c.op == OP_COMPNR_CHK) && c.right.kind == K_COMPNR_OPER &&
            !c.right.children.empty() && c.right.children[0].kind == K_INCOL)
            return true;
        if (companies_per_input_row(c.list)) return true;
    }
    return false;
}
bool companies_per_input_row(const ViewDefinition &d) { return companies_per_input_row(d.query.where); }

// The input set's columns by index: the input columns and the groups' row numbers.
std::vector<SetShape> input_shapes_of(const ViewDefinition &d) {
    std::vector<SetShape> shapes;
    for (const auto &c : d.incols) {
        if (c.index >= shapes.size()) shapes.resize(c.index + 1, SetShape{0, 0, 0});
        shapes[c.index] = {c.value.type, c.value.length, c.value.count};
    }
    for (const auto &g : d.groups) {
        if (g.rownr_in >= shapes.size()) shapes.resize(g.rownr_in + 1, SetShape{0, 0, 0});
        shapes[g.rownr_in] = {3, 4, 1};
    }
    for (const auto &shape : shapes)
        if (!shape.type) refuse("the input set has a column that no input entry describes");
    return shapes;
}

// Where an output column comes from: a result column, or bytes of a row image.
struct OutputSource {
    int column;
    bool slice = false;
    uint16_t offset = 0, size = 0;
    int state = -1;  // a result column giving the state of a reference left unresolved
};

}  // namespace

// A view's query in SQL with what its runs bind and read, kept with the view for its next
// runs (another input row, another outer row) while the view's parameters stay, the
// dictionaries, company map and data languages are those of `version` and the tables read
// are there and touched as they were.
struct ViewTranslation {
    std::string sql;
    std::vector<Bound> binds;
    std::vector<SetShape> input_shapes;  // the input set's columns, by index
    std::vector<OutputSource> sources;   // per output column
    bool keys = false;
    uint64_t version = 0;
    std::vector<std::tuple<std::string, uint16_t, bool>> reads;  // table, physical company, touched
};

namespace {

class Translator : public ViewTranslation {
public:
    Translator(View &view, ViewRunContext &ctx, const InputRow *input) : view_(view), ctx_(ctx), input_(input) {}
    // The view's query; `keys` selects the packed key and image of its first table's rows.
    std::string select(bool keys);
    std::vector<ResolvedTable> tables;

private:
    std::string bind(Bound b) {
        binds.push_back(std::move(b));
        return "?" + std::to_string(binds.size() + 2);
    }
    const Column &column(uint8_t table, const std::string &name, size_t &index);
    Expr column_expr(uint8_t table, const std::string &name);
    std::vector<Expr> element_exprs(uint8_t table, size_t column);
    Expr indexing(const Operand &o);
    Expr operand(const Operand &o);
    Expr value(const Operand &o);
    const Operand &stored(const Operand &o);            // the value of a host variable or subquery result
    std::string compare(const Expr &l, const Expr &r);  // -1, 0, 1 or NULL
    std::string comparison(uint8_t op, const Operand &left, const Operand &right, bool negate);
    std::string like(const Condition &c);
    std::string subquery_rows(const Operand &o, Expr &item);
    std::string unresolved_state(const Condition &c);
    int referred_table(const Condition &c) const;
    std::string condition(const Condition &c);
    std::string conditions(const std::vector<Condition> &list, bool top);
    std::string set_list(const Operand &set, char kind);
    std::string aggregate(uint8_t function, uint8_t table, const std::string &name);
    std::string output(const OutColumn &c, bool for_order);
    View &view_;
    ViewRunContext &ctx_;
    const InputRow *input_;  // for companies taken from an input column
    // Column `name` of the table at position `table` in SQL; over the join's result, the join's
    // column of it, which the join then selects.
    std::string ref(uint8_t table, const std::string &name);
    std::set<const Condition *> outer_;     // references joined outer, by the ON of their table
    std::vector<std::string> reads_;        // per table position its rows, aliased by position
    std::set<uint8_t> claimed_;             // table positions that inline subqueries read
    bool over_join_ = false;                // translating what a group reads of the join's result
    std::set<std::string> joined_columns_;  // the join's result columns the group reads
};

// An outer-joined table read through a session's view, by its two parts, aliased by position.
struct SplitRead {
    std::string unchanged, own;
};
// The most tables a view reads by their parts: each doubles the parts of the query.
constexpr size_t kMostSplitReads = 3;

std::string Translator::ref(uint8_t table, const std::string &name) {
    std::string t = "t" + std::to_string(table);
    if (!over_join_ || claimed_.count(table)) return t + "." + name;
    joined_columns_.insert(t + "." + name + " AS " + t + "_" + name);
    return "j." + t + "_" + name;
}

// The table positions that inline subqueries claim: the view's query does not read them.
void claimed_tables(const Operand &o, std::set<uint8_t> &out);
void claimed_tables(const std::vector<Condition> &list, std::set<uint8_t> &out) {
    for (const Condition &c : list) {
        claimed_tables(c.list, out);
        claimed_tables(c.left, out);
        claimed_tables(c.right, out);
    }
}
void claimed_tables(const Operand &o, std::set<uint8_t> &out) {
    for (const Operand &child : o.children) claimed_tables(child, out);
    if (!o.query) return;
    out.insert(o.query->tables.begin(), o.query->tables.end());
    claimed_tables(o.query->where, out);
    claimed_tables(o.query->having, out);
}

const Column &Translator::column(uint8_t table, const std::string &name, size_t &index) {
    if (table >= tables.size()) refuse("column of table position " + std::to_string(table) + " not in the view");
    const TableDef &def = *tables[table].def;
    std::string part = name.substr(name.find('.') == std::string::npos ? 0 : name.find('.') + 1);
    int i = def.column_by_name(part);
    if (i < 0) refuse("column " + part + " not in the dictionary of " + def.name);
    index = size_t(i);
    return def.columns[index];
}

Expr Translator::column_expr(uint8_t table, const std::string &name) {
    size_t i;
    const Column &c = column(table, name, i);
    if (c.dept > 1) refuse("array column " + c.name + " in a condition is not run by msqlite");
    return element_exprs(table, i).at(0);
}

// The SQL of each element of a column, in order (one for a column without elements).
std::vector<Expr> Translator::element_exprs(uint8_t table, size_t column) {
    const Column &c = tables[table].def->columns[column];
    std::vector<Expr> out;
    for (const SqlColumn &typed : sql_columns(*tables[table].def)) {
        if (typed.column != column) continue;
        if (typed.language) refuse("multi-language column " + c.name + " in a condition is not run by msqlite");
        Expr e{ref(table, typed.name), 'i', 6, ""};
        if (std::strcmp(typed.type, "REAL") == 0) {
            e.kind = 'r';
            e.diga = c.diga;
        } else if (std::strcmp(typed.type, "TEXT") == 0) {
            e.kind = 's';
            e.whole = "CAST(substr(" + ref(table, "img") + "," + std::to_string(typed.offset + 1) + "," +
                      std::to_string(typed.size) + ") AS TEXT)";
        } else if (std::strcmp(typed.type, "INTEGER") != 0) {
            refuse("column " + c.name + " of type " + std::to_string(c.type) + " in a condition is not run by msqlite");
        }
        out.push_back(std::move(e));
    }
    if (out.empty()) refuse("column " + c.name + " has no typed form");
    return out;
}

// Indexing: (i) on an array column takes element i; (i) on a string, or (e, i) on an array
// of strings, the bytes from position i (from 1) to the end, or n of them with "; n". An index
// below 1 or past the end gives null, a size past the end is cut; a null index or size gives
// null.
Expr Translator::indexing(const Operand &o) {
    auto number = [&](size_t k) -> std::optional<Expr> {
        if (o.children.size() <= k || o.children[k].kind == K_NOP) return std::nullopt;
        Expr e = operand(o.children[k]);
        if (e.kind == 's') refuse("Illegal type 33 for get_long_value");
        return e;
    };
    const Operand &base = o.children.at(0);
    std::optional<Expr> first = number(1), second = number(2), size = number(3);
    size_t position = 0;
    bool array = base.kind == K_COLUMN && column(base.table, base.text, position).dept > 1;
    std::optional<Expr> value, start = first;
    if (array) {
        if (!first) refuse("array column " + base.text + " without its element index");
        std::string cases;
        std::vector<Expr> elements = element_exprs(base.table, position);
        for (size_t e = 0; e < elements.size(); ++e)
            cases += " WHEN " + std::to_string(e + 1) + " THEN " + elements[e].text();
        value.emplace("(CASE (" + first->sql + ")" + cases + " END)", elements[0].kind, elements[0].diga);
        start = second;
    } else {
        if (second) refuse("a second index on a value without elements");
        value.emplace(operand(base));
    }
    if (!start) {
        if (size) refuse("a size without a start position");
        return *value;
    }
    if (value->kind != 's') refuse("indexing of a value that is no string");
    const std::string bytes = "CAST(" + value->text() + " AS BLOB)", at = "(" + start->sql + ")";
    std::string sql = "(CASE WHEN " + at + " IS NULL OR " + at + " < 1 OR " + at + " > length(" + bytes + ") THEN NULL";
    if (size) sql += " WHEN (" + size->sql + ") IS NULL OR (" + size->sql + ") < 0 THEN NULL";
    sql += " ELSE CAST(substr(" + bytes + "," + at + (size ? "," + size->sql : "") + ") AS TEXT) END)";
    return {sql, 's', 6, sql};
}

Expr Translator::value(const Operand &o) {
    switch (o.kind) {
        case K_STRING:
            return {bind(o.text), 's', 6};
        case K_LONG:
            return {bind(int64_t(o.number)), 'i', 6};
        case K_DOUBLE:
            return {bind(o.real), 'r', o.diga};
        default:
            refuse("operand kind " + std::to_string(o.kind) + " is not run by msqlite");
    }
}

const Operand &Translator::stored(const Operand &o) {
    if (o.kind == K_HOSTVAR) {
        auto it = view_.hostvars.find(uint8_t(o.index));
        if (it == view_.hostvars.end()) refuse("host variable " + std::to_string(o.index) + " has no value");
        return it->second;
    }
    if (o.kind == K_SUBQUERY_VIEW) {
        auto it = view_.subq_results.find(uint8_t(o.index));
        if (it == view_.subq_results.end()) refuse("subquery result " + std::to_string(o.index) + " was not sent");
        return it->second;
    }
    return o;
}

Expr Translator::operand(const Operand &o) {
    switch (o.kind) {
        case K_STRING:
        case K_LONG:
        case K_DOUBLE:
            return value(o);
        case K_COLUMN:
            return column_expr(o.table, o.text);
        case K_AGGREGATE: {
            Expr e = o.aggregate == 7 || o.aggregate == 3 || o.aggregate == 5 || o.aggregate == 10 ? Expr{"", 'i', 6}
                     : o.aggregate == 4 || o.aggregate == 6                                        ? Expr{"", 'r', 6}
                                                            : column_expr(o.table, o.text);
            e.sql = aggregate(o.aggregate, o.table, o.text);
            return e;
        }
        case K_HOSTVAR:
        case K_SUBQUERY_VIEW:
            return value(stored(o));
        case K_SUBQUERY: {
            Expr item("", 'i', 6);
            std::string rows = subquery_rows(o, item);
            return {
                "(SELECT CASE WHEN count(*)>1 THEN msq_fail('Subquery should return just 1 result') ELSE max(v) "
                "END FROM (" +
                    rows + "))",
                item.kind, item.diga};
        }
        case X_INDEX:
            return indexing(o);
        case X_CONCAT: {
            Expr a = operand(o.children.at(0)), b = operand(o.children.at(1));
            if (a.kind != 's' || b.kind != 's') refuse("Expected string type");
            return {"(" + a.text() + "||" + b.text() + ")", 's', 6, ""};
        }
        case K_COMPNR_TABLE:
            if (o.table >= tables.size()) refuse("company of a table not in the view");
            return {ref(o.table, "lc"), 'i', 6};
        case K_INCOL: {
            if (o.index >= view_.def.incols.size()) refuse("input column " + std::to_string(o.index) + " not sent");
            const InColumn &in = view_.def.incols[o.index];
            char kind = in.value.type <= 3 ? 'i' : in.value.type <= 5 ? 'r' : in.value.type <= 7 ? 's' : 0;
            if (!kind || (kind == 'i' && in.value.length > 4) || in.value.count != 1)
                refuse("input column " + std::to_string(o.index) + " of its type is not run by msqlite");
            return {bind(Bound::input(in.index)), kind, 6};
        }
        case X_PAREN:
            return operand(o.children.at(0));
        case X_ADD:
        case X_SUB:
        case X_MUL:
        case X_DIV:
        case X_MOD: {
            Expr a = operand(o.children.at(0)), b = operand(o.children.at(1));
            if (a.kind == 's' || b.kind == 's') refuse("numeric operation on a string");
            if (a.kind == 'i' && b.kind == 'i' && o.kind != X_DIV)
                return {"msq_int(" + std::to_string(o.kind) + "," + a.sql + "," + b.sql + ")", 'i', 6};
            return {"msq_real(" + std::to_string(o.kind) + "," + a.sql + "," + b.sql + ")", 'r',
                    std::min(a.diga, b.diga)};
        }
        default:
            refuse("operand kind " + std::to_string(o.kind) + " is not run by msqlite");
    }
}

// A string in the string collation: blank-padded, in the engine's order, as the indexes hold it.
std::string collated(const Expr &e) {
    return e.kind == 's' ? "(" + e.sql + ") COLLATE " + kStringCollation : "(" + e.sql + ")";
}

// Whether SQLite's own comparison of the two is the classic evaluator's: integers, and
// strings in the string collation.
bool bare(const Expr &l, const Expr &r) { return l.kind == r.kind && l.kind != 'r'; }

std::string Translator::compare(const Expr &l, const Expr &r) {
    if ((l.kind == 's') != (r.kind == 's')) refuse("comparison of a string with a number");
    if (bare(l, r)) {
        std::string a = collated(l), b = "(" + r.sql + ")";
        return "(CASE WHEN " + a + "<" + b + " THEN -1 WHEN " + a + ">" + b + " THEN 1 WHEN " + a + "=" + b +
               " THEN 0 END)";
    }
    return "msq_cmpd(" + l.sql + "," + std::to_string(l.diga) + "," + r.sql + "," + std::to_string(r.diga) + ")";
}

std::string Translator::set_list(const Operand &set, char kind) {
    SetShape shape{set.set_type, set.set_length, 1};
    if (shape.type < 1 || shape.type > 9 || shape.length == 0) refuse("value set of a bad type");
    std::string sql = "(";
    for (const SetRow &row : decode_fixed_rows(shape, set.set.space, set.set.rows)) {
        if (row[0].state != RS_VALUE) continue;
        const uint8_t *p = row[0].bytes.data();
        if (sql.size() > 1) sql += ",";
        if (kind == 's' && (shape.type == 6 || shape.type == 7)) {
            std::string s(reinterpret_cast<const char *>(p), shape.length);
            sql += bind(s.substr(0, s.find('\0')));
        } else if (kind == 'i' && shape.type <= 3) {
            sql += bind(int64_t(shape.type == 1 ? p[0] : shape.type == 2 ? int16_t(be16(p)) : int32_t(be32(p))));
        } else {
            refuse("value set of type " + std::to_string(shape.type) + " for this operand is not run by msqlite");
        }
    }
    return sql + ")";
}

// Whether `op` holds between two operands (negated: the other way round), in SQL that is 0,
// 1 or NULL: conditions stand only in the AND and OR lists of a WHERE, HAVING or ON, where
// NULL drops the row as 0 does. A null side never holds; combined operands are walked pair by
// pair while the operator's step test passes, the last pair's order deciding. Integers and
// strings compare bare (a lexicographic walk as one row value), so that SQLite finds the rows
// of a key condition or a join by an index.
std::string Translator::comparison(uint8_t op, const Operand &left, const Operand &right, bool negate) {
    if (negate) return comparison(op, right, left, false);
    const std::string decide = decision(op), test = decide.substr(0, decide.size() - 1);
    bool lc = left.kind == K_COMBINED, rc = right.kind == K_COMBINED;
    if (lc != rc) refuse("Type mismatch: combined and non-combined");
    std::vector<Expr> ls, rs;
    for (size_t i = 0; i < (lc ? std::min(left.children.size(), right.children.size()) : 1); ++i) {
        ls.push_back(operand(lc ? left.children[i] : left));
        rs.push_back(operand(lc ? right.children[i] : right));
        if ((ls[i].kind == 's') != (rs[i].kind == 's')) refuse("comparison of a string with a number");
    }
    const size_t n = ls.size();
    if (n == 0) refuse("combined operand without elements");
    const std::string step = step_test(op);
    bool plain = step == "=0";
    for (size_t i = 0; i < n; ++i) plain = plain && bare(ls[i], rs[i]);
    if (plain) {
        std::string a, b;
        for (size_t i = 0; i < n; ++i) {
            a += (i ? ", " : "") + collated(ls[i]);
            b += (i ? ", " : "") + ("(" + rs[i].sql + ")");
        }
        return n == 1 ? "(" + a + test + b + ")" : "((" + a + ")" + test + "(" + b + "))";
    }
    std::vector<std::string> order;
    for (size_t i = 0; i < n; ++i) order.push_back(compare(ls[i], rs[i]));
    if (n == 1) return "coalesce(" + order[0] + decide + ",0)";
    std::string sql = "CASE WHEN " + order[n - 1] + " IS NULL THEN 0 ELSE " + order[n - 1] + decide + " END";
    for (size_t i = n - 1; i-- > 0;)
        sql = "CASE WHEN " + order[i] + " IS NULL THEN 0 WHEN NOT " + order[i] + step + " THEN " + order[i] + decide +
              " ELSE " + sql + " END";
    return "(" + sql + ")";
}

// LIKE through the expression language's pattern engine: 11 and 12 search with a regular
// expression, 111 and 112 match an ANSI pattern whose escape is "\" unless one is given.
std::string Translator::like(const Condition &c) {
    const Operand *pattern = &c.right, *escape = nullptr;
    if (c.right.kind == OP_ALIKE || c.right.kind == OP_NOT_ALIKE) {
        pattern = &c.right.children.at(0);
        escape = &c.right.children.at(1);
    }
    Expr subject = operand(c.left), text = operand(*pattern);
    if (subject.kind != 's' || text.kind != 's') refuse("LIKE of a value that is no string");
    std::string args = subject.text() + "," + text.text();
    if (c.op == OP_ALIKE || c.op == OP_NOT_ALIKE) {
        int byte = '\\';
        const Operand *e = escape ? &stored(*escape) : nullptr;
        if (e && e->kind != K_STRING) {
            // An escape computed per row: its first byte, as msq_like reads a text.
            Expr value = operand(*e);
            if (value.kind != 's') refuse("an escape that is no string");
            args += "," + value.text();
        } else {
            if (e) byte = e->text.empty() ? 0 : static_cast<unsigned char>(e->text[0]);
            args += "," + bind(int64_t(byte));
        }
    }
    bool holds = c.op == OP_LIKE || c.op == OP_ALIKE;
    return std::string("coalesce(") + (holds ? "" : "NOT ") + "msq_like(" + args + "),0)";
}

// An inline subquery: its first item over its own tables under its conditions, as rows of
// one column v.
std::string Translator::subquery_rows(const Operand &o, Expr &item) {
    if (!o.query || o.query->tables.empty()) refuse("inline subquery without its tables");
    Operand first;
    first.kind = o.aggregate == 0 ? K_COLUMN : K_AGGREGATE;
    first.table = o.table;
    first.text = o.text;
    first.aggregate = o.aggregate;
    item = operand(first);
    const QueryDef &q = *o.query;
    std::string from;
    for (uint8_t t : q.tables) {
        if (t >= reads_.size()) refuse("subquery table position " + std::to_string(t) + " not in the view");
        from += (from.empty() ? "" : ", ") + reads_[t];
    }
    std::string sql = "SELECT " + item.sql + " AS v FROM " + from;
    if (!q.where.empty()) sql += " WHERE " + conditions(q.where, true);
    if (!q.group_by.empty()) {
        sql += " GROUP BY ";
        for (size_t i = 0; i < q.group_by.size(); ++i)
            sql += (i ? ", " : "") + output(view_.def.outcols.at(q.group_by[i]), false);
        if (!q.having.empty()) sql += " HAVING " + conditions(q.having, true);
    }
    return sql;
}

// The table whose rows a reference condition refers to: that of its first operand's columns.
int Translator::referred_table(const Condition &c) const {
    const std::vector<Operand> &parts = c.left.kind == K_COMBINED ? c.left.children : std::vector<Operand>{c.left};
    int table = -1;
    for (const Operand &p : parts) {
        if (p.kind != K_COLUMN || (table >= 0 && p.table != table)) return -1;
        table = p.table;
    }
    return table;
}

// The state of the referred table's output columns when a row refers to no row: CLEAR (24),
// UNREF (25), or for 26 CLEAR when the referring value is empty (blank or 0), else UNREF.
std::string Translator::unresolved_state(const Condition &c) {
    if (c.op == OP_REF_CLEAR) return std::to_string(RS_CLEAR);
    if (c.op == OP_REF_UNREF) return std::to_string(RS_UNREF);
    std::string empty;
    for (const Operand &p : c.right.kind == K_COMBINED ? c.right.children : std::vector<Operand>{c.right}) {
        Expr e = operand(p);
        empty += (empty.empty() ? "" : " AND ") +
                 (e.kind == 's' ? "coalesce(rtrim(" + e.sql + ",' ')='',0)" : "coalesce((" + e.sql + ")=0,0)");
    }
    return "CASE WHEN " + empty + " THEN " + std::to_string(RS_CLEAR) + " ELSE " + std::to_string(RS_UNREF) + " END";
}

std::string Translator::condition(const Condition &c) {
    if (c.op == 0) return conditions(c.list, false);
    switch (c.op) {
        case OP_EQ:
        case OP_NE:
        case OP_GT:
        case OP_GE:
        case OP_LT:
        case OP_LE:
        case OP_ALL_GT:
        case OP_ALL_GE:
        case OP_ALL_LT:
        case OP_ALL_LE:
        case OP_REF_SKIP:
            return comparison(c.op, c.left, c.right, false);
        case OP_REF_CLEAR:
        case OP_REF_UNREF:
        case OP_REF_CLRUNREF:
            if (!outer_.count(&c))
                refuse("a reference that keeps unreferred rows inside an OR list is not run by msqlite");
            return "1";  // the ON of the referred table
        case OP_LIKE:
        case OP_NOT_LIKE:
        case OP_ALIKE:
        case OP_NOT_ALIKE:
            return like(c);
        case OP_BETWEEN:
        case OP_NOT_BETWEEN:
        case OP_INRANGE:
        case OP_NOT_INRANGE: {
            if (c.right.kind != X_RANGE) refuse("Expected Subexpr entry");
            std::string lo = comparison(c.op, c.left, c.right.children.at(0), false);
            std::string hi = comparison(c.op, c.left, c.right.children.at(1), true);
            bool inside = c.op == OP_BETWEEN || c.op == OP_INRANGE;
            return "(" + lo + (inside ? " AND " : " OR ") + hi + ")";
        }
        case OP_IN:
        case OP_NOT_IN: {
            if (c.right.kind == K_SUBQUERY) {
                Expr l = operand(c.left), item("", 'i', 6);
                std::string rows = subquery_rows(c.right, item);
                if ((l.kind == 's') != (item.kind == 's')) refuse("comparison of a string with a number");
                if (c.op == OP_IN) return "(" + collated(l) + " IN (" + rows + "))";
                return "coalesce(" + collated(l) + " NOT IN (" + rows + "),0)";
            }
            const Operand &set = stored(c.right);
            if (set.kind != K_SET) refuse("Incorrect operand2 for IN operator (" + std::to_string(set.kind) + ")");
            Expr l = operand(c.left);
            if (c.op == OP_IN) return "(" + collated(l) + " IN " + set_list(set, l.kind) + ")";
            return "coalesce(" + collated(l) + " NOT IN " + set_list(set, l.kind) + ",0)";
        }
        case OP_EXISTS:
        case OP_NOT_EXISTS: {
            Expr r = operand(c.right);
            if (r.kind == 's') refuse("EXISTS of a string");
            return "coalesce((" + r.sql + (c.op == OP_EXISTS ? ")<>0,0)" : ")=0,0)");
        }
        case OP_SUBQUERY_EXPR: {
            if (stored(c.left).kind == K_SET) return "1";
            return "((" + operand(c.left).sql + ") IS NOT NULL)";
        }
        case OP_COMPNR:
        case OP_COMPNR_CHK: {
            if (c.right.kind != K_COMPNR_OPER) refuse("operator " + std::to_string(c.op) + " without its operand");
            Expr l = operand(c.left);
            if (l.kind != 'i') refuse("company check of a value that is no number");
            std::string list;
            for (uint16_t n : value_companies(view_, c.right.children.at(0), input_))
                list += (list.empty() ? "" : ",") + bind(int64_t(n));
            return "coalesce((" + l.sql + ") IN (" + list + "),0)";
        }
        default:  // what the client's own evaluator answers
            refuse("Unimplemented operator " + std::to_string(c.op) + " in eval_expression");
    }
}

std::string Translator::conditions(const std::vector<Condition> &list, bool top) {
    std::string sql = "(";
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) sql += top || list[i - 1].connector == C_AND ? " AND " : " OR ";
        sql += condition(list[i]);
    }
    return sql + ")";
}

std::string Translator::aggregate(uint8_t function, uint8_t table, const std::string &name) {
    auto col = [&] { return column_expr(table, name); };
    switch (function) {
        case 1:
        case 2: {
            Expr e = col();
            return std::string(function == 1 ? "min(" : "max(") + collated(e) + ")";
        }
        case 3:
            return "sum(" + col().sql + ")";
        case 4:
            return "total(" + col().sql + ")";
        case 5:
            return "(sum(" + col().sql + ")/count(*))";
        case 6:
            return "avg(" + col().sql + ")";
        case 7:
            return "count(*)";
        case 10:
            return "(count(*)>0)";
        default:
            refuse("aggregate " + std::to_string(function) + " is not run by msqlite");
    }
}

std::string Translator::output(const OutColumn &c, bool for_order) {
    switch (c.function) {
        case 0: {
            if (for_order) {
                Expr e = column_expr(c.table, c.name);
                return collated(e);
            }
            size_t i;
            const Column &col = column(c.table, c.name, i);
            if (size_t(c.value.length) * c.value.count != col.size)
                refuse("output column " + col.name + " with a size other than its dictionary's");
            return "substr(" + ref(c.table, "img") + "," + std::to_string(col.offset + 1) + "," +
                   std::to_string(col.size) + ")";
        }
        case 8:
            if (c.table >= tables.size()) refuse("company of a table not in the view");
            return ref(c.table, "lc");
        case 9: {
            size_t position = size_t(&c - view_.def.outcols.data());
            for (const auto &g : view_.def.groups)
                if (g.rownr_out == position) return bind(Bound::input(g.rownr_in));
            refuse("row-number column without its input group");
        }
        default:
            return aggregate(c.function, c.table, c.name);
    }
}

std::string Translator::select(bool keys) {
    const ViewDefinition &d = view_.def;
    if ((d.statement == M_SELECT) == keys) refuse("the view's statement does not suit the request");
    input_shapes = input_shapes_of(d);
    std::string from, same_company;
    auto companies = view_companies(view_, input_);
    // A reference that keeps rows without a referred row joins the referred table outer.
    std::map<int, std::vector<const Condition *>> outer;
    for (const auto &c : d.query.where) {
        if (!is_outer_reference(c.op)) continue;
        int table = referred_table(c);
        if (table <= 0 || size_t(table) >= d.tables.size())
            refuse("a reference to rows of no later table of the view is not run by msqlite");
        outer[table].push_back(&c);
        outer_.insert(&c);
    }
    claimed_tables(d.query.where, claimed_);
    claimed_tables(d.query.having, claimed_);
    bool compound_reads = false;              // a table read as a union: of companies, or a session's view
    std::map<size_t, SplitRead> split_reads;  // outer-joined tables read through a session's view
    for (size_t p = 0; p < d.tables.size(); ++p) {
        std::string name = storage_name(trimmed_name(d.tables[p].name));
        ResolvedTable table{nullptr, companies[p].first, companies[p].second};
        std::string source, alias = " AS t" + std::to_string(p);
        std::set<uint16_t> read;  // a physical company is read once, for the first logical one
        for (uint16_t logical : table.logical) {
            const TableDef *def = ctx_.dictionary(name, logical);
            if (!def) refuse("no dictionary for " + name);
            if (table.def && sql_columns(*def).size() != sql_columns(*table.def).size())
                refuse("table " + name + " differs between its companies");
            table.def = table.def ? table.def : def;
            uint16_t phys = ctx_.physical(name, logical);
            if (!read.insert(phys).second) continue;
            if (!ctx_.store.table_exists(name, phys)) refuse("table " + name + " does not exist", E_TABLE_MISSING);
            bool touched = ctx_.touched(name, phys);
            reads.emplace_back(name, phys, touched);
            std::string rows =
                touched ? "(" + session_rows_sql(*def, phys) + ")" : "\"" + data_table(name, phys) + "\"";
            std::string company = bind(int64_t(logical)) + " AS lc, r.* FROM ";
            source += (source.empty() ? "SELECT " : " UNION ALL SELECT ") + company + rows + " r";
            compound_reads = compound_reads || touched || read.size() > 1;
            if (touched && outer.count(int(p)))
                split_reads[p] = {"(SELECT " + company + "(" + unchanged_rows_sql(*def, phys) + ") r)" + alias,
                                  "(SELECT " + company + "(" + own_rows_sql(*def, phys) + ") r)" + alias};
        }
        if (!table.def) refuse("table " + name + " is read in no company");
        if (read.size() > 1) split_reads.erase(p);
        reads_.push_back("(" + source + ")" + alias);
        tables.push_back(std::move(table));
    }
    if (tables.empty()) refuse("view without tables");
    if (split_reads.size() > kMostSplitReads) split_reads.clear();
    // The query's parts, each a FROM and WHERE of its own, whose rows together are the query's.
    // A table joined outer and read through a session's view is read by its parts: the
    // committed rows the session did not change joined outer, a row of NULLs kept only when
    // the session's own rows hold no referred row either; and those own rows joined inner.
    struct Part {
        std::string joins;
        std::vector<std::string> where;
    };
    std::vector<Part> parts(1);
    for (size_t p = 0; p < tables.size(); ++p) {
        if (claimed_.count(uint8_t(p))) continue;
        std::string same = p && view_.allowed && !tables[p].own_companies && !companies[0].second && !claimed_.count(0)
                               ? "t" + std::to_string(p) + ".lc = t0.lc"
                               : "";
        auto refs = outer.find(int(p));
        if (refs == outer.end()) {
            from += (from.empty() ? "" : ", ") + reads_[p];
            if (!same.empty()) same_company += " AND " + same;
            continue;
        }
        std::string on = same.empty() ? "1" : same;
        for (const Condition *c : refs->second) on += " AND " + comparison(c->op, c->left, c->right, false);
        auto by_parts = split_reads.find(p);
        if (by_parts == split_reads.end()) {
            for (Part &part : parts) part.joins += " LEFT JOIN " + reads_[p] + " ON " + on;
            continue;
        }
        const SplitRead &r = by_parts->second;
        std::vector<Part> both;
        for (const Part &part : parts) {
            Part unchanged = part, own = part;
            unchanged.joins += " LEFT JOIN " + r.unchanged + " ON " + on;
            unchanged.where.push_back("(t" + std::to_string(p) + ".pk IS NOT NULL OR NOT EXISTS(SELECT 1 FROM " +
                                      r.own + " WHERE " + on + "))");
            own.joins += " JOIN " + r.own + " ON " + on;
            both.push_back(std::move(unchanged));
            both.push_back(std::move(own));
        }
        parts = std::move(both);
    }
    if (from.empty()) refuse("view without a table of its own");
    std::string cols = keys ? "t0.pk, t0.img, t0.lc" : "";
    bool grouped = !d.query.group_by.empty();
    for (const auto &c : d.outcols) grouped = grouped || (c.function != 0 && c.function != 8 && c.function != 9);
    // A group over a compound or over several parts reads the join whole from a derived table
    // that SQLite keeps as it stands, so that the join keeps its index searches.
    const bool over_join = grouped && !keys && (compound_reads || parts.size() > 1);
    over_join_ = over_join;
    std::map<uint8_t, int> images;  // table position -> result column of its row image
    int next = 0;
    for (const auto &c : d.outcols) {
        if (keys) break;
        if (c.function == 0 && !grouped) {  // bytes straight from the row image
            output(c, false);               // checks the column
            size_t i;
            const Column &col = column(c.table, c.name, i);
            auto [it, fresh] = images.emplace(c.table, next);
            if (fresh) {
                cols += (cols.empty() ? "t" : ", t") + std::to_string(c.table) + ".img";
                ++next;
            }
            sources.push_back({it->second, true, col.offset, col.size});
            continue;
        }
        cols += (cols.empty() ? "" : ", ") + output(c, false);
        sources.push_back({next++});
    }
    std::map<uint8_t, int> unresolved;  // outer-joined table -> result column of its state
    for (size_t i = 0; i < sources.size() && !grouped; ++i) {
        uint8_t table = d.outcols[i].table;
        auto refs = outer.find(table);
        if (refs == outer.end() || d.outcols[i].function == 9) continue;
        auto [it, fresh] = unresolved.emplace(table, next);
        if (fresh) {
            cols += ", CASE WHEN t" + std::to_string(table) + ".img IS NULL THEN " +
                    unresolved_state(*refs->second.front()) + " END";
            ++next;
        }
        sources[i].state = it->second;
    }
    if (cols.empty()) cols = "1";
    const size_t columns = keys ? 3 : size_t(std::max(next, 1));
    // The sort keys are result columns, sorted by their numbers: so SQLite flattens a session's
    // view of its rows (a compound) into the query, keeping the searches of its indexes.
    std::string order;
    for (size_t i = 0; i < d.query.order_by.size(); ++i) {
        const OrderItem &o = d.query.order_by[i];
        if (o.column >= d.outcols.size()) refuse("ORDER BY beyond the output columns");
        cols += ", " + output(d.outcols[o.column], true);
        order += (i ? ", " : " ORDER BY ") + std::to_string(columns + i + 1) + (o.descending ? " DESC" : "");
    }
    std::string grouping;
    if (!d.query.group_by.empty()) {
        grouping = " GROUP BY ";
        for (size_t i = 0; i < d.query.group_by.size(); ++i)
            grouping += (i ? ", " : "") + output(d.outcols.at(d.query.group_by[i]), false);
        if (!d.query.having.empty()) grouping += " HAVING " + conditions(d.query.having, true);
    }
    over_join_ = false;
    std::string where;
    if (!d.query.where.empty() || !same_company.empty())
        where = (d.query.where.empty() ? std::string("1") : conditions(d.query.where, true)) + same_company;
    std::string items;
    for (const std::string &item : joined_columns_) items += (items.empty() ? "" : ", ") + item;
    if (!over_join) items = cols;
    std::string sql;
    for (const Part &part : parts) {
        std::string conjuncts = where;
        for (const std::string &c : part.where) conjuncts += (conjuncts.empty() ? "" : " AND ") + c;
        sql += (sql.empty() ? "SELECT " : " UNION ALL SELECT ") + (items.empty() ? "1" : items) + " FROM " + from +
               part.joins + (conjuncts.empty() ? "" : " WHERE " + conjuncts);
    }
    // LIMIT -1 limits nothing, but SQLite merges no subquery with a LIMIT into a grouped query.
    if (over_join) sql = "SELECT " + cols + " FROM (" + sql + " LIMIT -1) AS j";
    return sql + grouping + order;
}

// A value of a result row written into its set column's bytes at `to`; its state.
uint8_t column_value(sqlite3_stmt *s, int i, const SetShape &shape, uint8_t *to) {
    int t = sqlite3_column_type(s, i);
    if (t == SQLITE_NULL) return RS_NULL;
    size_t size = shape.size();
    std::memset(to, shape.type == 6 || shape.type == 7 ? ' ' : 0, size);
    switch (shape.type) {
        case 1:
        case 2:
        case 3: {
            if (t == SQLITE_BLOB) break;
            int64_t n = sqlite3_column_int64(s, i);
            if (size < 4 && (n < -(int64_t(1) << (8 * size - 1)) || n >= (int64_t(1) << (8 * size))))
                refuse("Integer overflow in expression");
            if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
                refuse("Integer overflow in expression");
            for (size_t b = 0; b < size; ++b) to[size - 1 - b] = uint8_t(uint64_t(n) >> (8 * b));
            return RS_VALUE;
        }
        case 4:
        case 5:
            if (t == SQLITE_BLOB) break;
            if (size == 8) {
                double d = sqlite3_column_double(s, i);
                std::memcpy(to, &d, 8);
            } else if (size == 4) {
                float f = float(sqlite3_column_double(s, i));
                std::memcpy(to, &f, 4);
            }
            return RS_VALUE;
        default:
            break;
    }
    const void *p = t == SQLITE_BLOB ? sqlite3_column_blob(s, i) : sqlite3_column_text(s, i);
    size_t n = std::min(size_t(sqlite3_column_bytes(s, i)), size);
    if (n) std::memcpy(to, p, n);
    return RS_VALUE;
}

}  // namespace

std::vector<SetShape> result_shapes(const ViewDefinition &def) {
    std::vector<SetShape> shapes(def.outcols.size(), SetShape{0, 0, 0});
    for (const auto &c : def.outcols) {
        if (c.result_index >= shapes.size() || shapes[c.result_index].type)
            throw BadRequest("output columns do not fill the result set");
        shapes[c.result_index] = {c.value.type, c.value.length, c.value.count};
    }
    return shapes;
}

namespace {

// The input rows a view runs over; none when it takes no input.
std::vector<SetRow> input_rows(const View &view, const std::vector<SetShape> &shapes) {
    if (view.def.incols.empty() && view.def.groups.empty()) return {};
    if (!view.inputs) refuse("the view's input rows were not sent");
    return decode_reduced_rows(shapes, view.inputs->space, view.inputs->rows);
}

}  // namespace

std::vector<ViewTableRef> missing_dictionaries(const View &view, const ViewRunContext &ctx) {
    std::vector<ViewTableRef> out;
    auto add = [&](const InputRow *input) {
        auto companies = view_companies(view, input);
        for (size_t p = 0; p < view.def.tables.size(); ++p) {
            std::string name = storage_name(trimmed_name(view.def.tables[p].name));
            for (uint16_t logical : companies[p].first) {
                bool listed = std::any_of(out.begin(), out.end(), [&](const ViewTableRef &r) {
                    return r.name == name && r.logical == logical;
                });
                if (!name.empty() && !listed && !ctx.dictionary(name, logical)) out.push_back({name, logical});
            }
        }
    };
    try {
        if (!companies_per_input_row(view.def)) {
            add(nullptr);
            return out;
        }
        const auto shapes = input_shapes_of(view.def);
        for (const SetRow &row : input_rows(view, shapes)) {
            const InputRow input{row, shapes};
            add(&input);
        }
    } catch (const Refused &) {
        return {};  // the run refuses the view with its reason
    }
    return out;
}

namespace {

// Runs the translated query once per input row (once without inputs) and hands each result
// row to `take`; refusals are thrown.
// Whether a kept translation serves a run in `ctx`.
bool holds(const ViewTranslation &t, bool keys, const ViewRunContext &ctx) {
    if (!ctx.sources_version || t.version != *ctx.sources_version || t.keys != keys) return false;
    for (const auto &[name, physical, touched] : t.reads)
        if (ctx.touched(name, physical) != touched || !ctx.store.table_exists(name, physical)) return false;
    return true;
}

void execute(View &view, ViewRunContext &ctx, bool keys,
             const std::function<void(sqlite3_stmt *, const ViewTranslation &)> &take) {
    sqlite3 *db = ctx.store.handle();
    register_functions(db);
    if (ctx.deadline && std::chrono::steady_clock::now() >= *ctx.deadline) refuse("Query time-out", E_TIMEOUT);
    const std::vector<SetShape> shapes = input_shapes_of(view.def);
    const std::vector<SetRow> inputs = input_rows(view, shapes);
    // Companies named by an input column make each input row's query its own.
    const bool per_row = companies_per_input_row(view.def);
    std::optional<InputRow> input;
    std::shared_ptr<const ViewTranslation> translation;
    auto give_back = [&ctx](sqlite3_stmt *s) {
        if (ctx.statements)
            ctx.statements->release(s);
        else
            sqlite3_finalize(s);
    };
    std::unique_ptr<sqlite3_stmt, decltype(give_back)> guard(nullptr, give_back);
    // False when the input row names no company for a table: that run reads no rows.
    auto translate = [&](size_t run) {
        if (per_row) {
            input.emplace(InputRow{inputs[run], shapes});
            for (const auto &companies : view_companies(view, &*input))
                if (companies.first.empty()) return false;
        }
        if (per_row || !view.translation || !holds(*view.translation, keys, ctx)) {
            Translator translator(view, ctx, per_row ? &*input : nullptr);
            translator.sql = translator.select(keys);
            translator.keys = keys;
            translator.version = ctx.sources_version.value_or(0);
            translation = std::make_shared<const ViewTranslation>(std::move(translator));
            if (!per_row && ctx.sources_version) view.translation = translation;
        } else {
            translation = view.translation;
        }
        const std::string &sql = translation->sql;
        guard.reset();
        sqlite3_stmt *prepared = nullptr;
        int rc = SQLITE_OK;
        if (ctx.statements)
            prepared = ctx.statements->acquire(db, sql, rc);
        else
            rc = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &prepared, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(ctx.statements ? nullptr : prepared);
            refuse(std::string("view not run: ") + sqlite3_errmsg(db));
        }
        guard.reset(prepared);
        return true;
    };
    if (!per_row) translate(0);
    struct Watch {
        std::chrono::steady_clock::time_point deadline;
        bool timed_out = false;
    } watch{ctx.deadline.value_or(std::chrono::steady_clock::time_point::max())};
    if (ctx.deadline)
        sqlite3_progress_handler(
            db, 1000,
            [](void *p) {
                auto *w = static_cast<Watch *>(p);
                if (std::chrono::steady_clock::now() < w->deadline) return 0;
                w->timed_out = true;
                return 1;
            },
            &watch);
    struct Unwatch {
        sqlite3 *db;
        ~Unwatch() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
    } unwatch{db};
    size_t runs = inputs.empty() && view.def.incols.empty() && view.def.groups.empty() ? 1 : inputs.size();
    for (size_t run = 0; run < runs; ++run) {
        if (per_row && !translate(run)) continue;
        sqlite3_stmt *s = guard.get();
        const ViewTranslation &t = *translation;
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, ctx.owner.pid);
        sqlite3_bind_int64(s, 2, ctx.owner.session);
        for (size_t i = 0; i < t.binds.size(); ++i) {
            int at = int(i + 3);
            const Bound &b = t.binds[i];
            if (b.kind == 'i') {
                sqlite3_bind_int64(s, at, b.number);
            } else if (b.kind == 'r') {
                sqlite3_bind_double(s, at, b.real);
            } else if (b.kind == 's') {
                sqlite3_bind_text(s, at, b.text.data(), int(b.text.size()), SQLITE_STATIC);
            } else {
                const SetValue &v = inputs[run][size_t(b.number)];
                const SetShape &shape = t.input_shapes[size_t(b.number)];
                const uint8_t *p = v.bytes.data();
                if (v.state != RS_VALUE)
                    sqlite3_bind_null(s, at);
                else if (shape.type <= 3)
                    sqlite3_bind_int64(s, at,
                                       shape.type == 1   ? p[0]
                                       : shape.type == 2 ? int16_t(be16(p))
                                                         : int32_t(be32(p)));
                else if (shape.type == 5 || shape.type == 4) {
                    double d = 0;
                    float f;
                    if (shape.length == 8) std::memcpy(&d, p, 8);
                    if (shape.length == 4) d = (std::memcpy(&f, p, 4), f);
                    sqlite3_bind_double(s, at, d);
                } else {
                    size_t n = v.bytes.size();
                    while (n > 0 && v.bytes[n - 1] == 0) --n;
                    sqlite3_bind_text(s, at, reinterpret_cast<const char *>(p), int(n), SQLITE_TRANSIENT);
                }
            }
        }
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) take(s, t);
        if (watch.timed_out) refuse("Query time-out", E_TIMEOUT);
        if (rc != SQLITE_DONE) refuse(sqlite3_errmsg(db));
    }
}

}  // namespace

bool translation_holds(const View &view, const ViewRunContext &ctx) {
    return view.translation && holds(*view.translation, false, ctx);
}

std::optional<ViewRefusal> run_view(View &view, ViewRunContext &ctx) {
    view.end_run();
    try {
        auto shapes = result_shapes(view.def);
        std::vector<size_t> offsets(shapes.size());
        size_t row_size = 0;
        for (size_t i = 0; i < shapes.size(); ++i) {
            offsets[i] = row_size;
            row_size += shapes[i].size();
        }
        std::vector<size_t> order(view.def.outcols.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = view.def.outcols[i].result_index;
        execute(view, ctx, false, [&](sqlite3_stmt *s, const ViewTranslation &t) {
            if (view.nr_rows && view.rows >= view.nr_rows) return;
            size_t at_state = view.states.size(), at_value = view.values.size();
            view.states.resize(at_state + order.size());
            view.values.resize(at_value + row_size);
            int image_column = -1;  // the row image last read, read once for all its slices
            const uint8_t *image = nullptr;
            size_t image_size = 0;
            for (size_t i = 0; i < order.size(); ++i) {
                size_t c = order[i];
                const auto &from = t.sources[i];
                uint8_t *to = view.values.data() + at_value + offsets[c];
                if (from.state >= 0 && sqlite3_column_type(s, from.state) != SQLITE_NULL) {
                    view.states[at_state + c] = uint8_t(sqlite3_column_int(s, from.state));
                    continue;
                }
                if (!from.slice) {
                    view.states[at_state + c] = column_value(s, from.column, shapes[c], to);
                    continue;
                }
                if (from.column != image_column) {
                    image_column = from.column;
                    image = static_cast<const uint8_t *>(sqlite3_column_blob(s, from.column));
                    image_size = size_t(sqlite3_column_bytes(s, from.column));
                }
                bool there = image_size >= size_t(from.offset) + from.size;
                view.states[at_state + c] = there ? RS_VALUE : RS_NULL;
                if (there) std::memcpy(to, image + from.offset, from.size);
            }
            ++view.rows;
        });
        view.running = true;
        return std::nullopt;
    } catch (const Refused &r) {
        view.end_run();
        return r.why;
    } catch (const std::out_of_range &) {
        view.end_run();
        return ViewRefusal{E_QUERY, "view refers beyond its own definition"};
    }
}

std::optional<ViewRefusal> view_target_rows(View &view, ViewRunContext &ctx, std::vector<TargetRow> &rows) {
    try {
        execute(view, ctx, true, [&](sqlite3_stmt *s, const ViewTranslation &) {
            auto bytes = [&](int i) {
                auto p = static_cast<const uint8_t *>(sqlite3_column_blob(s, i));
                return std::vector<uint8_t>(p, p + sqlite3_column_bytes(s, i));
            };
            rows.push_back({uint16_t(sqlite3_column_int(s, 2)), bytes(0), bytes(1)});
        });
        return std::nullopt;
    } catch (const Refused &r) {
        return r.why;
    } catch (const std::out_of_range &) {
        return ViewRefusal{E_QUERY, "view refers beyond its own definition"};
    }
}

}  // namespace msqlite
