// Checked reading of the bytes a driver sent: every item is bounded by its packet and must
// have the type the protocol puts there; a fault raises SQLExUnknownNetWorkToken (QP511)
// naming what was wrong and where.
#pragma once

#include <bit>
#include <string>

#include "sql/NetWork/SQLTokenString.h"

class SQLAnswerReader {
public:
    // Reads ts from its read offset up to end (a byte offset, at most ts.Length()); what
    // names the packet in fault texts ("ResultSet answer").
    SQLAnswerReader(const SQLTokenString &ts, int end, const char *what)
        : ts(ts), end(end < ts.Length() ? end : ts.Length()), what(what) {
        int length;
        ts.GetString(bytes, length);
    }

    Bool AtEnd() const { return ts.GetReadOffset() >= end; }
    int Offset() const { return ts.GetReadOffset(); }
    // Each names the field it reads for the fault text. They run for every value of every
    // fetched row: the checks are inline, the fault texts are made only for a fault.
    SQLNWToken Token(const char *field) { return static_cast<SQLNWToken>(value(SQLNWTtoken, 2, field)); }
    short Bs2(const char *field) { return static_cast<short>(value(SQLNWTbs2, 2, field)); }
    int Bs4(const char *field) { return static_cast<int>(value(SQLNWTbs4, 4, field)); }
    // A count or length that must not be negative.
    int Count(const char *field);
    long long Bs8(const char *field) { return static_cast<long long>(value(SQLNWTbs8, 8, field)); }
    double Double(const char *field) { return std::bit_cast<double>(value(SQLNWTdouble, 8, field)); }
    void Memory(const char *field, const char *&bytes, unsigned short &length) {
        const int offset = item(SQLNWTmemory, 2, field);
        length = static_cast<unsigned short>(bigEndian(offset, 2));
        if (length > end - offset - 3) memoryCutOff(field, length);
        bytes = this->bytes + offset + 3;
        ts.SetReadOffset(offset + 3 + length);
    }

    // Throws SQLExUnknownNetWorkToken with "<what>: <fault> at offset n".
    [[noreturn]] void Fail(const std::string &fault) const;

private:
    // The offset of the item of that type at the read offset, checked to lie inside the
    // packet with valueSize bytes of value.
    int item(SQLNWTokenType type, int valueSize, const char *field) const {
        const int offset = ts.GetReadOffset();
        if (offset >= end || static_cast<unsigned char>(bytes[offset]) != type || valueSize > end - offset - 1)
            misfit(type, field);
        return offset;
    }
    unsigned long long bigEndian(int offset, int size) const {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes) + offset + 1;
        unsigned long long v = 0;
        for (int i = 0; i < size; ++i) v = (v << 8) | p[i];
        return v;
    }
    unsigned long long value(SQLNWTokenType type, int size, const char *field) {
        const int offset = item(type, size, field);
        ts.SetReadOffset(offset + 1 + size);
        return bigEndian(offset, size);
    }
    [[noreturn]] void misfit(SQLNWTokenType type, const char *field) const;
    [[noreturn]] void memoryCutOff(const char *field, int length) const;

    const SQLTokenString &ts;
    int end;
    const char *what;
    const char *bytes;
};
