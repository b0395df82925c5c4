// The renderings of msqlib's query processor and the operators it answers for.
#include "qp_render.h"

#include <map>

#include "sql/Exception/SQLExEngineCondition.h"
#include "sql_expr.h"

namespace msqlib::qp {

namespace {

// Throwing here, with [[noreturn]], lets output() and value() end in a refusal without a return
// statement.
[[noreturn]] void refuse(const std::string &what) { throw SQLExUnsupported((what + " not run by msqlib").c_str()); }

// The types the renderings keep apart; NONE has no rendering.
enum class Type { NONE, INTEGER, REAL, STRING, DATE, TIMESTAMP };

bool number(Type t) { return t == Type::INTEGER || t == Type::REAL; }

// The leading blank lets the text be appended straight after an expression, as in "q1.c2 COLLATE
// ...".
std::string collation() { return std::string(" COLLATE ") + msqlite::kStringCollation; }

// A type outside the five becomes NONE, which makes the checks below turn down whatever uses it.
Type ofSqlType(int sqlType) {
    switch (sqlType) {
        case JSQL_INTEGER:
            return Type::INTEGER;
        case JSQL_REAL:
            return Type::REAL;
        case JSQL_STRING:
            return Type::STRING;
        case JSQL_DATE:
            return Type::DATE;
        case JSQL_TIMESTAMP:
            return Type::TIMESTAMP;
        default:
            return Type::NONE;
    }
}

// A scalar column of a table, read as it is stored.
const ColumnRecord *plainColumn(const _qps_column *c) {
    // Non-zero flags mark a set function or a constant, not the stored value, so they end here
    // before the record is read.
    if (!c || !c->column || c->flags != 0) return nullptr;
    const ColumnRecord *r = RecordOf(c->column);
    // Arrays and the unnamed row time stamp give null, so neither can be an operand of a
    // condition.
    return r->dbs.array_size == 1 && r->dbs.name[0] ? r : nullptr;
}

// The element list ends with a null pointer. Exactly one element is passed through: {a, null}
// gives a, while {a, b, null} and an empty list give null, which typeOf turns into NONE.
const _qp_operand *single(const _qp_operand *combined) {
    auto **elements = static_cast<_qp_operand **>(combined->value.ptr);
    return elements && elements[0] && !elements[1] ? elements[0] : nullptr;
}

Type typeOf(const _qp_operand *o);

// The type of a sub-query used as a value or as the right side of IN. It must have exactly one
// output column; two columns give NONE and the operator is declined.
Type outputType(const _qps_query *q) {
    if (!q || q->column_count != 1) return Type::NONE;
    const _qps_column *c = q->columns[0];
    if (c->flags == QPSC_CONSTANT || c->flags == QPSC_COUNT_ALL || c->flags == (QPSC_COUNT | 3)) return Type::INTEGER;
    if (c->flags == 0) {
        const ColumnRecord *r = plainColumn(c);
        return r ? ofSqlType(r->sqlType) : Type::NONE;
    }
    // A copy with the flags cleared, because plainColumn rejects a column that carries a set
    // function. The test then falls on the column under the function.
    const _qps_column plain{c->table, c->column, 0, 0, 0};
    const ColumnRecord *r = plainColumn(&plain);
    const Type t = r ? ofSqlType(r->sqlType) : Type::NONE;
    switch (c->flags) {
        case QPSC_MIN | 3:
        case QPSC_MAX | 3:
            return t;
        case QPSC_SUM | 3:
            return number(t) ? t : Type::NONE;
        case QPSC_AVG | 3:
            return number(t) ? Type::REAL : Type::NONE;
        default:
            return Type::NONE;
    }
}

// Works out the type bottom-up, and NONE from any part makes the whole NONE. For (INTEGER column +
// REAL bind) * INTEGER bind the sum is REAL and so is the product. An operand whose type is not
// NONE is one that value() can render, which leaf() relies on.
Type typeOf(const _qp_operand *o) {
    if (!o) return Type::NONE;
    switch (o->kind) {
        case QPS_COLUMN: {
            const ColumnRecord *r = plainColumn(static_cast<const _qps_column *>(o->value.ptr));
            return r ? ofSqlType(r->sqlType) : Type::NONE;
        }
        case QP_BIND_VAR: {
            const auto *b = static_cast<const _qps_bind *>(o->value.ptr);
            if (b->flags & QPSB_CAST_DOUBLE) return Type::NONE;
            switch (b->dbs_type) {
                case DBS_INTEGER:
                    return Type::INTEGER;
                case DBS_REAL:
                    return Type::REAL;
                case DBS_STRING:
                case DBS_SINGLE_BYTE_STRING:
                    return Type::STRING;
                case DBS_DATE:
                    return Type::DATE;
                case DBS_TIMESTAMP:
                    return Type::TIMESTAMP;
                default:
                    return Type::NONE;
            }
        }
        case QP_SUBEXPR: {
            const auto *s = static_cast<const _qp_sub_expr *>(o->value.ptr);
            const Type a = typeOf(s->first), b = typeOf(s->second);
            // Arithmetic takes numbers alone. A date or string on either side has no rendering,
            // and a null operand is NONE and ends here too.
            if (!number(a) || !number(b)) return Type::NONE;
            switch (s->oper) {
                case OP_ADD:
                case OP_SUB:
                case OP_MUL:
                    return a == Type::INTEGER && b == Type::INTEGER ? Type::INTEGER : Type::REAL;
                // Division yields REAL even for two INTEGER operands, unlike SQLite's own "/" on
                // integers.
                case OP_DIV:
                    return Type::REAL;
                case OP_REM:
                    return a == Type::INTEGER && b == Type::INTEGER ? Type::INTEGER : Type::NONE;
                default:
                    return Type::NONE;
            }
        }
        case QPS_COMBINED:
            return typeOf(single(o));
        case QPS_SUBQUERY:
            return outputType(static_cast<const _qps_query *>(o->value.ptr));
        default:
            return Type::NONE;
    }
}

// Values the engine compares in SQLite's order: numbers with numbers, strings blank-padded
// (the string collation), dates and time stamps with their own kind.
bool comparable(Type a, Type b) {
    if (a == Type::NONE || b == Type::NONE) return false;
    return (number(a) && number(b)) || a == b;
}

// A range is a sub-expression whose operator is OP_RANGE, holding the low and high bounds. typeOf
// gives it NONE, so it is accepted nowhere but on the right of BETWEEN.
bool rangeOperand(const _qp_operand *o) {
    return o && o->kind == QP_SUBEXPR && static_cast<const _qp_sub_expr *>(o->value.ptr)->oper == OP_RANGE;
}

// The one test behind both the library's answer and leaf(), so the two cannot drift apart. An
// operator added here needs its rendering in leaf(), and the other way round.
bool supported(int op, const _qp_operand *left, const _qp_operand *right) {
    const Type l = typeOf(left);
    switch (op) {
        case OP_EQ:
        case OP_NE:
        case OP_GT:
        case OP_GE:
        case OP_LT:
        case OP_LE:
            return comparable(l, typeOf(right));
        case OP_BETWEEN:
        case OP_NOT_BETWEEN: {
            if (!rangeOperand(right)) return false;
            const auto *range = static_cast<const _qp_sub_expr *>(right->value.ptr);
            return comparable(l, typeOf(range->first)) && comparable(l, typeOf(range->second));
        }
        case OP_IN:
        case OP_NOT_IN:
            if (right && right->kind == QPS_FIX_SET) {
                const auto *set = static_cast<const _qps_bind_set *>(right->value.ptr);
                if (set->count < 1) return false;
                for (int i = 0; i < set->count; ++i) {
                    // Wraps the bare bind as an operand so that typeOf judges it like any other
                    // bind. One element that does not compare with the left side declines the
                    // whole set.
                    _qp_operand shell{QP_BIND_VAR, {set->binds[i]}, 0};
                    if (!comparable(l, typeOf(&shell))) return false;
                }
                return true;
            }
            return right && right->kind == QPS_SUBQUERY && comparable(l, typeOf(right));
        case QPS_IS_NULL:
        case QPS_IS_NOT_NULL:
            return l != Type::NONE && !right;
        case OP_EXISTS:
        case OP_NOT_EXISTS:
            // EXISTS has no left operand, and the number and types of the sub-query's output
            // columns do not matter to it.
            return !left && right && right->kind == QPS_SUBQUERY;
        default:
            return false;
    }
}

// Turns one statement into text by recursive descent: query() calls conditions(), which calls
// leaf(), which calls value(), which comes back to query() for a sub-query. The nested levels
// share binds and aliases, so use a new object for each statement.
class Renderer {
public:
    explicit Renderer(const SourceText &source) : source(source) {}

