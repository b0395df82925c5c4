// Protects the trailing bytes of four-byte UXS characters from being read as printf
// conversions, and restores them after formatting.
#include "mb/uxs_format.h"

#include "mb/uxs.h"

namespace {
constexpr char kHiddenPercent = 0x01;
}  // namespace

extern "C" int UXSprep_fmt(char *out, const char *in, int len, int hide) {
    if (out == nullptr || len <= 0) return 0;
    if (in == nullptr) {
        *out = '\0';
        return 0;
    }
    const char from = hide ? '%' : kHiddenPercent;
    const char to = hide ? kHiddenPercent : '%';
    int replaced = 0;
    int inside = 0;  // trailing bytes of a four-byte character still to come
    int i = 0;
    for (; i < len - 1 && in[i] != '\0'; ++i) {
        char c = in[i];
        if (inside > 0) {
            --inside;
            if (c == from) {
                c = to;
                ++replaced;
            }
        } else if (static_cast<unsigned char>(c) == UXS_LEAD_BYTE) {
            inside = 3;
        }
        out[i] = c;
    }
    out[i] = '\0';
    return replaced;
}
