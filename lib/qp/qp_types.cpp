// qp types of operands and the compatibility rules the parser applies.
#include "qp_types.h"

#include <cstdio>

#include "qp_oper.h"
#include "qp_trace.h"
#include "qpd/dd_records.h"

namespace {

// Types operands in two steps: fine_type reads a detailed type from the operand's kind, and fold
// merges the details, so that an integer column and a double constant both count as numbers.
// qpc_type_check pairs up the elements of combined operands and passes single ones to
// qpc_type_operand, which descends into sub-expressions. These checks also change operands: an
// untyped host variable receives a type and an enumeration constant becomes a plain long.
// make_sub_expr stores the folded type in its record, where fine_type finds it later.
int fold(int fine) {
    switch (fine) {
        case QPT_INTEGER:
        case QPT_DOUBLE:
            return QPT_NUMBER;
        case QPT_STRING_CONST:
        case QPT_STRING_COL:
            return QPT_STRING;
        default:
            return fine;
    }
}

int fine_type(const QpOperand *op) {
    if (op == nullptr) return QPT_UNKNOWN;
    switch (op->kind) {
        case 0:
        case QP_SET:
        case QPC_SUBQUERY:
            return QPT_UNKNOWN;
        case QP_STRING:
            return QPT_STRING_CONST;
        case QP_DOUBLE:
            return QPT_DOUBLE;
        case QP_LONG:
        case QP_ENUM:
        case QPC_COMPNR_TBL:
        case QP_COMPNR_OPER:
            return QPT_INTEGER;
        case QP_SUBEXPR:
            return op->val.subexpr->type;
        case QPC_COL:
            // Without a dictionary column there is no type to read, so the operand counts as
            // unknown and is compatible with any single operand that has no error type.
            if (op->val.col->column == nullptr) return QPT_UNKNOWN;
            return kfxtype_to_type(op->val.col->column->type);
        case QPC_HAVING:
            // A count is a number whatever its column holds, so it is decided before the column is
            // touched.
            if (op->val.having->func == QSEL_COUNT) return QPT_INTEGER;
            return kfxtype_to_type(op->val.having->col->column->type);
        case QPC_HOSTVAR:
            // Type 0 means that no comparison has typed the variable yet. A type stored by
            // qpc_type_operand is already folded, and fold returns it unchanged.
            return op->val.hostvar->type != 0 ? int{op->val.hostvar->type} : int{QPT_UNKNOWN};
        case QPC_COMB_COL:
        case QPC_COMBINED:
            return QPT_COMBINED;
        default:
            qpdump(0, "Unexpected type %d in get_qp_type_detail()\n", op->kind);
            QP_ILLEGAL_CONDITION();
            return QPT_UNKNOWN;
    }
}

// The DD column of a column operand of an enumeration type, else null.
_dd_column *enum_column(const QpOperand *op) {
    if (op == nullptr || op->kind != QPC_COL || op->val.col->column == nullptr) return nullptr;
    _dd_column *c = op->val.col->column;
    return c->type == DD_ENUM || c->type == DD_SET ? c : nullptr;
}

// A sub-expression's operands checked against the other side; -1 when a is no sub-expression.
int check_subexpr(QpOperand *a, QpOperand *b, int report) {
    if (a == nullptr || a->kind != QP_SUBEXPR) return -1;
    QpcSubexprRec *s = a->val.subexpr;
    // Each operand is checked by itself against b, so a host variable inside the sub-expression
    // can take its type from the other side. Nested sub-expressions are reached through the
    // recursion.
    if (!qpc_type_operand(s->first, b, report)) return 0;
    // In an indexing only the base is compared with b; the index itself need not match its type.
    if (s->oper == OP_INDEX) return 1;
    return qpc_type_operand(s->second, b, report);
}

}  // namespace

// Null can also mean a combined operand with an empty list; is_combined tells the two cases apart.
QpOperandList *combined_list(const QpOperand *op) {
    if (op == nullptr) return nullptr;
    if (op->kind == QPC_COMBINED) return op->val.list;
    if (op->kind == QPC_COMB_COL) return op->val.comb_col->children;
    return nullptr;
}

