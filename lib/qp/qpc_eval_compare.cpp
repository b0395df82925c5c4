// Comparisons of evaluated operands: ordering, comparison operators over single and
// combined operands, and membership in value sets.
#include <cstdio>
#include <cstring>

#include "mb/uxs_compare.h"
#include "qp_oper.h"
#include "qp_trace.h"
#include "qp_types.h"
#include "qpc_eval.h"
#include "rds_internal.h"

namespace {

// Whether b, the order of one pair of components, lets a combined comparison go on to the
// next pair.
bool passes_step(int oper, int b) {
    switch (oper) {
        case OP_REF_GT:
            return b > 0;
        case OP_REF_GE:
        case OP_INRANGE:
        case OP_NOT_INRANGE:
            return b >= 0;
        case OP_REF_LT:
            return b < 0;
        case OP_REF_LE:
            return b <= 0;
        default:
            return b == 0;
    }
}

// The truth of oper for the order b: 1, 0, or -1 for an operator without one.
int decide(int oper, int b) {
    switch (oper) {
        case OP_EQ:
        case OP_REF_SKIP:
        case OP_REF_CLEAR:
        case OP_REF_SETUNREF:
        case OP_REF_CLRUNREF:
            return b == 0;
        case OP_NE:
            return b != 0;
        case OP_GT:
        case OP_REF_GT:
            return b > 0;
        case OP_GE:
        case OP_REF_GE:
        case OP_BETWEEN:
        case OP_INRANGE:
            return b >= 0;
        case OP_LT:
        case OP_REF_LT:
        case OP_NOT_BETWEEN:
        case OP_NOT_INRANGE:
            return b < 0;
        case OP_LE:
        case OP_REF_LE:
            return b <= 0;
        default:
            QP_ILLEGAL_CONDITION();
            return -1;
    }
}

// The order of one pair: 0 and *b set, 1 when a side is null, -1 on an error.
int compare_pair(const QpOperand *left, const QpOperand *right, int negate, int *b) {
    QpcValueBuffer left_buffer, right_buffer;
    QpOperand left_value{}, right_value{};
    QpOperand *l = &left_value, *r = &right_value;
    if (eval_operand(&l, left, &left_buffer) < 0 || eval_operand(&r, right, &right_buffer) < 0) return -1;
    if (l->kind == QP_NULL_VALUE || r->kind == QP_NULL_VALUE) return 1;
    *b = do_compare_part(l, r);
    if (negate) *b = -*b;
    return 0;
}

// A row of a string set matches when it starts with the string and the rest of it is blanks
// up to a NUL or its end.
bool string_matches(const unsigned char *row, int row_len, const char *text) {
    size_t n = strlen(text);
    if (n > static_cast<size_t>(row_len) || memcmp(row, text, n) != 0) return false;
    for (int i = static_cast<int>(n); i < row_len && row[i] != '\0'; ++i)
        if (row[i] != ' ') return false;
    return true;
}

// The rows of an integer value set: one column of at most 4 bytes.
constexpr int kSmallRow = 8;
bool is_integer_set(const RDS *set) {
    int32_t type = set->cols[0].type;
    return (set->flags & RDS_INDEXED) && !(set->flags & RDS_STATUS) && set->nr_cols == 1 && set->row_len <= kSmallRow &&
           (type == RDS_CHR || type == RDS_SHT || type == RDS_LNG);
}

// An integer in an indexed integer set, by binary search over the index.
int long_in_index(RDS *set, long value) {
    const RdsCol &col = set->cols[0];
    long low = col.type == RDS_CHR ? 0 : col.type == RDS_SHT ? -32768 : INT32_MIN;
    long high = col.type == RDS_CHR ? 255 : col.type == RDS_SHT ? 32767 : INT32_MAX;
    if (value < low || value > high) return 0;
    unsigned char row[kSmallRow] = {};
    unsigned char work[kSmallRow];
    if (long_to_rdscol(set, 0, row, static_cast<int32_t>(value)) < 0) return 0;
    int pos = 0;
    int found = rds_srch(set, row, &pos, work, nullptr);
    found = found == 1 ? 1 : 0;
    if (Qpc_debug & QP_TRACE_ERRORS) qpdump(0, "CmpLongSet: %d %ld ret %d\n", static_cast<int>(value), value, found);
    return found;
}

// The set's rows one by one from its first, its reading position kept.
int scan_set(RDS *set, const QpOperand *op) {
    unsigned char row[RDS_MAX_ROW];
    int32_t saved = set->position;
    uint32_t saved_offset = set->offset;
    int found = 0;
    rds_start_get_seq(set);
    while (!found && rds_get_seq(set, row) == 0) {
        switch (op->kind) {
            case QP_STRING:
                found = string_matches(row, set->row_len, op->val.str);
                break;
            case QP_LONG: {
                int32_t element = long_from_rdscol(set, 0, row);
                long value = get_long_from_operand(op);
                found = element == value;
                if (Qpc_debug & QP_TRACE_ERRORS) qpdump(0, "CmpLongSet: %d %ld ret %d\n", element, value, found);
                break;
            }
            case QP_DOUBLE:
                found = qp_cmp_double(op->val.dbl->diga, double_from_rdscol(set, 0, row), op->val.dbl->value) == 0;
                break;
            default:
                fprintf(stderr, "Unexpected type %d in SET\n", op->kind);
                set->position = saved;
                set->offset = saved_offset;
                return 0;
        }
    }
    set->position = saved;
    set->offset = saved_offset;
    return found;
}

}  // namespace

