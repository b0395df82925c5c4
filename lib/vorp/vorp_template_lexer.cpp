// The template lexer.
#include "vorp/vorp_template_lexer.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Splits template text into words. VorpLexer::next skips blanks and separators, measures each word
// class at the current position, keeps the longest match and converts its text. The length helpers
// return how many characters their class covers from a position, and 0 when it does not match.
// Between calls the lexer remembers its position and whether the last word was a log word, since
// only then may a path follow.
struct Keyword {
    const char *word;
    VorpToken token;
    int value;
};

// The number matters for TypeName alone. Matching is case-sensitive, so "SQL" is an ordinary
// identifier.
constexpr Keyword kKeywords[] = {
    {"all", VorpToken::All, 0},         {"proc", VorpToken::TypeName, 0},  {"sess", VorpToken::TypeName, 1},
    {"retry", VorpToken::TypeName, 2},  {"trans", VorpToken::TypeName, 3}, {"sql", VorpToken::TypeName, 4},
    {"log", VorpToken::Log, 0},         {"logfile", VorpToken::Log, 0},    {"off", VorpToken::Off, 0},
    {"default", VorpToken::Default, 0}, {"th", VorpToken::Threshold, 0},   {"threshold", VorpToken::Threshold, 0},
    {"t", VorpToken::Type, 0},          {"type", VorpToken::Type, 0},      {"s", VorpToken::State, 0},
    {"state", VorpToken::State, 0},
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

size_t digits(const std::string &s, size_t at) {
    size_t n = 0;
    while (at + n < s.size() && digit(s[at + n])) ++n;
    return n;
}

size_t hexLength(const std::string &s, size_t at) {
    // At least one hexadecimal digit must follow the prefix; a bare "0x" is no match, and the "0"
    // is then read as an integer by itself. A sign is not accepted.
    if (at + 1 >= s.size() || s[at] != '0' || (s[at + 1] != 'x' && s[at + 1] != 'X')) return 0;
    size_t n = 0;
    while (at + 2 + n < s.size() && std::isxdigit(static_cast<unsigned char>(s[at + 2 + n]))) ++n;
    return n > 0 ? n + 2 : 0;
}

size_t integerLength(const std::string &s, size_t at) {
    // A sign belongs to the number only when digits follow it: "+2" is one integer, while the '+'
    // in "+sql" is left to be a Char.
    size_t sign = (s[at] == '+' || s[at] == '-') ? 1 : 0;
    size_t n = digits(s, at + sign);
    return n > 0 ? sign + n : 0;
}

size_t realLength(const std::string &s, size_t at) {
    size_t sign = (s[at] == '+' || s[at] == '-') ? 1 : 0;
    size_t whole = digits(s, at + sign);
    size_t point = at + sign + whole;
    if (point >= s.size() || s[point] != '.') return 0;
    size_t fraction = digits(s, point + 1);
    // Digits are required after the point but not before it: ".5" has length 2, "1." is no match.
    return fraction > 0 ? sign + whole + 1 + fraction : 0;
}

size_t identifierLength(const std::string &s, size_t at) {
    if (!letter(s[at])) return 0;
    size_t n = 1;
    while (at + n < s.size() && (letter(s[at + n]) || digit(s[at + n]))) ++n;
    return n;
}

size_t quotedLength(const std::string &s, size_t at) {
    char quote = s[at];
    if (quote != '\'' && quote != '"') return 0;
    // A quote after a backslash does not close the text, and the backslash stays in the word.
    // Without a closing quote nothing matches, and the quote becomes a Char.
    for (size_t i = at + 1; i < s.size(); ++i)
        if (s[i] == quote && s[i - 1] != '\\') return i - at + 1;
    return 0;
}

// A path ends at a blank and not at the separator, so a separator other than a blank can be part
// of it.
size_t pathLength(const std::string &s, size_t at) {
    size_t n = 0;
    while (at + n < s.size() && !blank(s[at + n])) ++n;
    return n;
}

// Integers with base detection: "0x" hexadecimal, a leading "0" octal, else decimal.
long integerValue(const std::string &word) { return std::strtol(word.c_str(), nullptr, 0); }

}  // namespace

char vorp_separator() {
    static char separator = [] {
        const char *env = std::getenv("VORPSEP");
        return env != nullptr && *env != '\0' ? *env : ' ';
    }();
    return separator;
}

VorpWord VorpLexer::next() {
    while (pos_ < text_.size() && (blank(text_[pos_]) || text_[pos_] == separator_)) ++pos_;
    VorpWord word;
    if (pos_ >= text_.size()) return word;
    // The flag is taken and cleared here, so it covers exactly one word after the log word.
    bool afterLog = afterLog_;
    afterLog_ = false;
    // Candidates in class order; a later one replaces the best only when strictly longer.
    size_t best = 0;
    const Keyword *keyword = nullptr;
    for (const Keyword &k : kKeywords) {
        size_t n = std::strlen(k.word);
        // Keywords match as prefixes, and the longest one wins whatever its place in the table:
        // "threshold" beats "th" and "t".
        if (text_.compare(pos_, n, k.word) == 0 && n > best) {
            best = n;
            keyword = &k;
        }
    }
    VorpToken token = keyword != nullptr ? keyword->token : VorpToken::Char;
    auto consider = [&](size_t n, VorpToken t) {
        // On "sql" the identifier is no longer than the keyword, so the keyword stays. On "sql4"
        // the identifier has length 4 against 3 and wins.
        if (n > best) {
            best = n;
            token = t;
        }
    };
    consider(hexLength(text_, pos_), VorpToken::Integer);
    consider(integerLength(text_, pos_), VorpToken::Integer);
    consider(realLength(text_, pos_), VorpToken::Real);
    consider(identifierLength(text_, pos_), VorpToken::Identifier);
    consider(quotedLength(text_, pos_), VorpToken::Quoted);
    if (afterLog) consider(pathLength(text_, pos_), VorpToken::Path);
    // With no match one character is taken as a Char, so each call moves forward and the parser
    // cannot loop on the same spot.
    if (best == 0) best = 1;
    std::string text = text_.substr(pos_, best);
    pos_ += best;
    word.token = token;
    switch (token) {
        case VorpToken::TypeName:
            // A TypeName comes only from the keyword table, so keyword is not null here.
            word.integer = keyword->value;
            break;
        case VorpToken::Log:
            afterLog_ = true;
            break;
        case VorpToken::Integer:
            // "011" gives 9 and "0x1F" gives 31.
            word.integer = integerValue(text);
            break;
        case VorpToken::Real:
            word.real = std::strtod(text.c_str(), nullptr);
            break;
        case VorpToken::Quoted:
            // A quoted match has at least its two quotes, so the length cannot fall below zero.
            word.text = text.substr(1, text.size() - 2);
            break;
        case VorpToken::Char:
            word.character = text[0];
            break;
        default:
            word.text = text;
            break;
    }
    return word;
}
