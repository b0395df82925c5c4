// Option-string tokens and the masking of secrets in them.
#include "OptionTokenizer.h"

#include <cctype>

namespace {

// Splits an option string into tokens that carry their spans, and uses the spans to copy the
// string with secret values replaced. Next advances one position through text held by reference,
// so each call continues where the last one stopped. maskConnectionOptions pulls tokens from it,
// looks for a secret key directly followed by '=', and puts a fixed mask where the value stood.
// maskedValue applies the same key lookup to a pair that is already split.
constexpr const char *kPasswordKey = "QVE_OSPASSWORD";
constexpr const char *kCredentialsKey = "QVE_SSOCREDENTIALS";
constexpr const char *kPasswordMask = "********";
constexpr const char *kCredentialsMask = "PGT:********";

const char *maskFor(const std::string &key) {
    if (equalsIgnoringCase(key, kPasswordKey)) return kPasswordMask;
    if (equalsIgnoringCase(key, kCredentialsKey)) return kCredentialsMask;
    return nullptr;
}

}  // namespace

bool equalsIgnoringCase(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

OptionToken OptionTokenizer::Next() {
    const std::string &text = text_;
    std::size_t &pos = pos_;
    const std::size_t size = text.size();
    while (pos < size && text[pos] == ' ') ++pos;
    if (pos >= size) return {OptionToken::End, {}, size, size};
    const std::size_t begin = pos;
    const char c = text[pos];
    // Braced initializers are evaluated left to right, so begin is taken before pos moves: a
    // separator at 5 gets the span 5 to 6.
    if (c == ';' || c == '=') return {c == ';' ? OptionToken::Semicolon : OptionToken::Equals, {}, begin, ++pos};
    if (c == '\'') {
        // The word's length first: it is reserved whole, so that no growth leaves a copy of a
        // secret behind.
        std::size_t length = 0, close = pos + 1;
        // Finds the closing quote and counts the collapsed characters: for 'a''b' starting at 0,
        // length ends at 3 and close at 5.
        for (; close < size; ++close, ++length) {
            if (text[close] != '\'') continue;
            if (close + 1 >= size || text[close + 1] != '\'') break;
            ++close;  // a doubled quote stands for one
        }
        std::string word;
        word.reserve(length);
        for (std::size_t at = pos + 1; at < close; ++at) {
            // A quote met before close is the first of a doubled pair, so it is copied once and
            // its twin skipped.
            word += text[at];
            if (text[at] == '\'') ++at;
        }
        pos = close < size ? close + 1 : size;  // past the closing quote
        return {OptionToken::Word, std::move(word), begin, pos};
    }
    while (pos < size && text[pos] != ';' && text[pos] != '=') ++pos;
    std::size_t end = pos;
    while (end > begin && text[end - 1] == ' ') --end;
    // The span runs to the separator although the text is trimmed: "ab =" gives the text "ab" with
    // the span 0 to 3.
    return {OptionToken::Word, text.substr(begin, end - begin), begin, pos};
}

std::string maskConnectionOptions(const std::string &text) {
    OptionTokenizer tokens(text);
    std::string masked;
    std::size_t copied = 0;
    OptionToken token = tokens.Next();
    while (token.kind != OptionToken::End) {
        if (token.kind != OptionToken::Word) {
            token = tokens.Next();
            continue;
        }
        OptionToken after = tokens.Next();
        const char *mask = after.kind == OptionToken::Equals ? maskFor(token.text) : nullptr;
        if (mask == nullptr) {
            // The token read ahead becomes the current one, since it may itself be a key.
            token = std::move(after);
            continue;
        }
        // Everything after the '=' up to the next ';' is the value.
        OptionToken first = tokens.Next();
        if (isEntryEnd(first)) {
            token = std::move(first);
            continue;
        }
        std::size_t lastEnd = first.end;
        OptionToken next = tokens.Next();
        while (!isEntryEnd(next)) {
            lastEnd = next.end;
            next = tokens.Next();
        }
        // Keeps the key, the '=' and any blanks after it: in "QVE_OSPASSWORD=ab;X=1" characters 0
        // to 14 are copied, the mask is added, and copying resumes at 17.
        masked.append(text, copied, first.begin - copied);
        masked += mask;
        copied = lastEnd;
        token = std::move(next);
    }
    // Adds the rest of the text; with nothing masked, copied is still 0 and the result equals the
    // input.
    masked.append(text, copied, std::string::npos);
    return masked;
}

std::string maskedValue(const std::string &key, const std::string &value) {
    const char *mask = maskFor(key);
    return mask != nullptr ? std::string(mask) : value;
}
