// Tokens of an option string ("KEY=value; KEY='quoted ''value'''"), with their spans in
// the text so that secret values can be masked where they stand.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct OptionToken {
    enum Kind { End, Semicolon, Equals, Word } kind;
    std::string text;   // a word's characters (quotes collapsed, trailing blanks dropped)
    std::size_t begin;  // span of the token in the option string
    std::size_t end;
};

// Splits the whole text; the last token is always End.
// Blanks (character 32 only) separate tokens. A word in single quotes runs to the next
// single quote that is not doubled ("''" stands for one quote) or to the end of the text;
// any other word runs up to the next ';' or '=' and loses its trailing blanks.
std::vector<OptionToken> tokenizeOptions(const std::string &text);

// The text with the value of every QVE_OSPASSWORD entry replaced by "********" and of
// every QVE_SSOCREDENTIALS entry by "PGT:********" (keys in any case, quoted values and
// malformed entries included: everything after the '=' up to the next ';').
std::string maskConnectionOptions(const std::string &text);

// The form of a single value in traces: masked for the two secret keys.
std::string maskedValue(const std::string &key, const std::string &value);

// ASCII letters compared without regard to case.
bool equalsIgnoringCase(const std::string &a, const std::string &b);
