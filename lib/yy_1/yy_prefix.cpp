// The language's prefix test.
#include "mb/uxs_iso.h"
#include "yy_1/yy_expr.h"

extern "C" int pos2(const char *text, const char *prefix, int ignore_case) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        int a = static_cast<unsigned char>(*text), b = static_cast<unsigned char>(*prefix);
        if (ignore_case) {
            a = UxsIsoToLower(a);
            b = UxsIsoToLower(b);
        }
        if (a != b) return 0;  // also at the end of text, where a is 0 and b is not
    }
    return 1;
}