    std::string query(const _qps_query *q) {
        if (!q->tables || q->column_count < 1) refuse("A query without tables or columns");
        std::string from;
        // The FROM list is built before the output columns and conditions, so aliases are numbered
        // in table order: two tables become q1 and q2, and the first table of a sub-query in the
        // conditions q3.
        for (const _qps_table *t = q->tables; t; t = t->next) {
            if (!t->library) refuse("A table of another library");
            from +=
                (from.empty() ? "" : ",") + source(*static_cast<const TableSource *>(t->library)) + " AS " + alias(t);
        }
        std::string out;
        for (int i = 0; i < q->column_count; ++i) out += (i ? "," : "") + output(q->columns[i]);
        std::string text = "SELECT " + out + " FROM " + from;
        // Conditions come last in the text and are rendered last. The output columns add no binds,
        // so the markers of the WHERE part start the list.
        if (q->conditions) text += " WHERE " + conditions(q->conditions);
        return text;
    }

    // The first node fixes whether the list is joined by AND or OR. Three AND leaves give "a AND b
    // AND c"; an OR inside must be a child list, which gets its own brackets, as in "a AND (b OR
    // c)". A single node needs neither flag, since nothing is joined.
    std::string conditions(const _qp_expr_node *first) {
        const int kind = first->flags & (QPN_AND | QPN_OR);
        std::string text;
        for (const _qp_expr_node *n = first; n; n = n->next) {
            if (n != first) {
                if ((n->flags & (QPN_AND | QPN_OR)) != kind || kind == 0 || kind == (QPN_AND | QPN_OR))
                    refuse("A condition list of mixed kinds");
                text += kind == QPN_AND ? " AND " : " OR ";
            }
            if (n->flags & QPN_LEAF)
                text += leaf(*static_cast<const _qp_expr *>(n->child));
            else if (n->child)
                text += "(" + conditions(static_cast<const _qp_expr_node *>(n->child)) + ")";
            else
                refuse("An empty condition list");
        }
        return text;
    }

