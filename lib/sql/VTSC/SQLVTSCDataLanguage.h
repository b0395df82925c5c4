// The data language a multi-language function reads: the execution's or a constant code.
#pragma once

class SQLVTSCValueExpr;

// The language id (position in the installation's data-language list) that language
// stands for: the bound value of the data-language parameter it references, or the language
// whose code equals the string constant. The constant is normalised like the list's codes
// (five characters, padded with blanks) and compared ignoring the case of letters.
// SQLException 42I91 (native 318) when the code is unknown, not yet or no longer available.
int GetDataLangId(const SQLVTSCValueExpr *language);
