// Diagnostic print of UXS text on standard error: converted to native, unconverted, or as
// a readable dump that names control characters, code features and four-byte characters.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "mb/uxs_format.h"
#include "mb/uxs_screen.h"

namespace {

// Formats a message in fixed 1024-byte buffers and writes it to standard error in one of three
// ways. UXSprintf runs the format through UXSprep_fmt, expands the arguments, and runs the result
// through UXSprep_fmt again with the opposite last argument. The low two bits of the mode then
// select native conversion, the readable dump or the text as it stands. The dump decodes to wide
// characters, so that dumpCharacter can label them one by one.
constexpr int kBufferSize = 1024;
constexpr int kMaxWide = 4095;

void dumpCharacter(std::string &out, UxsWideChar c) {
    char text[32];
    // Tested before the control range, which would otherwise print the newline as "^J" and lose
    // the line break.
    if (c == '\n') {
        out += '\n';
        return;
    }
    if (c >= 1 && c <= 30) {
        // Adding 64 gives the usual caret letter: 1 becomes "^A" and 27 becomes "^[".
        std::snprintf(text, sizeof text, "^%c", static_cast<char>(c + 64));
    } else if (c >= 32 && c <= 126) {
        std::snprintf(text, sizeof text, "%c", static_cast<char>(c));
    } else if (c >= kLdcFirst && c <= kLdcLast) {
        std::snprintf(text, sizeof text, "LDC(%d)", static_cast<int>(c - kLdcFirst));
    } else if (c >= kFeatureFirst && c <= kFeatureLast) {
        std::snprintf(text, sizeof text, "CF(%d)", static_cast<int>(c - kFeatureFirst));
    } else if (c >= 160 && c <= 255) {
        std::snprintf(text, sizeof text, "<%02x>", c);
    } else if (c >= 512 && c <= 9299) {
        std::snprintf(text, sizeof text, "[KEY:%d]", static_cast<int>(c));
    } else if ((c >> 24) == UXS_LEAD_BYTE) {
        std::snprintf(text, sizeof text, "[%4x]", c);
    } else if (c >= 256) {
        std::snprintf(text, sizeof text, "<%4x?>", c);
    } else {
        // Left for values that no range above claims, such as 0, 31 and 127; 127 prints as
        // "<7f?>".
        std::snprintf(text, sizeof text, "<%02x?>", c);
    }
    out += text;
}

std::string dump(const char *text) {
    std::vector<UxsWideChar> wide(kMaxWide + 1);
    int n = UXSmbs_n2wcs_n(wide.data(), reinterpret_cast<const unsigned char *>(text), kBufferSize, kMaxWide + 1);
    std::string out;
    int state = 0, count = 0;
    bool inside = false;
    for (int i = 0; i < n; ++i) {
        int part = UxsEscSequence(wide[i], &state, &count);
        // The bracket closes before the current character is handled, so a new ESC directly after
        // a sequence yields "]" and then a fresh "[ESC:".
        if (inside && part != 2) {
            out += ']';
            inside = false;
        }
        if (part == 1) {
            out += "[ESC:";
            inside = true;
            continue;
        }
        dumpCharacter(out, wide[i]);
    }
    // Text that ends inside a sequence still gets its closing bracket.
    if (inside) out += ']';
    return out;
}

}  // namespace

extern "C" int UXSprintf(int mode, const char *format, ...) {
    char hidden[kBufferSize];
    UXSprep_fmt(hidden, format, kBufferSize, 1);
    char formatted[kBufferSize];
    va_list arguments;
    va_start(arguments, format);
    // Longer output is cut to 1023 bytes and a terminator.
    std::vsnprintf(formatted, sizeof formatted, hidden, arguments);
    va_end(arguments);
    char text[kBufferSize];
    UXSprep_fmt(text, formatted, kBufferSize, 0);
    // Higher bits do not affect the choice: 5 selects native output and is returned as 5, while 6
    // selects the dump, which returns 0. Modes with low bits 0 or 3 print unconverted.
    switch (mode & 3) {
        case 1: {
            unsigned char native[kBufferSize];
            UxsConversionSettings s{kBufferSize, -1, kBufferSize, UXS_CONVERT_NUL_ENDS_INPUT, 0, 0, 0};
            int written = UxsConvertUxsToNative(reinterpret_cast<const unsigned char *>(text), native, &s);
            // After a failed conversion, the part already produced is still printed, limited to
            // 1023 bytes.
            if (written < 0) written = s.outputUsed < kBufferSize ? s.outputUsed : kBufferSize - 1;
            if (written < 0) written = 0;
            // Written by count, so the output does not depend on a terminator in the native bytes.
            std::fwrite(native, 1, static_cast<size_t>(written), stderr);
            return mode;
        }
        case 2: {
            std::string readable = dump(text);
            std::fwrite(readable.data(), 1, readable.size(), stderr);
            return 0;
        }
        default:
            std::fputs(text, stderr);
            return mode;
    }
}
