// The statement cache: prepared forms by statement text, the form idle longest evicted first.
#pragma once

#include "sql/Statement/SQLStatementData.h"
#include "sql/Templates/Instances/Recycler.h"

struct SQLStmtTextDeleter {
    void operator()(char *text) const { delete[] text; }
};

unsigned fHashStmtRecycler(const char &text);
Bool fEquStmtRecycler(const char &a, const char &b);

class SQLStatementDataKeycharRecycler : public Recycler<char, SQLStatementData, SQLStmtTextDeleter> {
public:
    explicit SQLStatementDataKeycharRecycler(int capacity) : Recycler(capacity, fHashStmtRecycler, fEquStmtRecycler) {}
    // The form cached under text, taken out of the cache; null when there is none.
    SQLStatementData *Take(const char *text);
};
