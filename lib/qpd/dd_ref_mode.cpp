// The reference mode word of a mode string: check kind, update and delete actions,
// off-by-default and physical bits.
#include <cstring>

#include "qpd/dd_access.h"

namespace {

uint16_t action(char c) {
    switch (c) {
        case 'r':
            return 1;
        case 'c':
            return 2;
        case 'n':
            return 3;
        case 't':
            return 4;
        default:
            return 5;
    }
}

}  // namespace

extern "C" uint16_t dd_ref_mode_word(const char *mode) {
    if (mode == nullptr) mode = "";
    size_t length = strnlen(mode, 5);
    auto at = [&](size_t i) { return i < length ? mode[i] : '\0'; };
    uint16_t word = at(0) == '0' ? 1 : at(0) == '1' ? 2 : 3;
    if (length == 1) return word;
    word |= action(at(1)) << DDR_UPDATE_SHIFT;
    word |= action(at(2)) << DDR_DELETE_SHIFT;
    if (at(3) == '0') word |= DDR_OFF;
    if (at(4) == '1') word |= DDR_PHYSICAL;
    return word;
}
