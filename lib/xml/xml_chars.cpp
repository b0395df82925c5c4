// The characters XML allows, checked on UTF-8 text.
#include <cstring>
#include <vector>

#include "xml/xml_internal.h"
#include "xml/xml_chars.h"

// Checks that a text holds only characters XML allows, converting it to UTF-8 first when the
// caller passes a converter. This flag is 1 just while that converter runs.
int xmlConverter_Mute = 0;

bool xml_allowed_utf8(const unsigned char *s, std::size_t n) {
    for (std::size_t i = 0; i < n;) {
        unsigned char c = s[i];
        if (c == '\n' || c == '\r' || c == '\t' || (c >= 32 && c <= 127)) {
            ++i;
            continue;
        }
        // The lead byte gives the number of bytes that follow: 0xE2 means 2. A stray continuation
        // byte such as 0x80 gives -1 and fails.
        int extra = c >= 0xC0 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF7 ? 3 : -1;
        // A sequence cut off by the end fails here, so the reads of s[i + 1] and s[i + 2] below
        // stay inside n.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= n) return false;
        for (int k = 1; k <= extra; ++k)
            if ((s[i + k] & 0xC0) != 0x80) return false;
        // 0xED followed by 0xA0 or more encodes the surrogates U+D800 to U+DFFF.
        if (c == 0xED && s[i + 1] >= 0xA0) return false;
        // EF BF BE and EF BF BF are U+FFFE and U+FFFF.
        if (c == 0xEF && s[i + 1] == 0xBF && (s[i + 2] == 0xBE || s[i + 2] == 0xBF)) return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

extern "C" int xmlContainsValidLocalCharactersOnly(const char *text, XmlConverter toUtf8) {
    if (text == nullptr) return 0;
    std::size_t length = std::strlen(text);
    if (toUtf8 == nullptr) return xml_allowed_utf8(reinterpret_cast<const unsigned char *>(text), length) ? 1 : 0;
    std::size_t room = length * 3 + 1;
    if (room < 10240) room = 10240;
    std::vector<char> buffer(room + 1);
    xmlConverter_Mute = 1;
    int n = toUtf8(buffer.data(), text, static_cast<int>(room));
    xmlConverter_Mute = 0;
    if (n < 0 || static_cast<std::size_t>(n) > room) return 0;
    return xml_allowed_utf8(reinterpret_cast<const unsigned char *>(buffer.data()), static_cast<std::size_t>(n)) ? 1
                                                                                                                 : 0;
}
