// Identifier tokens and identifiers: checking, lower-casing and splitting of the text.
#include "sql/VTSC/SQLVTSCIdentifier.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Logger/SQLLogger.h"

namespace {
// Takes a length rather than relying on a terminator, so the part of a text before a dot can be
// copied directly. The result is one byte longer than n, for the terminator it adds.
char *copyOf(const char *text, size_t n) {
    char *copy = new char[n + 1];
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

void lowerCase(char *text) {
    for (; *text; ++text) *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}
}  // namespace

SQLVTSCIdentifier::String::String(const char *t) : text(copyOf(t, std::strlen(t))) {}

SQLVTSCIdentifier::String::String(char *t, Bool takeOver) : text(takeOver ? t : copyOf(t, std::strlen(t))) {}

void SQLVTSCIdentifier::String::Check() const {
    if (text[0] == '\0') throw SQLExSyntaxError("42I00", "Empty identifier", GetLineNumber());
    // Reading the bytes as unsigned keeps the number in the message positive: byte 0xC3 is shown
    // as 195, not -61.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (*p < 0x20 || *p > 0x7E) {
            throw SQLExSyntaxError(
                "42I00", SQLString("Illegal character ") + SQLString(std::to_string(*p).c_str()) + " in identifier",
                GetLineNumber());
        }
    }
}

char *SQLVTSCIdentifier::String::Extract() {
    Check();
    char *extracted = text;
    // The token gets a fresh empty text, so its destructor still has a buffer of its own to free.
    // A second Extract would therefore fail in Check as an empty identifier.
    text = copyOf("", 0);
    return extracted;
}

SQLVTSCIdentifier::SQLVTSCIdentifier(String *token) {
    // Frees the token on every way out, including when Extract refuses its text.
    std::unique_ptr<String> owned(token);
    SetLineNumber(token->GetLineNumber());
    text = token->Extract();
    lowerCase(text);
    // "Tab.Col" gives the text "tab.col", qualifier "tab" and name "col". Just the first dot
    // splits, so "a.b.c" gives qualifier "a" and name "b.c".
    const char *dot = std::strchr(text, '.');
    if (dot) {
        qualifier = copyOf(text, static_cast<size_t>(dot - text));
        name = copyOf(dot + 1, std::strlen(dot + 1));
        singleReading = false;
    } else {
        name = copyOf(text, std::strlen(text));
    }
}

SQLVTSCIdentifier::SQLVTSCIdentifier(String *qualifierToken, String *nameToken) {
    std::unique_ptr<String> ownedQualifier(qualifierToken);
    std::unique_ptr<String> ownedName(nameToken);
    SetLineNumber(qualifierToken ? qualifierToken->GetLineNumber() : nameToken->GetLineNumber());
    // Both are checked before either is taken: a text taken and then refused would be lost.
    if (qualifierToken) qualifierToken->Check();
    nameToken->Check();
    if (qualifierToken) {
        qualifier = qualifierToken->Extract();
        lowerCase(qualifier);
    }
    name = nameToken->Extract();
    lowerCase(name);
    if (qualifier) {
        const size_t q = std::strlen(qualifier), n = std::strlen(name);
        // Two bytes are added for the dot and the terminator: "tab" and "col" need 3 + 3 + 2 = 8.
        text = new char[q + n + 2];
        std::memcpy(text, qualifier, q);
        text[q] = '.';
        std::memcpy(text + q + 1, name, n + 1);
    } else {
        text = copyOf(name, std::strlen(name));
    }
}

SQLVTSCIdentifier::~SQLVTSCIdentifier() {
    delete[] text;
    delete[] qualifier;
    delete[] name;
}

Bool SQLVTSCIdentifier::IsQuotedArrayIndex() const {
    const size_t n = std::strlen(text);
    // The shortest match is four characters long, such as "a(1)".
    if (n < 4 || text[n - 1] != ')') return false;
    size_t i = n - 1;
    while (i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1]))) --i;
    // For "col(3)", n is 6 and i stops at 4, just after the parenthesis. If i is still n - 1 there
    // were no digits; if it is below 2, nothing stands before the parenthesis.
    if (i == n - 1 || i < 2 || text[i - 1] != '(') return false;
    return true;
}

char *SQLVTSCIdentifier::DeleteToString() {
    char *handed = text;
    // Cleared so that the destructor does not free the buffer being handed out.
    text = nullptr;
    delete this;
    return handed;
}

void SQLVTSCIdentifier::Log() const { *SQLLogger::Instance() << "Identifier(" << (text ? text : "") << ")"; }
