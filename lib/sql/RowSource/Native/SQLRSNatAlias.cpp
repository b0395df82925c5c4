// Alias texts: prefix and number.
#include "sql/RowSource/Native/SQLRSNatAlias.h"

// Prints a table alias such as t1 or d2: the subclass sets the prefix, then the base method
// appends the number the context holds for this object.
void SQLRSNatAlias::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) {
    printer.Append(prefix);
    SQLRSNatAppendInt(printer, ctxt.GetAliasNr(this));
}

void SQLRSNatTableNameAlias::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) {
    prefix = "t";
    SQLRSNatAlias::print(printer, ctxt);
}

void SQLRSNatDerivedTableAlias::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) {
    prefix = "d";
    SQLRSNatAlias::print(printer, ctxt);
}
