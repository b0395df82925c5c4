// The print context and the shared printing pieces.
#include "sql/RowSource/Native/SQLRSNatPrint.h"

#include <cstdio>
#include <string>

// Numbers aliases and writes integers and string literals to the printer; an alias's first lookup
// fails and so assigns the next number, which later lookups return.
int SQLRSNatPrintCtxt::GetAliasNr(void *alias) {
    try {
        return aliasNumbers.Lookup(alias);
    } catch (const HashExNotExists &) {
        const int number = nextAliasNr++;
        aliasNumbers.Insert(alias, number);
        return number;
    }
}

void SQLRSNatAppendInt(Printer &printer, long long value) {
    // The longest value takes 21 bytes: a sign, 19 digits and the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%lld", value);
    printer.Append(text);
}

void SQLRSNatAppendQuoted(Printer &printer, const char *text, int length) {
    std::string literal = "'";
    for (int i = 0; i < length; ++i) {
        if (text[i] == '\'') literal += '\'';
        literal += text[i];
    }
    literal += '\'';
    printer.Append(literal.c_str());
}
