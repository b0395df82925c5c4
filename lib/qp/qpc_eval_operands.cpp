// Operand values: constants, columns of the current rows, group values, host variables,
// subquery results, and sub-expressions with their folding into a cached constant.
#include <cstdio>
#include <cstring>

#include "qp_oper.h"
#include "qp_trace.h"
#include "qpc_eval.h"
#include "qpc_view_eval.h"
#include "qpc_views.h"
#include "qpd/dd_records.h"

namespace {

// Sub-expressions being evaluated, one inside the other.
constexpr int kMaxDepth = 64;
// Raised and lowered by reduce_subexpr around compute. It is shared by all evaluations, so an exit
// that skipped the decrement would shrink the depth left for later expressions.
int g_depth = 0;

void set_null(QpOperand *result) {
    result->kind = QP_NULL_VALUE;
    result->val.ptr = nullptr;
}

// The size of an array column covers all its elements: size 12 with dept 3 gives 4. A dept of 0 or
// 1 means the whole size and avoids a division by zero.
int element_size(const _dd_column *c) { return c->dept > 1 ? c->size / c->dept : c->size; }

// The output column of the column's database view that carries its value, or null.
const QpcOutCol *current_outcol(const QpcCol *col) {
    const DbView *view = col->table != nullptr ? col->table->view : nullptr;
    if (view == nullptr || col->column == nullptr) return nullptr;
    // The same column can also appear under an aggregate function; those entries are skipped
    // because they do not hold the plain value of the current row.
    for (int i = 0; i < view->noutcols; ++i)
        if (view->outcols[i].col == col && view->outcols[i].func == DBV_NONE && view->outcols[i].value != nullptr)
            return &view->outcols[i];
    return nullptr;
}

// The value bytes of a column in its view's current row; null when the row gives none
// (*is_null then tells a null value from a missing column).
const unsigned char *column_bytes(const QpcCol *col, bool *is_null) {
    *is_null = false;
    const QpcOutCol *out = current_outcol(col);
    if (out == nullptr) {
        QP_ILLEGAL_CONDITION();
        return nullptr;
    }
    // Null and unreferenced columns look the same to the caller: both become a null value rather
    // than an error.
    if (out->state == QVS_NULL || out->state == QVS_UNREF) {
        *is_null = true;
        return nullptr;
    }
    return reinterpret_cast<const unsigned char *>(out->value);
}

int column_value(const QpcCol *col, QpOperand *result, QpcValueBuffer *buffer) {
    bool is_null = false;
    const unsigned char *bytes = column_bytes(col, &is_null);
    // This test comes before the one on bytes, since a null value also leaves bytes null and would
    // otherwise be taken for an error.
    if (is_null) {
        set_null(result);
        return 0;
    }
    if (bytes == nullptr) return -1;
    // The length passed is that of one element, so an array column used without an index yields
    // its first element.
    return dbccol_to_operand(bytes, col->column->type, element_size(col->column), buffer, 0, result);
}

// A column of the current row of a result set as an operand.
int rdscol_value(const RDS *set, int index, const unsigned char *row, QpOperand *result, QpcValueBuffer *buffer) {
    const RdsCol &c = set->cols[index];
    // The null state is kept in the set's column descriptor, not in the row bytes, so row has to
    // be the one that the descriptor currently describes.
    if (c.state & (RDS_NULL | RDS_UNREF)) {
        set_null(result);
        return 0;
    }
    switch (c.type) {
        case RDS_CHR:
        case RDS_SHT:
        case RDS_LNG:
            result->kind = QP_LONG;
            result->val.lng = long_from_rdscol(set, index, row);
            return 0;
        case RDS_FLT:
        case RDS_DBL: {
            auto *rec = reinterpret_cast<QpDoubleRec *>(buffer->bytes);
            // arithmetic keeps the smaller digit count of its two operands, so with 255 here the
            // other operand's count prevails.
            rec->diga = 255;
            rec->rnd = 1;
            rec->value = double_from_rdscol(set, index, row);
            result->kind = QP_DOUBLE;
            result->val.dbl = rec;
            return 0;
        }
        default: {
            size_t n = static_cast<size_t>(c.len) * c.count;
            memcpy(buffer->bytes, row + c.offset, n);
            buffer->bytes[n] = '\0';
            result->kind = QP_STRING;
            result->val.str = buffer->bytes;
            return 0;
        }
    }
}

// An aggregate or group value from the current group row of its query's grouped result.
int having_value(const QpcHaving *h, QpOperand *result, QpcValueBuffer *buffer) {
    const QpcQuery *query = h->col != nullptr ? h->col->table->query : nullptr;
    const EvalView *view = query != nullptr && query->views != nullptr ? query->views->eval : nullptr;
    if (view == nullptr || view->result == nullptr || view->row == nullptr) {
        QP_ILLEGAL_CONDITION();
        return -1;
    }
    // A function of 0 asks for the plain group value, which the view lists under DBV_NONE.
    int func = h->func == 0 ? int{DBV_NONE} : map_qpc_to_dbv_func(h->func, h->col);
    for (int i = 0; i < view->ncols; ++i) {
        const QpcOutCol &c = view->cols[i];
        if (c.col == h->col && c.func == func)
            return rdscol_value(view->result, c.rds_index, reinterpret_cast<unsigned char *>(view->row), result,
                                buffer);
    }
    QP_ILLEGAL_CONDITION();
    return -1;
}

// The subquery's evaluation view, or null after a trace.
EvalView *subquery_view(const QpcQuery *query) {
    EvalView *view = query != nullptr && query->views != nullptr ? query->views->eval : nullptr;
    if (view == nullptr || view->result_operand == nullptr) QP_ILLEGAL_CONDITION();
    return view != nullptr && view->result_operand != nullptr ? view : nullptr;
}

// A subquery with views of its own: its next row (once for a view evaluated once), then its
// result operand.
int subquery_view_value(const QpcQuery *query, QpOperand **result) {
    EvalView *view = subquery_view(query);
    if (view == nullptr || (view->flags & EV_KIND_MASK) < 1) {
        if (view != nullptr) QP_ILLEGAL_CONDITION();
        return -1;
    }
    if (view->flags & EV_ONCE) {
        // EV_DONE is set after a step that did not fail, so an error leaves the view to be stepped
        // again. Once it is set, later calls reuse the result operand without touching the view.
        if (!(view->flags & EV_DONE)) {
            int r = get_next_from_view(view);
            if (r < 0) return r;
            view->flags |= EV_DONE;
            if (r != 0) return r;
        }
    } else {
        int r = get_next_from_view(view);
        // The views are reset before r is examined, so the next evaluation starts afresh whether
        // or not this one gave a row.
        re_init_subquery_views(view);
        if (r != 0) return r;
    }
    *result = view->result_operand;
    return 0;
}

// 0 and the operand's value in *out (the operand's own value, never redirected), -1 on an error.
int evaluate_into(QpOperand *out, const QpOperand *operand, QpcValueBuffer *buffer) {
    QpOperand *r = out;
    // Unlike value_of, this also turns a positive result, which subquery_view_value can pass up,
    // into -1.
    if (eval_operand(&r, operand, buffer) != 0) return -1;
    if (r != out) *out = *r;
    return 0;
}

// The 32-bit integer operation, or -1 after its report.
int long_arith(int oper, int32_t a, int32_t b, int32_t *out) {
    // The builtins detect overflow without the undefined behaviour of a signed operation that
    // overflows: INT32_MAX + 1 ends in the report below instead of a wrapped value.
    bool overflow = false;
    switch (oper) {
        case OP_ADD:
            overflow = __builtin_add_overflow(a, b, out);
            break;
        case OP_SUB:
            overflow = __builtin_sub_overflow(a, b, out);
            break;
        case OP_MUL:
            overflow = __builtin_mul_overflow(a, b, out);
            break;
        default:  // OP_REM
            // Zero is refused first. A divisor of -1 is then answered with 0 directly, since
            // INT32_MIN % -1 is undefined in C++ although the remainder is 0 for every a.
            if (b == 0) {
                sql_error("Modulo 0 in expression");
                return -1;
            }
            *out = b == -1 ? 0 : a % b;
    }
    if (overflow) {
        sql_error("Integer overflow in expression");
        return -1;
    }
    return 0;
}

int arithmetic(const QpcSubexprRec *s, QpOperand &l, QpOperand &r, QpOperand *result, QpcValueBuffer *buffer) {
    // Integers stay integers except in a division, which is done in reals: 7 / 2 gives 3.5, while
    // 7 * 2 gives the integer 14.
    if (s->oper != OP_DIV && l.kind == QP_LONG && r.kind == QP_LONG) {
        int32_t value = 0;
        if (long_arith(s->oper, l.val.lng, r.val.lng, &value) < 0) return -1;
        result->kind = QP_LONG;
        result->val.lng = value;
        return 0;
    }
    int left_diga = 6, right_diga = 6;
    if ((l.kind != QP_LONG && l.kind != QP_DOUBLE) || (r.kind != QP_LONG && r.kind != QP_DOUBLE)) {
        // Reports the kind that is no number.
        get_double_from_operand(l.kind != QP_LONG && l.kind != QP_DOUBLE ? &l : &r, &left_diga);
        return -1;
    }
    double a = get_double_from_operand(&l, &left_diga);
    double b = get_double_from_operand(&r, &right_diga);
    double value = 0;
    switch (s->oper) {
        case OP_ADD:
            value = a + b;
            break;
        case OP_SUB:
            value = a - b;
            break;
        case OP_MUL:
            value = a * b;
            break;
        case OP_DIV:
            if (b == 0) {
                sql_error("Divide by 0 in expression");
                return -1;
            }
            value = a / b;
            break;
        default: {  // OP_REM over integers; a divisor that truncates to 0 is a modulo by 0
            // Both operands are cut to integers first, so 7.9 and 2.5 give 7 % 2 = 1, stored as a
            // real. A divisor of 0.5 passes as a real but becomes 0 here.
            long divisor = get_long_from_operand(&r);
            if (divisor == 0) {
                sql_error("Modulo 0 in expression");
                return -1;
            }
            value = static_cast<double>(divisor == -1 ? 0 : get_long_from_operand(&l) % divisor);
        }
    }
    auto *rec = reinterpret_cast<QpDoubleRec *>(buffer->bytes);
    // The result is no more precise than its weaker operand: an integer (6) and a real with diga 8
    // give 6.
    rec->diga = static_cast<uint8_t>(left_diga < right_diga ? left_diga : right_diga);
    rec->rnd = 1;
    rec->value = value;
    result->kind = QP_DOUBLE;
    result->val.dbl = rec;
    return 0;
}

int concatenation(const QpcSubexprRec *, QpOperand &l, QpOperand &r, QpOperand *result, QpcValueBuffer *buffer) {
    if (l.kind != QP_STRING || r.kind != QP_STRING) {
        fprintf(stderr, "Expected string type\n");
        return -1;
    }
    size_t a = strlen(l.val.str), b = strlen(r.val.str);
    // The two lengths together must leave room for the terminator, which the second copy brings
    // along through b + 1.
    if (a + b >= QPC_VALUE_BUFFER) {
        sql_error("String too long in expression");
        return -1;
    }
    // memcpy needs separate areas; binary provides them by evaluating the operands into buffers of
    // its own and passing the caller's buffer for the result.
    memcpy(buffer->bytes, l.val.str, a);
    memcpy(buffer->bytes + a, r.val.str, b + 1);
    result->kind = QP_STRING;
    result->val.str = buffer->bytes;
    return 0;
}

// Evaluates both operands of a binary operator and combines them; a null one makes the result
// null.
using Combine = int (*)(const QpcSubexprRec *, QpOperand &, QpOperand &, QpOperand *, QpcValueBuffer *);
int binary(const QpcSubexprRec *s, QpOperand *result, QpcValueBuffer *buffer, Combine combine) {
    QpcValueBuffer left_buffer, right_buffer;
    QpOperand l{}, r{};
    // Both sides are evaluated even when the left one is null, so an error on the right still
    // fails the expression.
    if (evaluate_into(&l, s->first, &left_buffer) < 0 || evaluate_into(&r, s->second, &right_buffer) < 0) return -1;
    // Nulls are handled before combine checks the kinds, so a null added to a string is null and
    // not an error.
    if (l.kind == QP_NULL_VALUE || r.kind == QP_NULL_VALUE) {
        set_null(result);
        return 0;
    }
    return combine(s, l, r, result, buffer);
}

// A column flagged as an array counts as one even with a dept of 1; otherwise (1) on it would be
// read as a position in a string.
bool is_array_column(const QpOperand *op) {
    return op != nullptr && op->kind == QPC_COL && op->val.col->column != nullptr &&
           ((op->val.col->column->flags & DDC_ARRAY) || op->val.col->column->dept > 1);
}

// Element e (from 1) of an array column of the current row; null outside the array.
int array_element(const QpcCol *col, int32_t e, QpOperand *result, QpcValueBuffer *buffer) {
    bool is_null = false;
    const unsigned char *bytes = column_bytes(col, &is_null);
    // Bounds are checked before any address is formed. An index outside the array gives null when
    // the column has bytes, but a column that could not be found stays an error.
    if (is_null || e < 1 || e > col->column->dept) {
        set_null(result);
        return is_null || bytes != nullptr ? 0 : -1;
    }
    if (bytes == nullptr) return -1;
    int size = element_size(col->column);
    // For dept 3 and size 12, element 2 starts at byte (2 - 1) * 4 = 4 and is 4 bytes long.
    return dbccol_to_operand(bytes + static_cast<size_t>(e - 1) * size, col->column->type, size, buffer, 0, result);
}

// Indexing: (i) on an array column takes element i; (i) on a string, or (e, i) on an array of
// strings, the bytes from position i (from 1) to the end, or n of them with "; n". An index
// below 1 or past the end gives null, a size past the end is cut.
int indexing(const QpcSubexprRec *s, QpOperand *result, QpcValueBuffer *buffer) {
    QpOperand index[3]{};
    const QpOperand *given[3] = {s->second, s->second_index, s->size};
    // Every index given is reduced to an integer before the value is fetched, and a single null
    // among them makes the whole result null.
    for (int i = 0; i < 3; ++i) {
        if (given[i] == nullptr) continue;
        if (eval_num(&index[i], given[i]) < 0) return -1;
        if (index[i].kind == QP_NULL_VALUE) {
            set_null(result);
            return 0;
        }
    }
    QpOperand value{};
    const QpOperand *start = nullptr;
    // On an array the first index is used up by choosing the element, so the start position moves
    // to the second. Elsewhere the first index is the start and a second one is refused.
    if (is_array_column(s->first) && given[0] != nullptr) {
        if (array_element(s->first->val.col, index[0].val.lng, &value, buffer) < 0) return -1;
        if (given[1] != nullptr) start = &index[1];
    } else {
        if (given[1] != nullptr) {
            QP_ILLEGAL_CONDITION();
            return -1;
        }
        if (evaluate_into(&value, s->first, buffer) < 0) return -1;
        if (given[0] != nullptr) start = &index[0];
    }
    *result = value;
    // With neither a start nor a size there is nothing to cut, so numbers are allowed through
    // here; past this point the value must be a string.
    if (value.kind == QP_NULL_VALUE || (start == nullptr && given[2] == nullptr)) return 0;
    if (value.kind != QP_STRING) {
        QP_ILLEGAL_CONDITION();
        return -1;
    }
    long length = static_cast<long>(strlen(value.val.str));
    // For "abcdef" from 3 with size 2, length is 6 and n starts as 6 - 3 + 1 = 4, then drops to 2,
    // giving "cd". A size without a start counts from position 1.
    long from = start != nullptr ? start->val.lng : 1;
    long n = length - from + 1;
    if (given[2] != nullptr && index[2].val.lng < n) n = index[2].val.lng;
    // Position 7 in a string of 6 gives null, and so does any position in an empty string or a
    // negative size. A size of 0 at a valid position gives an empty string.
    if (from < 1 || from > length || n < 0) {
        set_null(result);
        return 0;
    }
    // A constant or host variable does not have to lie in the buffer and may be longer than it, so
    // the cut piece is checked as well.
    if (n >= QPC_VALUE_BUFFER) {
        sql_error("String too long in expression");
        return -1;
    }
    // The value may already lie in this same buffer, so source and target can overlap; memcpy
    // would not be allowed here.
    memmove(buffer->bytes, value.val.str + from - 1, static_cast<size_t>(n));
    buffer->bytes[n] = '\0';
    result->val.str = buffer->bytes;
    return 0;
}

// Keeps the value of a constant sub-expression under the handle; 0 or -1.
int cache_result(QpcSubexprRec *s, const QpOperand *result) {
    // The result's text or real record usually lies in the caller's buffer, which is soon gone, so
    // both are copied into lasting memory. The handle is set at the end, so a failed allocation
    // leaves the expression uncomputed.
    QpOperand *kept = qpc_new<QpOperand>();
    if (kept == nullptr) return -1;
    *kept = *result;
    if (result->kind == QP_DOUBLE) {
        kept->val.dbl = qpc_new<QpDoubleRec>();
        if (kept->val.dbl == nullptr) return -1;
        *kept->val.dbl = *result->val.dbl;
    } else if (result->kind == QP_STRING) {
        MalId id = Qpc_top->eval_mal_id != 0 ? Qpc_top->eval_mal_id : Qpc_top->mal_id;
        kept->val.str = mal_strsave(result->val.str, MAL_ID, id);
        if (kept->val.str == nullptr) return -1;
    }
    s->computed = kept;
    return 0;
}

int compute(QpcSubexprRec *s, QpOperand *result, QpcValueBuffer *buffer) {
    switch (s->oper) {
        case OP_ADD:
        case OP_SUB:
        case OP_MUL:
        case OP_DIV:
        case OP_REM:
            return binary(s, result, buffer, arithmetic);
        case OP_CONCAT:
            return binary(s, result, buffer, concatenation);
        // The call operator only hands its first operand's value through.
        case OP_CALL:
            return evaluate_into(result, s->first, buffer);
        case OP_INDEX:
            return indexing(s, result, buffer);
        default:
            qpdump(0, "Unimplemented operator type %d in subexpr\n", s->oper);
            return -1;
    }
}

}  // namespace

