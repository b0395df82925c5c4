// What the role-condition scanner and grammar share while one text is parsed.
#pragma once

#include <vector>

#include "sql/VTNode/SQLVTObject.h"

class SQLLanguageParameter;
class SQLVTSCSearchCond;
class SQLVTTable;

struct SQLParseSCState {
    SQLVTTable *table = nullptr;
    SQLLanguageParameter *language = nullptr;
    SQLVTSCSearchCond *result = nullptr;
    // Nodes built and not yet taken by another node; deleted when the parse fails.
    std::vector<SQLVTObject *> pending;
    bool atEnd = false;  // the scanner has met the end of the text
};
extern SQLParseSCState sqlParseSCState;

// Scanner interface (sql_sclex.l).
void sql_scyySetText(const char *text);
void sql_scyyReleaseText();
// The current token as an error message names it: its text, except that a lead byte
// outside quotes (a token of one byte) comes with the three bytes of its character.
const char *sql_scyyCurrentTokenForMessage();
int sql_scyylex();
// Longest unquoted string literal the scanner takes; a longer one is a token no rule accepts.
constexpr unsigned kSQLRoleLiteralMax = 2047;
