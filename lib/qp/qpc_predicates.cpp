// LIKE, ALIKE, ranges, IN sets, subqueries, dates and time stamps of the classic grammar.
#include "qpc_predicates.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "qp_actions.h"
#include "qp_oper.h"
#include "qp_trace.h"
#include "qp_types.h"
#include "qpc_conditions.h"
#include "qpc_operands.h"
#include "qpc_select.h"
#include "qpc_tables.h"
#include "qpd/qpd.h"
#include "rds.h"
#include "tz/dates.h"
#include "tz/kelo_time.h"

namespace {

QpExpr *expr_of(QpExprNode *node) { return node != nullptr ? static_cast<QpExpr *>(node->child) : nullptr; }

// Parts of a date or time stamp: digits-led numbers separated by the given characters.
bool split_parts(const char *text, const char *separators, int *parts) {
    const char *p = text;
    // There is one number more than there are separators, and parts must have room for all of
    // them: "--" reads three, so "2024-01-31" gives 2024, 1 and 31.
    size_t count = strlen(separators) + 1;
    for (size_t i = 0; i < count; ++i) {
        // strtol alone would also accept leading blanks and a sign, so the first character has to
        // be a digit.
        if (!isdigit(static_cast<unsigned char>(*p))) return false;
        char *end = nullptr;
        long v = strtol(p, &end, 10);
        if (v > INT_MAX) return false;
        parts[i] = static_cast<int>(v);
        p = end;
        // After the last number the text must end, so trailing characters make the whole string
        // invalid.
        char expected = i + 1 < count ? separators[i] : '\0';
        if (*p != expected) return false;
        if (expected != '\0') ++p;
    }
    return true;
}

// Writes the most significant byte first, whatever the byte order of the machine: 258 in 4 bytes
// becomes 00 00 01 02.
void put_be(unsigned char *row, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) row[i] = static_cast<unsigned char>(value);
}

}  // namespace

// An enclosing negation and a written NOT cancel each other: with exactly one of them the negated
// code is taken, with both or neither the plain one.
int negatable_code(int code, int negated_code, int written_not) {
    return (ignore_oper != 0) != (written_not != 0) ? negated_code : code;
}

QpExprNode *make_like(QpOperand *first, int written_not, const char *pattern) {
    if (Qpc_top->top->flags & (QQ_UPDATE | QQ_DELETE)) {
        sql_error("Operator LIKE not supported in UPDATE/DELETE statements.");
        return nullptr;
    }
    // The pattern has to match the whole value, so missing anchors are added: "abc" becomes
    // "^abc$", and "^abc$" stays as it is. An empty pattern becomes "^$"; the text is never empty
    // when its last character is read.
    std::string anchored(pattern[0] == '^' ? "" : "^");
    anchored += pattern;
    if (anchored.back() != '$') anchored += '$';
    QpOperand *second = make_string_operand(anchored.c_str());
    int oper = negatable_code(OP_LIKE, OP_NOT_LIKE, written_not);
    operand_allowed(first);
    operator_allowed(oper);
    qpc_type_check(first, second, 1);
    return make_condition(first, oper, second);
}

QpExprNode *make_alike(QpOperand *first, int written_not, const char *pattern, const char *escape) {
    int oper = negatable_code(OP_ALIKE, OP_NOT_ALIKE, written_not);
    QpOperand *second = make_string_operand(pattern);
    operand_allowed(first);
    operator_allowed(oper);
    // The check comes before the escape is added, while the second operand is still the plain
    // pattern string.
    qpc_type_check(first, second, 1);
    // With an escape, the second operand becomes a subexpression of pattern and escape character
    // that carries the condition's own operator. Without one it stays a plain string, so readers
    // of the condition must expect both forms.
    if (escape != nullptr) {
        if (strlen(escape) != 1) sql_error("Invalid escape sequence '%s'", escape);
        auto *s = qpc_new<QpcSubexprRec>();
        if (s == nullptr) return nullptr;
        s->oper = static_cast<int16_t>(oper);
        s->first = second;
        s->second = make_string_operand(escape);
        s->type = QPT_STRING;
        second = make_pointer_operand(QP_SUBEXPR, s);
    }
    return make_condition(first, oper, second);
}