    // Each "?" appends one entry at the moment its text is made, so the order of the rendering
    // calls decides the order of the list. An operand rendered twice, such as the left side of
    // BETWEEN, enters its binds twice.
    std::vector<const _qps_bind *> binds;

private:
    // The key is the table record's address, so a sub-query's column that refers to an outer table
    // finds the alias given there. For a known table try_emplace leaves the old name in place.
    std::string alias(const _qps_table *t) {
        auto [it, made] = aliases.try_emplace(t, "q" + std::to_string(aliases.size() + 1));
        return it->second;
    }

    std::string columnText(const _qps_column *c) {
        const ColumnRecord *r = RecordOf(c->column);
        if (!r->dbs.name[0]) return "0";  // the row time stamp
        return alias(c->table) + "." + r->dbs.name;
    }

    std::string output(const _qps_column *c) {
        if (c->flags == QPSC_CONSTANT) return "(" + std::to_string(c->extra) + ")";
        if (c->flags == QPSC_COUNT_ALL) return "COUNT(*)";
        if (!c->column) refuse("An output without a column");
        const ColumnRecord *r = RecordOf(c->column);
        if (c->flags == 0) {
            // An element of an array column selected by a projection.
            if (r->dbs.array_size > 1 && c->extra >= 1) {
                if (c->extra > r->dbs.array_size) refuse("An array element outside the array");
                // Element records lie one after another and extra counts from 1, so extra 3 reads
                // the record two places on. The pointer moves by whole ColumnRecords, not by the
                // smaller _dbs_column.
                const _qps_column element{c->table, const_cast<_dbs_column *>(&(r + (c->extra - 1))->dbs), 0, 0, 0};
                return columnText(&element);
            }
            return columnText(c);
        }
        const _qps_column plain{c->table, c->column, 0, 0, 0};
        if (!plainColumn(&plain)) refuse("A set function over an array or time stamp");
        const Type t = ofSqlType(r->sqlType);
        const std::string v = columnText(&plain);
        switch (c->flags) {
            case QPSC_MIN | 3:
            case QPSC_MAX | 3:
                // Types without a rendering leave the switch and reach the refusal at its end.
                if (t == Type::NONE) break;
                // The collation sits inside the brackets because SQLite's MIN and MAX compare by
                // the collation of their argument.
                return std::string(c->flags == (QPSC_MIN | 3) ? "MIN(" : "MAX(") + v +
                       (t == Type::STRING ? collation() + ")" : ")");
            case QPSC_SUM | 3:
                // The engine's INTEGER sum stops at 32 bits.
                if (t == Type::INTEGER) return "eng_isum(" + v + ")";
                if (t == Type::REAL) return "SUM(" + v + ")";
                break;
            case QPSC_AVG | 3:
                if (number(t)) return "AVG(" + v + ")";
                break;
            case QPSC_COUNT | 3:
                return "COUNT(" + v + ")";
            default:
                break;
        }
        refuse("An output column of flags " + std::to_string(c->flags));
    }

