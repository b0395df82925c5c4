// Hexadecimal forms of byte strings, as the tagged cipher texts carry them.
#include "kcrypt/kcrypt.h"

// Converts between bytes and hexadecimal digits, two per byte with the high half first;
// indexInHex() judges each digit for hexString2ByteString(), which stops at the first bad one.
extern "C" int indexInHex(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

extern "C" void byteString2HexString(const unsigned char *bytes, int count, char *output) {
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < count; ++i) {
        output[2 * i] = digits[bytes[i] >> 4];
        output[2 * i + 1] = digits[bytes[i] & 0xF];
    }
    // A count of zero or less still gives an empty text.
    output[count > 0 ? 2 * count : 0] = '\0';
}

extern "C" int hexString2ByteString(const char *text, unsigned char *output, int count) {
    for (int i = 0; i < count; ++i) {
        int high = indexInHex(static_cast<unsigned char>(text[2 * i]));
        // A text that ends early fails here on its terminator, before the character behind it is
        // read.
        if (high < 0) return -1;
        int low = indexInHex(static_cast<unsigned char>(text[2 * i + 1]));
        if (low < 0) return -1;
        output[i] = static_cast<unsigned char>(high << 4 | low);
    }
    output[count > 0 ? count : 0] = '\0';
    return 0;
}
