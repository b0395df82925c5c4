// Terminal escape sequences inside UXS text, recognised one character at a time.
#include "mb/uxs_screen.h"

namespace {
constexpr UxsWideChar kEscape = 0x1B;
}  // namespace

// The caller keeps state and count between characters and starts with state 0. The result is 0 for
// ordinary text, 1 for the escape that opens a sequence and 2 for its later characters.
extern "C" int UxsEscSequence(UxsWideChar c, int *state, int *count) {
    switch (*state) {
        case 0:
            if (c != kEscape) return 0;
            *state = 1;
            return 1;
        case 1:
            if ((c >= 3 && c <= 18) || (c >= '0' && c <= '7')) {
                *state = 0;
            } else if (c == 19 || c == 21 || c == 'd') {
                *state = 2;
                *count = 1;
            } else if (c == 20) {
                *state = 2;
                *count = 2;
            } else if (c >= 22 && c <= 25) {
                *state = 3;
            } else {
                *state = 0;
                return 0;
            }
            return 2;
        case 2:
            // State 2 swallows *count further characters.
            if (*count <= 0) {
                *state = 0;
                return 0;
            }
            --*count;
            *state = *count == 0 ? 0 : 2;
            return 2;
        // States 3 to 5 read three parameters, the last of which gives a length offset by 32: '%'
        // (37) means five more characters.
        case 3:
        case 4:
            ++*state;
            return 2;
        case 5:
            *state = 2;
            *count = static_cast<int>(c) - 32;
            return 2;
        default:
            *state = 0;
            return 0;
    }
}
