// The SQL lexer's interface for the parser and tests: one statement text at a time.
#pragma once

// Starts scanning text (not copied; it must stay unchanged until parsing ends): discards
// what the scanner buffered, sets the line to 1 and the read position to 0.
void sql_yySetLexBuffer(const char *text);
// The next terminal's code (0 at the end of the text); raises SQLExSyntaxError 42I00 for a
// token longer than the scanner's buffer.
int sql_yylex();
// The current line (1 for the first).
int sql_yyGetLineNumber();
// The text of the current terminal; empty at the end of the statement.
const char *sql_yyCurrentText();
// The current terminal as an error message names it: its text, except that a lead byte
// outside quotes (a terminal of one byte) comes with the three bytes of its character.
const char *sql_yyCurrentTokenForMessage();
// The ANSI bit of the running parse's prepare mode.
bool inAnsiMode();