    std::string value(const _qp_operand *o) {
        switch (o->kind) {
            case QPS_COLUMN:
                return columnText(static_cast<const _qps_column *>(o->value.ptr));
            case QP_BIND_VAR:
                // The marker and its bind are added together; one without the other would shift
                // the later binds to wrong markers.
                binds.push_back(static_cast<const _qps_bind *>(o->value.ptr));
                return "?";
            case QP_SUBEXPR:
                return arithmetic(*static_cast<const _qp_sub_expr *>(o->value.ptr));
            case QPS_COMBINED:
                return value(single(o));
            case QPS_SUBQUERY:
                return "(" + query(static_cast<const _qps_query *>(o->value.ptr)) + ")";
            default:
                refuse("An operand of kind " + std::to_string(o->kind));
        }
    }

    std::string arithmetic(const _qp_sub_expr &s) {
        const Type a = typeOf(s.first), b = typeOf(s.second);
        // Left is rendered before right, matching their places in each text below, so the binds
        // keep the order of the markers.
        const std::string l = value(s.first), r = value(s.second);
        static const char *const ops[] = {"+", "-", "*"};
        switch (s.oper) {
            case OP_ADD:
            case OP_SUB:
            case OP_MUL:
                // SQLite computes in 64 bits and the mask brings the result back to the signed
                // 32-bit range. For 2147483647 + 1 the sum is 2147483648, adding 2147483648 gives
                // 4294967296, the mask leaves 0, and the result is -2147483648. Indexing ops needs
                // OP_ADD, OP_SUB and OP_MUL to be consecutive.
                if (a == Type::INTEGER && b == Type::INTEGER)  // wrapped in 32 bits
                    return "(((((" + l + ")" + ops[s.oper - OP_ADD] + "(" + r +
                           ")) + 2147483648) & 4294967295) - 2147483648)";
                // The first argument selects the operation: 0 adds, 1 subtracts, 2 multiplies.
                return "eng_real(" + std::to_string(s.oper - OP_ADD) + "," + l + "," + r + ")";
            case OP_DIV:
                return "eng_div(" + l + "," + r + ")";
            // The remainder. typeOf has already declined other operators, and non-INTEGER operands
            // of this one.
            default:
                return "eng_mod(" + l + "," + r + ")";
        }
    }

