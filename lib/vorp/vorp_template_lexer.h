// Words of the template language: at each position the longest match of the word classes
// wins, an earlier class on equal length.
#pragma once

#include <string>

enum class VorpToken {
    End,
    All,
    TypeName,
    Log,
    Off,
    Default,
    Threshold,
    Type,
    State,
    Integer,
    Real,
    Identifier,
    Quoted,
    Path,
    Char
};

struct VorpWord {
    VorpToken token = VorpToken::End;
    long integer = 0;    // Integer (base detected), TypeName (its number)
    double real = 0;     // Real
    std::string text;    // Quoted (without quotes), Path, Identifier
    char character = 0;  // Char
};

class VorpLexer {
public:
    VorpLexer(const char *text, char separator) : text_(text != nullptr ? text : ""), separator_(separator) {}
    VorpWord next();

private:
    std::string text_;
    size_t pos_ = 0;
    char separator_;
    bool afterLog_ = false;  // the next word may be a path
};

// The separator: the first character of VORPSEP, read once (a blank when missing or empty).
char vorp_separator();