int do_compare_part(const QpOperand *left, const QpOperand *right) {
    int ret = 0;
    if (left->kind == QP_STRING) {
        if (right->kind != QP_STRING) {
            fprintf(stderr, "Illegal type in do_compare %d\n", right->kind);
            return 0;
        }
        ret = UxsStringNNCmpWithPadding(reinterpret_cast<const unsigned char *>(left->val.str),
                                        reinterpret_cast<const unsigned char *>(right->val.str), -1, -1);
        if (Qpc_debug & QP_TRACE_ERRORS) qpdump(0, "CmpStr '%s' and '%s' ret %d\n", left->val.str, right->val.str, ret);
        return ret;
    }
    if (left->kind == QP_LONG && right->kind == QP_LONG) {
        ret = left->val.lng < right->val.lng ? -1 : left->val.lng > right->val.lng ? 1 : 0;
        if (Qpc_debug & QP_TRACE_ERRORS)
            qpdump(0, "CmpLng %ld and %ld ret %d\n", static_cast<long>(left->val.lng),
                   static_cast<long>(right->val.lng), ret);
        return ret;
    }
    if (left->kind == QP_LONG || left->kind == QP_DOUBLE) {
        int left_diga = 6, right_diga = 6;
        double a = get_double_from_operand(left, &left_diga);
        double b = get_double_from_operand(right, &right_diga);
        int diga = left_diga < right_diga ? left_diga : right_diga;
        ret = qp_cmp_double(diga, a, b);
        if (Qpc_debug & QP_TRACE_ERRORS) qpdump(0, "CmpDbl %f and %f diga %d ret %d\n", a, b, diga, ret);
        return ret;
    }
    fprintf(stderr, "Illegal type in do_compare %d\n", left->kind);
    return 0;
}

int do_compare(const QpOperand *left, const QpOperand *right, int oper, int negate) {
    int b = 0;
    if (!is_combined(left) && !is_combined(right)) {
        int r = compare_pair(left, right, negate, &b);
        if (r != 0) return r < 0 ? -1 : 0;
        return decide(oper, b);
    }
    // A side that is no combined operand stands for a list of itself.
    QpOperandList left_self{nullptr, const_cast<QpOperand *>(left)};
    QpOperandList right_self{nullptr, const_cast<QpOperand *>(right)};
    const QpOperandList *l = is_combined(left) ? combined_list(left) : &left_self;
    const QpOperandList *r = is_combined(right) ? combined_list(right) : &right_self;
    for (; l != nullptr && r != nullptr; l = l->next, r = r->next) {
        int pair = compare_pair(l->operand, r->operand, negate, &b);
        if (pair != 0) return pair < 0 ? -1 : 0;
        if (!passes_step(oper, b)) break;
    }
    return decide(oper, b);
}

int oper_in_set(RDS *set, const QpOperand *operand) {
    if (set == nullptr || set->nr_cols < 1) return 0;
    if (operand->kind == QP_STRING && strlen(operand->val.str) > set->row_len) return 0;
    if (operand->kind == QP_LONG && is_integer_set(set)) return long_in_index(set, operand->val.lng);
    return scan_set(set, operand);
}
