// Constant operands of the classic tree.
#include "qpc_operands.h"

#include <cstdlib>
#include <limits>
#include <string>

#include "qp_oper.h"
#include "qp_trace.h"

namespace {
constexpr int kQueryNotCorrect = 301;
}

QpOperand *make_long_operand(int32_t value) {
    auto *op = qpc_new<QpOperand>();
    if (op == nullptr) return nullptr;
    op->kind = QP_LONG;
    op->val.lng = value;
    return op;
}

QpOperand *make_integer_operand(int negative, const char *digits) {
    // A 32-bit value is kept in the operand itself; a literal beyond it is refused, not cut.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t value = 0;
    // The loop stops once the value exceeds 2147483648, so it never grows beyond 21474836489 and a
    // literal of any length cannot overflow the 64 bits. The digits must be plain decimal ones,
    // without a sign.
    for (const char *p = digits; *p != '\0' && value <= kLimit; ++p) value = value * 10 + (*p - '0');
    if (negative) value = -value;
    // Tested after the negation because the range is lopsided: 2147483648 is refused, but with
    // negative set it is the smallest value allowed.
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) {
        // An error number that is already set is kept, so the first error stays the reported one.
        if (Qpc_top->error == 0) Qpc_top->error = kQueryNotCorrect;
        sql_error("Integer constant '%s%s' out of range", negative ? "-" : "", digits);
        return nullptr;
    }
    return make_long_operand(static_cast<int32_t>(value));
}

QpOperand *make_real_operand(int negative, const char *text) {
    auto *rec = qpc_new<QpDoubleRec>();
    QpOperand *op = make_pointer_operand(QP_DOUBLE, rec);
    if (op == nullptr || rec == nullptr) return nullptr;
    rec->diga = 255;
    rec->rnd = 255;
    rec->value = negative ? -atof(text) : atof(text);
    return op;
}

QpOperand *make_string_operand(const char *text) {
    return make_pointer_operand(QP_STRING, mal_strsave(text, MAL_ID, Qpc_top->mal_id));
}

// The record is referenced, not copied, so it must live as long as the operand; that is why
// make_string_operand first copies its text under the handle's memory id.
QpOperand *make_pointer_operand(int kind, void *record) {
    auto *op = qpc_new<QpOperand>();
    if (op == nullptr) return nullptr;
    op->kind = static_cast<int16_t>(kind);
    op->val.ptr = record;
    return op;
}
