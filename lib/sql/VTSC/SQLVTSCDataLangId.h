// The data language a multi-language function's language specification stands for.
#pragma once

class SQLVTSCValueExpr;

// The language id (position in the data-language table, from 0) of language: the bound value
// of the data-language parameter, or the language whose code the string constant names (case
// and padding as the table's codes). Raises SQLException 42I91 (native 318, no line) for a
// code that is unknown or not available (" yet" for status '+', " anymore" for '-').
int GetDataLangId(const SQLVTSCValueExpr *language);
