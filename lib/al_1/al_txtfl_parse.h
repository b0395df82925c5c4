// One line of a keyed text file: a key, blanks and a text in double quotes. Portable: the
// Linux build compiles it for its fuzz target.
#pragma once

#include <cstddef>
#include <string>

enum class TxtflLine {
    ENTRY,            // key and text found
    SKIPPED,          // empty, blank or a comment
    EOF_AFTER_KEY,    // the line ends after the key
    UNEXPECTED_CHAR,  // no opening double quote where the text should begin
    EOF_IN_TEXT,      // the text lacks its closing double quote
};

// Splits a line (without its line end) into its key and its text, still in escape notation:
// a double quote after a backslash does not end the text, and a four-byte UXS character
// (0x9B and three non-zero bytes) is taken whole.
TxtflLine al_txtfl_parse_line(const char *line, size_t length, std::string &key, std::string &text);

// The text with its escapes decoded (\b \e \f \n \r \s \t \v \\ and numbers), cut to 255 bytes.
std::string al_txtfl_decode(const std::string &text);
