// A token string: the growable buffer of typed items (type byte, big-endian value) in which
// plans, statement packets, parameter values and the drivers' answers travel.
#pragma once

#include "sql/NetWork/SQLNWToken.h"
#include "sql/include/SQLBasicTypes.h"

class SQLTokenString {
public:
    // How ConvertDataFormat finds a memory item's length: before swapping (Incoming, the
    // bytes are in wire order) or after (Outgoing, they become wire order).
    enum Direction : int { Outgoing = 0, Incoming = 1 };

    // An empty string with a buffer of capacity bytes.
    explicit SQLTokenString(int capacity = 20);
    // A copy of length bytes; capacity and length equal length, read offset 0.
    SQLTokenString(const char *bytes, int length);
    SQLTokenString(const SQLTokenString &) = delete;
    SQLTokenString &operator=(const SQLTokenString &) = delete;
    ~SQLTokenString();

    // Length and read offset to 0; the buffer stays.
    void Reset() { length = readOffset = 0; }
    int Length() const { return length; }
    int Capacity() const { return capacity; }
    // The bytes written so far, as a pointer into the buffer (valid until the string changes).
    void GetString(const char *&bytes, int &len) const {
        bytes = buffer;
        len = length;
    }
    // Replaces the contents; the read offset does not change.
    void SetString(const char *bytes, int len);
    int GetReadOffset() const { return readOffset; }
    void SetReadOffset(int offset) const { readOffset = offset; }
    Bool AtEnd() const { return readOffset >= length; }
    void Truncate(int len) { length = len; }
    // The type byte at the read offset, not consumed.
    SQLNWTokenType TypeCurrent() const { return static_cast<SQLNWTokenType>(buffer[readOffset]); }

    void AppendToken(SQLNWToken token);
    void AppendBs1(signed char value);
    void AppendBs2(short value);
    void AppendBs4(int value);
    void AppendBs8(long long value);
    void AppendDouble(double value);
    void AppendBool(Bool value);
    // At most 65535 bytes; the length field holds length's low 16 bits.
    void AppendMemory(const char *bytes, unsigned short len);
    // The type token of INTEGER, STRING, REAL, DATE, TIMESTAMP, the intervals and RAW; any
    // other type stops the process.
    void AppendType(SQLType type);
    void AppendJoinType(SQLJoinType joinType);
    void AppendDateTimeField(SQLDateTimeField field);
    // All bytes of other, whatever its read offset.
    void AppendTokenString(const SQLTokenString &other);
    // Inserts all bytes of other in front of the existing ones.
    void PrependTokenString(const SQLTokenString &other);
    // Overwrite a whole item (type byte and value) at a byte offset; the length stays.
    void PutBs2(short value, int offset);
    void PutBs4(int value, int offset);

    // The readers check nothing: the caller reads only what the protocol puts there
    // (answers from a driver go through SQLAnswerReader, which checks).
    SQLNWToken GetToken() const;
    // GetToken without consuming the item.
    SQLNWToken PeekToken() const;
    signed char GetBs1() const;
    short GetBs2() const;
    int GetBs4() const;
    long long GetBs8() const;
    double GetDouble() const;
    Bool GetBool() const { return GetBs1() != 0; }
    // A pointer into the buffer (valid until the string changes) and the length.
    void GetMemory(const char *&bytes, unsigned short &len) const;
    SQLType GetType();
    SQLJoinType GetJoinType();
    SQLDateTimeField GetDateTimeField();

    // Writes the items to the SQL trace when any trace flag is set.
    void Log() const;
    // Converts every value in place for a peer of another byte order or floating-point form.
    void ConvertDataFormat(Bool swap, int fromFormat, int toFormat, Direction direction);

private:
    // Grows the buffer when fewer than room bytes are free.
    void makeRoom(int room);
    void grow(int room);
    unsigned char *at(int offset) const { return reinterpret_cast<unsigned char *>(buffer) + offset; }
    unsigned long long readValue(int size) const;
    void writeItem(SQLNWTokenType type, unsigned long long value, int size, int offset);
    void appendItem(SQLNWTokenType type, unsigned long long value, int size);

    char *buffer;
    int capacity;
    int length = 0;
    mutable int readOffset = 0;
};
