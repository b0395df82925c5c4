// Table aliases of a native statement: a prefix letter and the number the print context
// gives the alias object, so one alias prints alike everywhere in one run.
#pragma once

#include "sql/RowSource/Native/SQLRSNatPrint.h"

class SQLRSNatAlias {
public:
    SQLRSNatAlias() = default;
    SQLRSNatAlias(const SQLRSNatAlias &) = delete;
    SQLRSNatAlias &operator=(const SQLRSNatAlias &) = delete;
    virtual ~SQLRSNatAlias() = default;
    virtual void print(Printer &printer, SQLRSNatPrintCtxt &ctxt);

    const char *prefix = "a";
};

class SQLRSNatTableNameAlias : public SQLRSNatAlias {
public:
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override;
};

class SQLRSNatDerivedTableAlias : public SQLRSNatAlias {
public:
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override;
};