QpExprNode *make_range(QpOperand *first, int written_not, int inrange, QpOperand *low, QpOperand *high) {
    // The in-range form needs a braced list as its lower bound; for anything else the condition
    // becomes an ordinary BETWEEN.
    if (inrange && !is_braced_list(low)) inrange = 0;
    int oper = inrange ? negatable_code(OP_INRANGE, OP_NOT_INRANGE, written_not)
                       : negatable_code(OP_BETWEEN, OP_NOT_BETWEEN, written_not);
    auto *s = qpc_new<QpcSubexprRec>();
    if (s == nullptr) return nullptr;
    s->oper = OP_RANGE;
    s->first = low;
    s->second = high;
    // The upper bound is checked only when the lower one matches, so one wrong operand does not
    // cause two reports.
    bool match = qpc_type_check(first, low, 1) && qpc_type_check(first, high, 1);
    s->type = static_cast<int16_t>(match ? get_qp_type(low) : int{QPT_ERROR});
    operand_allowed(first);
    operator_allowed(oper);
    QpExprNode *node = make_condition(first, oper, make_pointer_operand(QP_SUBEXPR, s));
    // For a range this only matters for company number columns, which are reported there; the type
    // check is not repeated.
    comparison_predicate(node);
    return node;
}

// The second operand stays null until add_in_const_set opens the set with the first constant, or
// is filled in otherwise by the caller.
QpExprNode *make_in(QpOperand *first, int written_not) {
    int oper = negatable_code(OP_IN, OP_NOT_IN, written_not);
    operand_allowed(first);
    operator_allowed(oper);
    return make_condition(first, oper, nullptr);
}

