// Debug output of the compressor and expander: the code listing and the string table dump.
#include <cstdio>
#include <string>

#include "al_1/lzw_codec.h"

namespace lzw {

// Formats codes and table strings as text on a stream the caller supplies. The lister keeps its
// column between calls, so each twelfth code ends a line until a width change restarts the count.
// The table dump follows each code's prefixes back to a single byte, then escapes the string for
// printing.
void CodeLister::code(long value) {
    ++column_;
    stream_printf(to_, "%5ld%c", value, column_ % 12 == 0 ? '\n' : ' ');
}

void CodeLister::width_change(int width) {
    stream_printf(to_, "\nChange to %d bits\n", width);
    column_ = 0;
}

namespace {

void append_escaped(std::string &text, unsigned char c) {
    switch (c) {
        case '\n':
            text += "\\n";
            break;
        case '\t':
            text += "\\t";
            break;
        case '\b':
            text += "\\b";
            break;
        case '\f':
            text += "\\f";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\\':
            text += "\\\\";
            break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                // Room for the backslash, three octal digits and the terminator; the largest byte,
                // 0xFF, gives \377.
                char octal[5];
                snprintf(octal, sizeof octal, "\\%03o", c);
                text += octal;
            } else {
                text += static_cast<char>(c);
            }
    }
}

}  // namespace

void dump_table(Stream *to, const unsigned short *prefix, const unsigned char *suffix, long first, long end) {
    std::string reversed;
    for (long code = first; code < end; ++code) {
        reversed.clear();
        long c = code;
        // prefixes are always smaller codes, so the walk ends at a single byte
        while (c >= 256 && c < end && prefix[c] < c) {
            // Suffixes come out last byte first: with prefix[257] = 97 and suffix[257] = 'b', this
            // adds "b", the line after the loop adds "a", and reading backwards gives "ab".
            reversed += static_cast<char>(suffix[c]);
            c = prefix[c];
        }
        reversed += static_cast<char>(c < 256 ? c : suffix[c]);
        std::string text;
        for (auto it = reversed.rbegin(); it != reversed.rend(); ++it)
            append_escaped(text, static_cast<unsigned char>(*it));
        stream_printf(to, "%5ld: \"%s\"\n", code, text.c_str());
    }
}

}  // namespace lzw