// On entry *result must point at an operand the caller owns. It is either filled in or redirected
// to a shared one, as for host variables and subquery results, which callers copy and should not
// modify. Besides 0 and -1, a positive result can come up from a subquery view.
int eval_operand(QpOperand **result, const QpOperand *op, QpcValueBuffer *buffer) {
    QpOperand *out = *result;
    switch (op->kind) {
        case QP_STRING:
        case QP_LONG:
        case QP_DOUBLE:
        case QP_SET:
        case QP_NULL_VALUE:
            *out = *op;
            return 0;
        case QP_SUBEXPR:
            return reduce_subexpr(op->val.subexpr, out, buffer);
        case QPC_COL:
            return column_value(op->val.col, out, buffer);
        case QPC_HAVING:
            return having_value(op->val.having, out, buffer);
        case QPC_HOSTVAR:
            *result = &op->val.hostvar->value;
            return 0;
        // The number is whatever the table holds now, so step_compnr has to have run for it first.
        case QPC_COMPNR_TBL:
            out->kind = QP_LONG;
            out->val.lng = op->val.table->compnr;
            return 0;
        // This reads the result operand as it stands, without stepping the view; the QPC_SUBQ_VIEW
        // case below is the one that fetches a row.
        case QPC_SUBQUERY: {
            EvalView *view = subquery_view(op->val.query);
            if (view == nullptr) return -1;
            *result = view->result_operand;
            return 0;
        }
        case QPC_SUBQ_VIEW:
            return subquery_view_value(op->val.query, result);
        default:
            sql_error("Old->type %d not yet implemented\n", op->kind);
            return -1;
    }
}