void add_in_const_set(QpExprNode *in, const QpToken *element) {
    QpExpr *e = expr_of(in);
    if (e == nullptr || e->first == nullptr) return;
    const QpOperand *first = e->first;
    const _dd_column *column = first->kind == QPC_COL ? first->val.col->column : nullptr;
    // The left operand decides the type of the elements: a column through its dictionary type,
    // anything else through its own kind.
    int type = column != nullptr ? kfxtype_to_qpctype(column->type) : first->kind;
    // The row length is fixed by the first element and holds for the whole set. It comes from the
    // left operand, not from the element: integer and enum columns take 4 bytes, floats 8, other
    // columns their own size.
    if (e->second == nullptr) {
        int len = 0;
        if (first->kind == QP_STRING)
            len = static_cast<int>(strlen(first->val.str));
        else if (type == QP_LONG && column == nullptr)
            len = 4;
        else if (type == QP_DOUBLE && column == nullptr)
            len = 8;
        else if (column != nullptr)
            len = column->type == DD_INT16 || column->type == DD_INT32 || column->type == DD_ENUM ? 4
                  : column->type == DD_FLOAT                                                      ? 8
                                                                                                  : column->size;
        if (len <= 0 || (type != QP_STRING && type != QP_LONG && type != QP_DOUBLE)) {
            sql_error("Illegal operand (type %d) in set predicate", first->kind);
            return;
        }
        // The set is opened before the element itself is examined, so a condition whose elements
        // are all dropped still has a set, only an empty one.
        RDS *set = rds_open_set(len, type, 0, 0, Qpc_top->mal_id, &Qpc_top->rds_list);
        e->second = make_pointer_operand(QP_SET, set);
        if (set == nullptr || e->second == nullptr) return;
    }
    RDS *set = e->second->val.set;
    if (set == nullptr) return;
    int len = set->row_len;
    // Each element is first built as one complete row, since the set takes rows of exactly row_len
    // bytes.
    std::string row(static_cast<size_t>(len), '\0');
    auto *bytes = reinterpret_cast<unsigned char *>(row.data());
    switch (element->token) {
        case TK_INTEGER:
        case TK_REAL: {
            double value = atof(element->text);
            if (type == QP_LONG) {
                put_be(bytes, static_cast<uint32_t>(static_cast<int32_t>(value)), 4);
            } else if (type == QP_DOUBLE) {
                // The bits of the double are copied into an integer so that they can be written in
                // a fixed byte order like the other numbers.
                uint64_t bits;
                memcpy(&bits, &value, 8);
                put_be(bytes, bits, 8);
            } else {
                sql_error("Type incompatibility for %s (type %d expected [NUMBER])", "set", type);
                return;
            }
            break;
        }
        case TK_STRING: {
            if (type != QP_STRING) {
                sql_error("Type incompatibility for %s (type %d expected [STRING])", "set", type);
                return;
            }
            // A string that differs from every value the set's rows can hold matches none:
            // cut to the row size it would match a value it differs from.
            size_t n = strlen(element->text);
            while (n > static_cast<size_t>(len) && element->text[n - 1] == ' ') --n;
            // Trailing blanks beyond the row size do not count. With a row of 3, "abc  " is stored
            // as "abc", while "abcd" is left out without a report.
            if (n > static_cast<size_t>(len)) return;
            // Shorter strings are padded with blanks, not zero bytes: "ab" in a row of 3 becomes
            // "ab ".
            row.assign(static_cast<size_t>(len), ' ');
            memcpy(row.data(), element->text, n);
            break;
        }
        case TK_IDENT: {
            int32_t value = 0;
            dd_domain *domain = dddomain_from_enum_keyw(element->text, &value);
            if (domain == nullptr) {
                sql_error("Invalid set element: '%s'", element->text);
                return;
            }
            // The keyword may exist and still belong to another enum, so its domain must be the
            // very one of the column on the left.
            if (column == nullptr || column->type == DD_COMBINED || column->domain != domain) {
                sql_error("Invalid enum set elt: '%s'", element->text);
                return;
            }
            put_be(bytes, static_cast<uint32_t>(value), 4);
            break;
        }
        default:
            sql_error("Invalid set element: '%s'", element->text);
            return;
    }
    rds_put_unique(set, bytes);
}

void subquery_result(QpcQuery *subquery, int oper) {
    if (subquery == nullptr) return;
    // The comparison operators are tested as a range, which relies on their codes lying together
    // from OP_EQ to OP_REF_LE.
    if ((oper >= OP_EQ && oper <= OP_REF_LE) || oper == OP_IN || oper == OP_NOT_IN) {
        if (subquery->sel != nullptr && subquery->sel->next != nullptr)
            sql_error("Subquery may return only one column for operator '%s'", oper_name(oper));
    } else if (oper == OP_EXISTS || oper == OP_NOT_EXISTS) {
        QpcSelPart *item = subquery->sel;
        if (item == nullptr) return;
        // EXISTS needs no values, only rows, so the select list is cut to one item, and that item
        // is turned into a dummy column.
        item->next = nullptr;
        item->flags = QSEL_RESOLVED | QSEL_WRITTEN | QSEL_COLUMN | QSEL_EXISTS_ITEM;
        item->into = nullptr;
        // Despite its name, first ends at the last entry of the table list, and the dummy column
        // is taken from that table. Without tables the item gets no column.
        QpcTable *first = subquery->tables;
        while (first != nullptr && first->next != nullptr) first = first->next;
        _dd_column *dummy = first != nullptr ? get_dummy_col_for_table(first) : nullptr;
        item->column = dummy != nullptr ? qpc_column(first, dummy) : nullptr;
    } else {
        sql_error("Invalid operator %d for subquery", oper);
    }
}

QpExprNode *make_exists(QpcQuery *subquery) {
    int oper = ignore_oper ? OP_NOT_EXISTS : OP_EXISTS;
    subquery_result(subquery, oper);
    operator_allowed(oper);
    return make_condition(nullptr, oper, make_pointer_operand(QPC_SUBQUERY, subquery));
}

