// Option-string tokens and the masking of secrets in them.
#include "OptionTokenizer.h"

#include <cctype>

namespace {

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

std::vector<OptionToken> tokenizeOptions(const std::string &text) {
    std::vector<OptionToken> tokens;
    std::size_t pos = 0;
    const std::size_t size = text.size();
    while (true) {
        while (pos < size && text[pos] == ' ') ++pos;
        if (pos >= size) {
            tokens.push_back({OptionToken::End, {}, size, size});
            return tokens;
        }
        std::size_t begin = pos;
        char c = text[pos];
        if (c == ';' || c == '=') {
            tokens.push_back({c == ';' ? OptionToken::Semicolon : OptionToken::Equals, {}, begin, ++pos});
        } else if (c == '\'') {
            std::string word;
            ++pos;
            while (pos < size) {
                if (text[pos] == '\'') {
                    if (pos + 1 < size && text[pos + 1] == '\'') {
                        word += '\'';
                        pos += 2;
                        continue;
                    }
                    ++pos;  // the closing quote
                    break;
                }
                word += text[pos++];
            }
            tokens.push_back({OptionToken::Word, word, begin, pos});
        } else {
            while (pos < size && text[pos] != ';' && text[pos] != '=') ++pos;
            std::size_t end = pos;
            while (end > begin && text[end - 1] == ' ') --end;
            tokens.push_back({OptionToken::Word, text.substr(begin, end - begin), begin, pos});
        }
    }
}

std::string maskConnectionOptions(const std::string &text) {
    std::vector<OptionToken> tokens = tokenizeOptions(text);
    std::string masked;
    std::size_t copied = 0;
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
        const OptionToken &key = tokens[i];
        if (key.kind != OptionToken::Word || tokens[i + 1].kind != OptionToken::Equals) continue;
        const char *mask = maskFor(key.text);
        if (mask == nullptr) continue;
        std::size_t first = i + 2;
        if (tokens[first].kind == OptionToken::Semicolon || tokens[first].kind == OptionToken::End) continue;
        std::size_t last = first;
        while (tokens[last + 1].kind != OptionToken::Semicolon && tokens[last + 1].kind != OptionToken::End) ++last;
        masked.append(text, copied, tokens[first].begin - copied);
        masked += mask;
        copied = tokens[last].end;
        i = last;
    }
    masked.append(text, copied, std::string::npos);
    return masked;
}

std::string maskedValue(const std::string &key, const std::string &value) {
    const char *mask = maskFor(key);
    return mask != nullptr ? std::string(mask) : value;
}
