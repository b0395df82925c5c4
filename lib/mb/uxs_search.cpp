// Finding and repeating whole UXS characters in strings.
#include <cstring>

#include "mb/uxs.h"
#include "mb/uxs_char.h"

namespace {

// First whole character of s equal to the length bytes at c; the bytes inside a
// four-byte character never match a single-byte one.
const unsigned char *findCharacter(const unsigned char *s, const unsigned char *c, int length) {
    for (;;) {
        int here = uxs::charLength(s, uxs::kNoLimit);
        if (here == 0) return nullptr;
        if (here == length && std::memcmp(s, c, length) == 0) return s;
        s += here;
    }
}

}  // namespace

extern "C" const UxsWideChar *UXSstrchr_wc(const UxsWideChar *w, UxsWideChar c) {
    for (; *w != 0; ++w)
        if (*w == c) return w;
    return nullptr;
}

extern "C" const unsigned char *UxsStringChr(const unsigned char *s, const unsigned char *c) {
    int length = uxs::charLength(c, uxs::kNoLimit);
    if (length == 0) return nullptr;
    return findCharacter(s, c, length);
}

extern "C" const unsigned char *UXSstrchr_mb(const unsigned char *s, const unsigned char *c) {
    return UxsStringChr(s, c);
}

extern "C" const unsigned char *UXSstrchr_ch(const unsigned char *s, UxsWideChar c) {
    unsigned char bytes[4];
    int length = UXSwc2mbs(bytes, c);
    if (length == 1 && (bytes[0] == 0 || bytes[0] == UXS_LEAD_BYTE)) return nullptr;
    return findCharacter(s, bytes, length);
}

extern "C" void UxsStringSet(unsigned char *buffer, int len, const unsigned char *c) {
    if (len <= 0) return;
    if (*c != UXS_LEAD_BYTE) {
        std::memset(buffer, *c, len);
        return;
    }
    int length = uxs::charLength(c, uxs::kNoLimit);
    int pos = 0;
    if (length == 4)
        for (; pos + 4 <= len; pos += 4) std::memcpy(buffer + pos, c, 4);
    std::memset(buffer + pos, ' ', len - pos);
}