// Opens a subquery inside the current query and makes it the current one; end_subquery must follow
// to switch back. The new query goes to the end of the handle's chain, so an outer query precedes
// its subqueries there.
void begin_subquery(void) {
    auto *q = qpc_new<QpcQuery>();
    if (q == nullptr) return;
    QpcQuery **tail = &Qpc_top->top->next;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = q;
    q->parent = cur_query;
    // A pending negation belongs to the outer query. It is saved in that query's flags before
    // cur_query changes, then cleared so that the subquery's own conditions are not negated by it.
    if (ignore_oper) cur_query->flags |= QQ_NEGATED;
    ignore_oper = 0;
    cur_query = q;
}

QpOperand *end_subquery(void) {
    QpcQuery *q = cur_query;
    // The top query has no parent, so there is nothing to return to.
    if (q->parent == nullptr) return nullptr;
    cur_query = q->parent;
    // Restores the negation that begin_subquery saved and clears the flag, leaving it free for the
    // next subquery of the same outer query.
    ignore_oper = (cur_query->flags & QQ_NEGATED) ? 1 : 0;
    cur_query->flags &= ~QQ_NEGATED;
    complete_select2(cur_query);
    Qpc_top->clause = 1;
    return make_pointer_operand(QPC_SUBQUERY, q);
}

// Compares the part after the first dot, or the whole name without one, so "abc._compnr" and
// "_compnr" both count.
static bool is_compnr_column(const QpOperand *op) {
    if (op == nullptr || op->kind != QPC_COL || op->val.col->column == nullptr) return false;
    const char *name = op->val.col->column->name;
    const char *dot = strchr(name, '.');
    return strcmp(dot != nullptr ? dot + 1 : name, "_compnr") == 0;
}

// Adds the operand to the table's company numbers and returns an operand that points at the new
// entry. The entry keeps the condition it came from, and entries stay in the order in which the
// conditions were read.
QpOperand *make_compnr_oper(QpcTable *table, QpOperand *operand, QpExprNode *condition) {
    auto *entry = qpc_new<QpcCompnrEntry>();
    if (entry == nullptr) return nullptr;
    entry->operand = operand;
    entry->kind = 2;
    entry->condition = condition;
    // The flags tell the two origins apart: a set that exists only because of a condition, and one
    // that was already there and got a further entry.
    if (table->compnr_set == nullptr) {
        table->compnr_set = qpc_new<QpcCompnrSet>();
        if (table->compnr_set == nullptr) return nullptr;
        table->flags |= QTBL_COMPNR_BY_COND;
    } else {
        table->flags |= QTBL_COMPNR_ADDED;
    }
    QpcCompnrEntry **tail = &table->compnr_set->entries;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = entry;
    return make_pointer_operand(QP_COMPNR_OPER, entry);
}

// Rewrites a condition on a company number column into OP_COMPNR; other conditions stay untouched.
// After a report the operator is unchanged, so callers can tell from it whether the rewrite took
// place.
void check_compnr_expr(QpExprNode *node) {
    QpExpr *e = expr_of(node);
    if (e == nullptr) return;
    bool first = is_compnr_column(e->first);
    bool second = is_compnr_column(e->second);
    if (!first && !second) return;
    if (first && second) {
        sql_error("Illegal usage of companynr specification");
        return;
    }
    // Brings the column to the left, so that "5 = _compnr" is handled like "_compnr = 5". The
    // operator needs no turning round, as only OP_EQ and OP_IN pass the test below.
    if (second) {
        QpOperand *swap = e->first;
        e->first = e->second;
        e->second = swap;
    }
    // The table has to be read before the first operand is replaced, since it is reached through
    // the column.
    QpcTable *table = e->first->val.col->table;
    if (e->oper != OP_EQ && e->oper != OP_IN) {
        sql_error("Illegal operator %s for companynr specification", oper_name(e->oper));
        return;
    }
    if (is_braced_list(e->second)) {
        sql_error("Illegal operand %s for companynr specification", "'combined'");
        return;
    }
    e->first = make_pointer_operand(QPC_COMPNR_TBL, table);
    e->second = make_compnr_oper(table, e->second, node);
    e->oper = OP_COMPNR;
}

