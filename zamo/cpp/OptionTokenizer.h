// Tokens of an option string ("KEY=value; KEY='quoted ''value'''"), with their spans in
// the text so that secret values can be masked where they stand.
#pragma once

#include <cstddef>
#include <string>

#include "al_1/secret_wipe.h"

// A word may be a password or a ticket: its characters are wiped when the token goes.
struct OptionToken {
    enum Kind { End, Semicolon, Equals, Word } kind;
    std::string text;   // a word's characters (quotes collapsed, trailing blanks dropped)
    std::size_t begin;  // span of the token in the option string
    std::size_t end;

    OptionToken(Kind k, std::string t, std::size_t b, std::size_t e) : kind(k), text(std::move(t)), begin(b), end(e) {}
    OptionToken(OptionToken &&other) noexcept = default;
    OptionToken &operator=(OptionToken &&other) noexcept {
        wipe_secret(text);
        kind = other.kind;
        text = std::move(other.text);
        begin = other.begin;
        end = other.end;
        return *this;
    }
    ~OptionToken() { wipe_secret(text); }
};

// Reads the tokens of a text one at a time, so that memory follows the longest word, not
// the number of tokens. Blanks (character 32 only) separate tokens. A word in single
// quotes runs to the next single quote that is not doubled ("''" stands for one quote) or
// to the end of the text; any other word runs up to the next ';' or '=' and loses its
// trailing blanks. The text must outlive the tokenizer.
class OptionTokenizer {
public:
    explicit OptionTokenizer(const std::string &text) : text_(text) {}
    // The next token; End at the end of the text, and again at every later call.
    OptionToken Next();

private:
    const std::string &text_;
    std::size_t pos_ = 0;
};

inline bool isEntryEnd(const OptionToken &token) {
    return token.kind == OptionToken::Semicolon || token.kind == OptionToken::End;
}

// The text with the value of every QVE_OSPASSWORD entry replaced by "********" and of
// every QVE_SSOCREDENTIALS entry by "PGT:********" (keys in any case, quoted values and
// malformed entries included: everything after the '=' up to the next ';').
std::string maskConnectionOptions(const std::string &text);

// The form of a single value in traces: masked for the two secret keys.
std::string maskedValue(const std::string &key, const std::string &value);

// ASCII letters compared without regard to case.
bool equalsIgnoringCase(const std::string &a, const std::string &b);