bool is_combined(const QpOperand *op) {
    return op != nullptr && (op->kind == QPC_COMBINED || op->kind == QPC_COMB_COL);
}

const char *qp_type_name(int type) {
    switch (type) {
        case QPT_STRING:
            return "[STRING]";
        case QPT_NUMBER:
            return "[NUMBER]";
        case QPT_UNKNOWN:
            return "[UNKNOWN]";
        case QPT_COMBINED:
            return "[COMBINED]";
        default:
            return "??";
    }
}

int get_qp_type(const QpOperand *operand) { return fold(fine_type(operand)); }

int kfxtype_to_type(int dd_type) {
    switch (dd_type) {
        case 1:
        case 2:
        case 3:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
            return QPT_INTEGER;
        case 4:
        case 5:
            return QPT_DOUBLE;
        case 6:
            return QPT_STRING_COL;
        case 13:
            return QPT_COMBINED;
        case 14:
        case 18:
            return QPT_STRING_CONST;
        default:
            // Types outside 1 to 14 and 18 end here. The error type makes qpc_type_operand refuse
            // the comparison without a second report.
            QP_ILLEGAL_CONDITION();
            return QPT_ERROR;
    }
}

int kfxtype_to_qpctype(int dd_type) {
    // The kind is derived from the fine type: 4 gives a double and then QP_DOUBLE. Type 13 is
    // combined, which has no single operand kind, so it yields 0 and a message.
    switch (kfxtype_to_type(dd_type)) {
        case QPT_INTEGER:
            return QP_LONG;
        case QPT_DOUBLE:
            return QP_DOUBLE;
        case QPT_STRING_COL:
        case QPT_STRING_CONST:
            return QP_STRING;
        default:
            fprintf(stderr, "Undefined type %d in kfxtype_to_qpctype\n", dd_type);
            return 0;
    }
}

int qpc_type_check(QpOperand *a, QpOperand *b, int report) {
    QpOperandList *la = combined_list(a);
    if (is_combined(b)) {
        QpOperandList *lb = combined_list(b);
        if (la != nullptr && lb != nullptr) {
            for (; la != nullptr && lb != nullptr; la = la->next, lb = lb->next)
                if (!qpc_type_check(la->operand, lb->operand, report)) return 0;
            return 1;
        }
        // Here b is combined but has no elements. The plain check then decides by the operands'
        // types, and two empty combined operands agree.
        if (la == nullptr && lb == nullptr) return qpc_type_operand(a, b, report);
    } else if (la == nullptr) {
        return qpc_type_operand(a, b, report);
    }
    if (report) sql_error("Type mismatch: combined and non-combined");
    return 0;
}

int qpc_type_operand(QpOperand *a, QpOperand *b, int report) {
    // Sub-expressions are tried on both sides before any type is compared; -1 means that side is
    // none, while 0 or 1 is already the final answer.
    int r = check_subexpr(a, b, report);
    if (r >= 0) return r;
    r = check_subexpr(b, a, report);
    if (r >= 0) return r;
    int ta = get_qp_type(a);
    int tb = get_qp_type(b);
    if (ta == QPT_ERROR || tb == QPT_ERROR) return 0;
    if (ta != QPT_UNKNOWN && tb != QPT_UNKNOWN) {
        if (ta != tb) {
            if (report) sql_error("Type incompatibility: %s and %s", qp_type_name(ta), qp_type_name(tb));
            return 0;
        }
        // Both sides are known to have the same type here. enum_column gives null when the other
        // side is not an enumeration or set column, and the constant then becomes its plain value
        // without a domain check.
        if (a->kind == QP_ENUM) define_enum(enum_column(b), a);
        if (b->kind == QP_ENUM) define_enum(enum_column(a), b);
        return 1;
    }
    // With both sides unknown, known stays unknown and nothing is stored. With a host variable
    // against a column of type 1, the variable is given the folded number type.
    QpOperand *unknown = ta == QPT_UNKNOWN ? a : b;
    int known = ta == QPT_UNKNOWN ? tb : ta;
    if (known != QPT_UNKNOWN && unknown != nullptr && unknown->kind == QPC_HOSTVAR)
        unknown->val.hostvar->type = static_cast<uint8_t>(known);
    return 1;
}

