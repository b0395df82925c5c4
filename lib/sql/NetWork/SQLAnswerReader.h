// Checked reading of the bytes a driver sent: every item is bounded by its packet and must
// have the type the protocol puts there; a fault raises SQLExUnknownNetWorkToken (QP511)
// naming what was wrong and where.
#pragma once

#include <string>

#include "sql/NetWork/SQLTokenString.h"

class SQLAnswerReader {
public:
    // Reads ts from its read offset up to end (a byte offset, at most ts.Length()); what
    // names the packet in fault texts ("ResultSet answer").
    SQLAnswerReader(const SQLTokenString &ts, int end, const char *what);

    Bool AtEnd() const { return ts.GetReadOffset() >= end; }
    int Offset() const { return ts.GetReadOffset(); }
    // Each names the field it reads for the fault text.
    SQLNWToken Token(const char *field);
    short Bs2(const char *field);
    int Bs4(const char *field);
    // A count or length that must not be negative.
    int Count(const char *field);
    long long Bs8(const char *field);
    double Double(const char *field);
    void Memory(const char *field, const char *&bytes, unsigned short &length);

    // Throws SQLExUnknownNetWorkToken with "<what>: <fault> at offset n".
    [[noreturn]] void Fail(const std::string &fault) const;

private:
    // Checks the type byte and that the value lies inside the packet.
    void expect(SQLNWTokenType type, int valueSize, const char *field);

    const SQLTokenString &ts;
    int end;
    const char *what;
};
