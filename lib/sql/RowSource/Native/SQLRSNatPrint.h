// How native statement nodes become text: the driver library's printer, the context of one
// printing run (alias numbers and parameter markers in print order) and the shared pieces.
#pragma once

#include "sql/Templates/Instances/DynamicArray.h"
#include "sql/Templates/Instances/Hash.h"
#include "sql/include/SQLBasicTypes.h"

class SQLRSNatParameterRef;

// Supplied by the in-process driver library; nodes print only through Append.
class Printer {
public:
    virtual ~Printer() = default;
    virtual void Append(const char *text) = 0;
};

class SQLRSNatPrintCtxt {
public:
    SQLRSNatPrintCtxt() : parameterRefs(10), aliasNumbers(64) {}
    SQLRSNatPrintCtxt(const SQLRSNatPrintCtxt &) = delete;
    SQLRSNatPrintCtxt &operator=(const SQLRSNatPrintCtxt &) = delete;

    // One number per alias object for the whole run, in first-print order, one counter
    // for every alias kind.
    int GetAliasNr(void *alias);

    // One entry per "?" printed, in text order.
    DynamicArray<SQLRSNatParameterRef *> parameterRefs;
    int nextAliasNr = 1;
    Hash<void *, int> aliasNumbers;
};

// The value in decimal.
void SQLRSNatAppendInt(Printer &printer, long long value);
// An SQL string literal of the bytes: quoted, each "'" doubled, so no text can end it early.
void SQLRSNatAppendQuoted(Printer &printer, const char *text, int length);