void comparison_predicate(QpExprNode *node) {
    QpExpr *e = expr_of(node);
    if (e == nullptr) return;
    // This comes before the company number check, because that may change the operator to
    // OP_COMPNR, which subquery_result would report as invalid.
    if (e->second != nullptr && e->second->kind == QPC_SUBQUERY) subquery_result(e->second->val.query, e->oper);
    check_compnr_expr(node);
    if (e->oper == OP_COMPNR) return;
    // LIKE and the range operators have had their operands checked where the condition was made,
    // and a range's second operand is a subexpression of two bounds.
    if (e->oper == OP_LIKE || (e->oper >= OP_BETWEEN && e->oper <= OP_NOT_INRANGE)) return;
    if (e->second != nullptr && e->second->kind == QPC_SUBQUERY) return;
    qpc_type_check(e->first, e->second, 1);
}

QpOperand *make_date_today(void) { return make_long_operand(date_num()); }

// Both spellings of the date function end here; with_labels changes only the wording of the
// report. A day number of 0 or less counts as an invalid date.
QpOperand *make_date_to_num(const char *y, const char *m, const char *d, int with_labels) {
    int day = date_to_num(atoi(y), atoi(m), atoi(d));
    if (day <= 0) {
        if (with_labels)
            sql_error("Illegal date format (Y:%s, M:%s, D:%s)", y, m, d);
        else
            sql_error("Illegal date format (%s, %s, %s)", y, m, d);
        return nullptr;
    }
    return make_long_operand(day);
}

QpOperand *make_date_string(const char *text) {
    int parts[3];
    // Two reports are kept apart: text of the wrong shape, such as "2024/01/31", and well-formed
    // text that names no day, such as "2024-02-30".
    if (!split_parts(text, "--", parts)) {
        sql_error("Invalid date string '%s'", text);
        return nullptr;
    }
    int day = date_to_num(parts[0], parts[1], parts[2]);
    if (day <= 0) {
        sql_error("Date string '%s' does not represent a valid date", text);
        return nullptr;
    }
    return make_long_operand(day);
}

QpOperand *make_timestamp(const char *text) {
    int p[6];
    // The five separators give six numbers, which is the size of p: "2024-01-31 12:30:00" is split
    // into 2024, 1, 31, 12, 30 and 0.
    if (!split_parts(text, "-- ::", p)) {
        sql_error("Invalid timestamp string '%s'", text);
        return nullptr;
    }
    struct tm tm = {};
    // struct tm counts years from 1900 and months from 0, so January 2024 becomes 124 and 0.
    tm.tm_year = p[0] - 1900;
    tm.tm_mon = p[1] - 1;
    tm.tm_mday = p[2];
    tm.tm_hour = p[3];
    tm.tm_min = p[4];
    tm.tm_sec = p[5];
    // A negative value leaves it to the conversion to find out whether daylight saving time
    // applies.
    tm.tm_isdst = -1;
    time_t seconds = -1;
    // A conversion in the manner of mktime would carry excess fields over, turning hour 25 into
    // the next day. The fields are therefore checked first, and a wrong one leaves seconds at -1,
    // which is reported below.
    if (p[3] <= 23 && p[4] <= 59 && p[5] <= 59 && date_to_num(p[0], p[1], p[2]) > 0) seconds = kelo_mktime(&tm);
    // The value is a 32-bit QpLong: a time outside it is no valid time stamp here.
    if (seconds == -1 || seconds < INT32_MIN || seconds > INT32_MAX) {
        sql_error("Timestamp string '%s' does not represent a valid timestamp", text);
        return nullptr;
    }
    return make_long_operand(static_cast<int32_t>(seconds));
}
