// Walking step code: operand sizes, the length of a compiled pattern.
#include "yy_1/yy_internal.h"
#include "yy_1/yy_step_code.h"

// Sizes single operations and walks them one after another to measure a whole compiled pattern.
// The walk steps over the opcode, the operand bytes reported here and, for a count, its two repeat
// bytes. Group marks and the two end opcodes are matched whole, because masking the repeat bits
// would turn 22 into 20 and 2 into 0.
size_t yy::step_operand_length(const unsigned char *op) {
    switch (*op) {
        case STEP_GROUP_START:
        case STEP_GROUP_END:
            return 1;
        case STEP_END_OF_TEXT:
        case STEP_SUCCESS:
            return 0;
        default:
            break;
    }
    switch (*op & ~STEP_REPEAT_MASK) {
        case STEP_CHAR:
            return op[1] == 0x9B ? 4 : 1;
        case STEP_ANY:
            return 0;
        case STEP_BYTE_CLASS:
            return BYTE_CLASS_SIZE;
        case STEP_BACKREF:
            return 1;
        case STEP_RANGE_CLASS:
        case STEP_NEGATED_RANGE_CLASS:
            // The 8 covers the count and the byte length itself; the latter stands behind the
            // opcode and the 4-byte count, hence op + 5.
            return 8 + read_be32(op + 5);
        default:
            return 0;
    }
}

// The result includes the closing STEP_SUCCESS; an unknown opcode ends the walk and is not
// counted.
size_t yy::step_code_length(const yy_step_code *code) {
    const unsigned char *p = code;
    if (*p == STEP_ANCHOR) ++p;
    for (;;) {
        unsigned char op = *p;
        if (op == STEP_SUCCESS) return static_cast<size_t>(p - code) + 1;
        bool known = op == STEP_GROUP_START || op == STEP_GROUP_END || op == STEP_END_OF_TEXT ||
                     (op >= STEP_CHAR && op < STEP_END_OF_TEXT) || (op >= STEP_BACKREF && op < STEP_ANCHOR);
        if (!known) return static_cast<size_t>(p - code);
        p += 1 + step_operand_length(p);
        // For example, opcode 7 (STEP_CHAR with STEP_COUNT) and a one-byte character take 1 + 1 +
        // 2 = 4 bytes.
        if (op != STEP_GROUP_START && op != STEP_GROUP_END && (op & STEP_REPEAT_MASK) == STEP_COUNT) p += 2;
    }
}