int define_enum(_dd_column *column, QpOperand *operand) {
    QpEnumRec *e = operand->val.enm;
    // Domains are compared by address, so both must point to the same record. On a mismatch the
    // operand remains a QP_ENUM.
    if (column != nullptr && column->domain != e->domain) {
        sql_error("Incompatible domains %s and %s (column %s)\n", e->domain->name, column->domain->name, column->name);
        return 1;
    }
    operand->kind = QP_LONG;
    operand->val.lng = e->value;
    return 0;
}

int chk_indexing(QpcSubexprRec *ix) {
    const QpOperand *base = ix->first;
    bool two = ix->second_index != nullptr;
    if (base != nullptr && base->kind == QPC_COL && base->val.col->column != nullptr) {
        const _dd_column *c = base->val.col->column;
        bool array = (c->flags & DDC_ARRAY) != 0;
        if (c->type == DD_STRING) {
            // A string column accepts one index as a substring, and an array of strings accepts a
            // second one as well. Two indexes on a plain string column are an error.
            if (!two || array) return QPT_STRING;
            sql_error("Subscript for non-array column (%s) not allowed", c->name);
            return 0;
        }
        if (two || ix->size != nullptr) {
            sql_error("Substring for non-string column (%s) not allowed", c->name);
            return 0;
        }
        // A non-string array with a single index and no size yields the type of its elements.
        if (array) return fold(kfxtype_to_type(c->type));
        sql_error("Subscript for non-array column (%s) not allowed", c->name);
        return 0;
    }
    if (base != nullptr && base->kind == QP_STRING) return QPT_STRING;
    // Any other base passes only with one index and no size, and keeps its own type.
    if (!two && ix->size == nullptr) return get_qp_type(base);
    sql_error("Substring for non-string column (%s) not allowed", "-");
    return 0;
}

QpOperand *make_sub_expr(QpOperand *first, QpOperand *second, int oper) {
    auto *s = qpc_new<QpcSubexprRec>();
    auto *op = qpc_new<QpOperand>();
    if (s == nullptr || op == nullptr) return nullptr;
    s->oper = static_cast<int16_t>(oper);
    s->first = first;
    s->second = second;
    op->kind = QP_SUBEXPR;
    op->val.subexpr = s;
    int t1 = get_qp_type(first);
    int t2 = get_qp_type(second);
    // The result takes the first operand's type: a number plus an untyped host variable is a
    // number. The checks below can only replace it by the error type.
    int type = t1;
    if (t1 != t2 && t1 != QPT_UNKNOWN && t2 != QPT_UNKNOWN) {
        sql_error("Type incompatibility: %s and %s", qp_type_name(t1), qp_type_name(t2));
        type = QPT_ERROR;
    } else if (oper == OP_CONCAT) {
        if (t1 != QPT_STRING && t1 != QPT_UNKNOWN) {
            sql_error("Type incompatibility for %s (type %d expected [STRING])", "string operation", t1);
            type = QPT_ERROR;
        }
    } else if (oper >= OP_ADD && oper <= OP_REM) {
        if (t1 != QPT_NUMBER && t1 != QPT_UNKNOWN) {
            sql_error("Type incompatibility for %s (type %d expected [NUMBER])", "numeric operation", t1);
            type = QPT_ERROR;
        }
    } else if (oper < OP_RANGE || oper > OP_INDEX) {
        // Codes 156 to 158 need no further type check. Any other code arriving here is traced, and
        // the node is still returned with the first operand's type.
        qpdump(0, "Undefined operator %d in make_sub_expr\n", oper);
    }
    s->type = static_cast<int16_t>(type);
    return op;
}