int reduce_subexpr(QpcSubexprRec *s, QpOperand *result, QpcValueBuffer *buffer) {
    // The copy shares the cached text or record, so a caller must not change what result points
    // to.
    if (s->computed != nullptr) {
        *result = *s->computed;
        return 0;
    }
    // Each level keeps two value buffers on the stack: a bound on the nesting keeps a long
    // chain of operators from exhausting it.
    if (g_depth >= kMaxDepth) {
        sql_error("Expression nested too deeply");
        return -1;
    }
    ++g_depth;
    int r = compute(s, result, buffer);
    // Lowered before the result is tested, so failed expressions also give their level back.
    --g_depth;
    if (r < 0) return -1;
    // The cache needs the memory of Qpc_top; without it the value is still returned, but is
    // computed again next time. A failure to store it fails the evaluation.
    if (Qpc_top != nullptr && is_constant_expr(s)) return cache_result(s, result);
    return 0;
}

int eval_num(QpOperand *result, const QpOperand *operand) {
    // The buffer ends with this call, so result may not keep pointing into it: null and integer
    // values hold no pointer to it, and all other kinds are overwritten with an integer below.
    QpcValueBuffer buffer;
    if (evaluate_into(result, operand, &buffer) < 0) return -1;
    if (result->kind == QP_NULL_VALUE || result->kind == QP_LONG) return 0;
    // Remembered now because kind is overwritten next. A real such as 2.9 becomes 2 and succeeds;
    // a string is reported by get_long_from_operand and ends in -1.
    bool number = result->kind == QP_DOUBLE;
    long value = get_long_from_operand(result);
    result->kind = QP_LONG;
    result->val.lng = static_cast<int32_t>(value);
    return number ? 0 : -1;
}

