// The keyword table of the SQL lexer.
#pragma once

struct SQLKeyword {
    const char *word;  // lower case
    int token;
    bool ansiOnly;  // an identifier in native mode
};

// The keywords in the order they are listed; count receives their number.
const SQLKeyword *SQLKeywordTable(int *count);
// The keyword spelled by text (any case, length bytes), or null.
const SQLKeyword *SQLFindKeyword(const char *text, unsigned length);