    // A string side carries the string collation (blank-padded, in the engine's order), the
    // one of the string key indexes, so that SQLite searches them.
    std::string compared(const _qp_operand *o) {
        const std::string v = value(o);
        if (typeOf(o) != Type::STRING) return v;
        return "(" + v + collation() + ")";
    }

    std::string leaf(const _qp_expr &e) {
        // Repeats the check made for the library's answer, so the cases below can follow the
        // operands without testing for null, a missing range or an unknown kind.
        if (!supported(e.oper, e.first, e.second)) refuse("Operator " + std::to_string(e.oper));
        // Indexed by distance from OP_EQ, so the order here must match the order of the operator
        // codes.
        static const char *const comparisons[] = {"=", "<>", ">", ">=", "<", "<="};
        switch (e.oper) {
            case OP_EQ:
            case OP_NE:
            case OP_GT:
            case OP_GE:
            case OP_LT:
            case OP_LE: {
                // The left side gets its own statement because C++ does not fix the order in which
                // the operands of + are evaluated, and rendering a side appends its binds.
                const std::string l = compared(e.first);
                return "(" + l + comparisons[e.oper - OP_EQ] + compared(e.second) + ")";
            }
            case OP_BETWEEN:
            case OP_NOT_BETWEEN: {
                const auto *range = static_cast<const _qp_sub_expr *>(e.second->value.ptr);
                std::string low = compared(e.first) + ">=" + compared(range->first);
                std::string high = compared(e.first) + "<=" + compared(range->second);
                return std::string(e.oper == OP_NOT_BETWEEN ? "NOT" : "") + "((" + low + ") AND (" + high + "))";
            }
            case OP_IN:
            case OP_NOT_IN: {
                std::string text = "(" + compared(e.first) + (e.oper == OP_NOT_IN ? " NOT IN (" : " IN (");
                if (e.second->kind == QPS_SUBQUERY)
                    return text + query(static_cast<const _qps_query *>(e.second->value.ptr)) + "))";
                const auto *set = static_cast<const _qps_bind_set *>(e.second->value.ptr);
                for (int i = 0; i < set->count; ++i) {
                    // The elements carry no collation, as SQLite compares an IN list by the
                    // collation of the left side, which compared() has set. Three elements give
                    // "(?,?,?)".
                    binds.push_back(set->binds[i]);
                    text += i ? ",?" : "?";
                }
                return text + "))";
            }
            case QPS_IS_NULL:
            case QPS_IS_NOT_NULL:
                return "(" + value(e.first) + (e.oper == QPS_IS_NULL ? " IS NULL)" : " IS NOT NULL)");
            default:  // EXISTS
                return std::string(e.oper == OP_NOT_EXISTS ? "NOT " : "") + "EXISTS (" +
                       query(static_cast<const _qps_query *>(e.second->value.ptr)) + ")";
        }
    }

    // Held by reference, so the caller's function must outlive the Renderer.
    const SourceText &source;
    std::map<const _qps_table *, std::string> aliases;
};

}  // namespace

int Supported(int op, const _qp_operand *left, const _qp_operand *right) { return supported(op, left, right) ? 0 : 1; }

Statement Render(const _qps_query *query, const SourceText &source) {
    Renderer renderer(source);
    Statement statement;
    statement.sql = renderer.query(query);
    // The list holds pointers into the query's structures, so the query must live as long as the
    // Statement is used.
    statement.binds = std::move(renderer.binds);
    return statement;
}

// A dry run: the text and binds are thrown away and what counts is whether a refusal is thrown.
// The tables of the conditions need no FROM list, since alias() names a table when it first meets
// it.
void RenderConditions(const _qp_expr_node *conditions) {
    // Sub-queries still ask for a source text, and an empty one will do because the SQL is never
    // run.
    const SourceText none = [](const TableSource &) { return std::string(); };
    Renderer renderer(none);
    renderer.conditions(conditions);
}

}  // namespace msqlib::qp