// An absent operand counts as constant, so optional parts such as a second index do not prevent
// caching. A nested sub-expression does not count: in (1 + 2) + 3 the inner sum is cached, while
// the outer one is added again each time.
int is_constant_oper(const QpOperand *op) {
    return op == nullptr || op->kind == QP_STRING || op->kind == QP_LONG || op->kind == QP_DOUBLE;
}

int is_constant_expr(const QpcSubexprRec *s) {
    if (s->computed != nullptr) return 1;
    switch (s->oper) {
        case OP_ADD:
        case OP_SUB:
        case OP_MUL:
        case OP_DIV:
        case OP_REM:
        case OP_CONCAT:
            return is_constant_oper(s->first) && is_constant_oper(s->second);
        case OP_CALL:
            // A call is looked through to the sub-expression it wraps, so it is constant exactly
            // when that one is.
            if (s->first != nullptr && s->first->kind == QP_SUBEXPR) return is_constant_expr(s->first->val.subexpr);
            return is_constant_oper(s->first);
        case OP_INDEX:
            return is_constant_oper(s->first) && is_constant_oper(s->second) && is_constant_oper(s->second_index) &&
                   is_constant_oper(s->size);
        // A range carries two bounds for the comparison code and has no single value to keep.
        case OP_RANGE:
            return 0;
        default:
            QP_ILLEGAL_CONDITION();
            return 0;
    }
}
