// Feeds random LIKE patterns, escapes and subjects to compileLikePattern and the matcher in
// both forms: every input compiles or raises SQLException, matching ends (or reports its
// step budget), and an ANSI pattern over well-formed text answers as a plain reference
// matcher does.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sql/Exception/SQLException.h"
#include "sql/RowSource/SC/SQLRSSCLike.h"

namespace {

// Bytes of the UXS character at s[i]: 4 for a 0x9B lead, else 1.
std::size_t charLength(const std::string &s, std::size_t i) { return static_cast<unsigned char>(s[i]) == 0x9B ? 4 : 1; }

// No NUL (the compiler and the matcher read NUL-terminated text) and no cut character.
bool wellFormed(const std::string &s) {
    if (s.find('\0') != std::string::npos) return false;
    for (std::size_t i = 0; i < s.size(); i += charLength(s, i))
        if (static_cast<unsigned char>(s[i]) == 0x9B && i + 4 > s.size()) return false;
    return true;
}

std::vector<std::string> characters(const std::string &s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size(); i += charLength(s, i)) out.push_back(s.substr(i, charLength(s, i)));
    return out;
}

// One pattern item: any string, one character, or this literal character.
struct Item {
    enum Kind { Any, One, Literal } kind;
    std::string literal;
};

// The items of an ANSI pattern; false for an escape before a character it may not precede.
bool parse(const std::string &pattern, char escape, std::vector<Item> &items) {
    const std::vector<std::string> chars = characters(pattern);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::string &c = chars[i];
        if (escape && c.size() == 1 && c[0] == escape) {
            if (i + 1 == chars.size()) return false;
            const std::string &next = chars[++i];
            if (next != "%" && next != "_" && !(next.size() == 1 && next[0] == escape)) return false;
            items.push_back({Item::Literal, next});
        } else if (c == "%") {
            items.push_back({Item::Any, ""});
        } else if (c == "_") {
            items.push_back({Item::One, ""});
        } else {
            items.push_back({Item::Literal, c});
        }
    }
    return true;
}

// Dynamic programming over items and subject characters: time bounded by their product.
bool reference(const std::vector<Item> &items, const std::vector<std::string> &subject) {
    std::vector<char> row(subject.size() + 1, 0), next;
    row[0] = 1;
    for (const Item &item : items) {
        next.assign(subject.size() + 1, 0);
        for (std::size_t j = 0; j <= subject.size(); ++j) {
            if (item.kind == Item::Any) {
                next[j] = row[j] || (j > 0 && next[j - 1]);
            } else if (j > 0 && row[j - 1]) {
                next[j] = item.kind == Item::One || item.literal == subject[j - 1];
            }
        }
        row.swap(next);
    }
    return row[subject.size()] != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const bool ansi = (data[0] & 1) != 0;
    const char escape = static_cast<char>(data[1] & 0x7F);
    const std::string rest(reinterpret_cast<const char *>(data + 2), size - 2);
    const std::size_t split = rest.find('\n');
    const std::string pattern = rest.substr(0, split);
    const std::string subject = split == std::string::npos ? "" : rest.substr(split + 1);
    std::vector<unsigned char> code(kLikeWorkArea);
    const char escapeText[2] = {escape, '\0'};
    const bool useEscape = ansi && escape != '\0';
    unsigned length = 0;
    try {
        length = compileLikePattern(ansi, pattern.c_str(), static_cast<unsigned>(pattern.size()),
                                    useEscape ? escapeText : nullptr, code.data(), kLikeWorkArea);
    } catch (const SQLException &) {
        return 0;
    }
    if (length >= kLikeWorkArea) std::abort();
    bool matched = false;
    try {
        matched = matchLikePattern(subject.c_str(), code.data());
    } catch (const SQLException &) {
        return 0;  // the step budget ran out
    }
    // An escape that is a wild card itself, or one that ends the pattern, the reference
    // leaves to the compiler.
    const bool endsInEscape = useEscape && !pattern.empty() && pattern.back() == escape;
    if (!ansi || !wellFormed(pattern) || !wellFormed(subject) || escape == '%' || escape == '_' || endsInEscape)
        return 0;
    std::vector<Item> items;
    if (!parse(pattern, useEscape ? escape : '\0', items)) std::abort();  // the compiler took what it must refuse
    if (matched != reference(items, characters(subject))) std::abort();
    return 0;
}
