// The lines of keyed text files.
#include "al_1/al_txtfl_parse.h"

#include <vector>

#include "al_1/strescape.h"

namespace {

// Parsing and decoding are separate steps: the parser finds the closing quote while escapes are
// still in place, and the decoder then converts the extracted text. Both work only on their
// arguments, and the parser reports its outcome as a value, leaving messages to the caller.
constexpr unsigned char kUxsLead = 0x9B;
constexpr size_t kTextBuffer = 256;

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

TxtflLine al_txtfl_parse_line(const char *line, size_t length, std::string &key, std::string &text) {
    size_t at = 0;
    while (at < length && blank(line[at])) ++at;
    if (at == length || line[at] == '#') return TxtflLine::SKIPPED;
    size_t key_start = at;
    while (at < length && !blank(line[at]) && line[at] != '\0') ++at;
    key.assign(line + key_start, at - key_start);
    while (at < length && blank(line[at])) ++at;
    if (at == length || line[at] == '\0') return TxtflLine::EOF_AFTER_KEY;
    if (line[at] != '"') return TxtflLine::UNEXPECTED_CHAR;
    size_t text_start = ++at;
    while (at < length && line[at] != '\0') {
        auto byte = static_cast<unsigned char>(line[at]);
        // At least four bytes must remain, lead included; a shorter remainder is stepped through
        // byte by byte.
        if (byte == kUxsLead && length - at >= 4 && line[at + 1] != '\0' && line[at + 2] != '\0' &&
            line[at + 3] != '\0') {
            at += 4;
            continue;
        }
        if (line[at] == '\\' && at + 1 < length && line[at + 1] != '\0') {
            at += 2;
            continue;
        }
        if (line[at] == '"') {
            // For K "a\"b" the text is a\"b; whatever follows the closing quote is not examined.
            text.assign(line + text_start, at - text_start);
            return TxtflLine::ENTRY;
        }
        ++at;
    }
    return TxtflLine::EOF_IN_TEXT;
}

std::string al_txtfl_decode(const std::string &text) {
    std::vector<char> out(text.size() + 1);
    make_string(text.c_str(), out.data());
    std::string decoded(out.data());
    // A decoded text of 300 bytes keeps its first 255.
    if (decoded.size() > kTextBuffer - 1) decoded.resize(kTextBuffer - 1);
    return decoded;
}
