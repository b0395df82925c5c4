// Column values of result data set rows as operands of the classic tree: integers as QpLong,
// reals as QpDouble (the operand keeps its real record), strings and raw bytes as QpString.
#include <cstring>

#include "qp/qp_oper.h"
#include "qp/qp_trace.h"
#include "qp/qpc_tree.h"
#include "qp/rds_internal.h"

namespace {

constexpr uint8_t kNoDigits = 255;
constexpr uint8_t kRounded = 1;

// The operand's own block of size bytes when it already has one of its kind, else a new one
// under the current handle's evaluation id.
void *operand_block(QpOperand *op, int kind, long size) {
    if (op->kind == kind && op->val.ptr != nullptr) return op->val.ptr;
    MalId id = Qpc_top != nullptr ? Qpc_top->eval_mal_id : 0;
    return mal_allocater(size, (id != 0 ? MAL_ID : MAL_DEFAULT) | MAL_ZERO, id);
}

}  // namespace

extern "C" int rdscol_to_qpccol(QpOperand *op, const RDS *set, int col, const unsigned char *row, char *buffer) {
    if (set == nullptr || col < 0 || col >= set->nr_cols) {
        sql_error("RdsId out of range: %d (nr_cols %d)\n", col, set == nullptr ? 0 : set->nr_cols);
        return -1;
    }
    const RdsCol &c = set->cols[col];
    switch (rdstype_to_qptype(c.type)) {
        case QP_LONG:
            op->kind = QP_LONG;
            op->val.lng = long_from_rdscol(set, col, row);
            return 0;
        case QP_DOUBLE: {
            auto *d = static_cast<QpDoubleRec *>(operand_block(op, QP_DOUBLE, sizeof(QpDoubleRec)));
            if (d == nullptr) return -1;
            d->diga = kNoDigits;
            d->rnd = kRounded;
            d->value = double_from_rdscol(set, col, row);
            op->kind = QP_DOUBLE;
            op->val.dbl = d;
            return 0;
        }
        case QP_STRING: {
            size_t bytes = static_cast<size_t>(c.len) * c.count;
            char *text = buffer != nullptr ? buffer : static_cast<char *>(operand_block(op, QP_STRING, bytes + 1));
            if (text == nullptr) return -1;
            std::memcpy(text, row + c.offset, bytes);
            text[bytes] = '\0';
            op->kind = QP_STRING;
            op->val.str = text;
            return 0;
        }
        default:
            QP_ILLEGAL_CONDITION();
            return -1;
    }
}

extern "C" int rdscol_to_operand(QpOperand *op, const RDS *set, int col, const unsigned char *row) {
    return rdscol_to_qpccol(op, set, col, row, nullptr);
}
