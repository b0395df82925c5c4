// One value of one SQL type with its null flag; owns the buffers of strings, raw values
// and arrays and reuses them whenever a new value fits.
#pragma once

#include <cstdint>

#include "mb/utft/UxsConvert.h"
#include "sql/include/SQLBasicTypes.h"

class SQLValueStore {
public:
    // Bytes before the text of an ML_STRING: five bytes of language code and a NUL.
    static constexpr unsigned kLanguagePrefix = 6;
    static constexpr unsigned kLanguageCodeLength = 5;

    SQLValueStore() = default;
    SQLValueStore(const SQLValueStore &) = delete;
    SQLValueStore &operator=(const SQLValueStore &) = delete;
    virtual ~SQLValueStore();

    // Setters: each clears the null flag (except SetNull and SetDimension).
    void SetNull() { null = 1; }
    void SetInteger(int v);
    void SetReal(double v);
    void SetDate(int dayNumber);
    void SetTimestamp(long long utcSeconds);
    void SetIntervalDays(int days);
    void SetIntervalSeconds(long long seconds);
    void SetString(const unsigned char *text, unsigned length);
    void SetStringConvertFromNative(const unsigned char *native, unsigned nativeLength, unsigned maxLength);
    unsigned SetStringConvertFromUnicode(const unsigned char *utf16, UxsConversionSettings &settings);
    unsigned SetStringConvertFromUnicode(const unsigned char *utf16, unsigned byteCount);
    void SetMLString(const unsigned char *language, const unsigned char *text, unsigned length);
    void SetRaw(const unsigned char *bytes, unsigned length);
    void SetBlob(const unsigned char *bytes, unsigned length);
    void SetDimension(int count);
    void FillString(char c, unsigned n);
    void FillMLString(const unsigned char *language, char c, unsigned n);
    void FillRaw(unsigned char c, unsigned n);

    // Editing a store that already holds its type.
    void AppendString(const unsigned char *text, unsigned length);
    void RightPadString(int n);
    void RightPadMLString(int n);
    void RightPadRaw(int n);
    void PadToCharLength(unsigned width);
    void TruncateString(unsigned n);
    void StripTrailingSpaces();
    int ToUpper();
    int ToLower();
    Bool IsAscii() const;
    Bool IsEmpty() const;

    // Combining and copying.
    void Copy(const SQLValueStore *source);
    void CopyAndCast(const SQLValueStore *source, SQLType target);
    void Concatenate(const SQLValueStore *a, const SQLValueStore *b);
    void Add(const SQLValueStore *a, const SQLValueStore *b);
    // Three-valued comparison; UNKNOWN when either side is null. A REAL NaN equals NaN and
    // is greater than every other number, so sorting, DISTINCT and grouping see one order.
    static SQLTruthValue Compare(const SQLValueStore *a, const SQLValueStore *b, SQLCompOperator op);
    Bool IsIdentical(const SQLValueStore *other) const;
    void Log() const;

    // Readers for the other layers.
    // An ARRAY is never null as a whole; its elements are.
    Bool IsNull() const { return type != JSQL_ARRAY && null != 0; }
    unsigned Length() const { return value.bytes.length; }
    // The text of a STRING or ML_STRING, the bytes of a RAW or BLOB.
    const unsigned char *Bytes() const { return type == JSQL_ML_STRING ? data + kLanguagePrefix : data; }
    const unsigned char *LanguageCode() const { return data; }
    int ElementCount() const { return value.array.count; }
    SQLValueStore &Element(int index) { return elements[index]; }
    const SQLValueStore &Element(int index) const { return elements[index]; }

    int null = 0;
    SQLType type = JSQL_UNDEFINED;
    union {
        int32_t i;  // INTEGER, DATE, INTERVAL_DAYS
        double r;   // REAL
        int64_t l;  // TIMESTAMP, INTERVAL_SECONDS
        struct {
            uint32_t length;
            uint32_t capacity;
        } bytes;  // STRING, ML_STRING, RAW, BLOB
        struct {
            int32_t count;
            int32_t allocated;
        } array;  // ARRAY
    } value{};
    unsigned char *data = nullptr;      // STRING, ML_STRING, RAW, BLOB
    SQLValueStore *elements = nullptr;  // ARRAY

private:
    void becomeType(SQLType target);
    void setWord(SQLType target, int32_t v);
    void setLong(SQLType target, int64_t v);
    void setBytes(SQLType target, const unsigned char *bytes, unsigned length);
    void freeBuffers();
    // Makes room for a text of total bytes (and its prefix and terminator), keeping the current text.
    unsigned char *reserveText(unsigned total);
    unsigned char *reserveBytes(unsigned total, bool keep);
    unsigned char *text() { return type == JSQL_ML_STRING ? data + kLanguagePrefix : data; }
    unsigned textOverhead() const { return type == JSQL_ML_STRING ? kLanguagePrefix + 1 : 1; }
    void setTextLength(unsigned length);
    // Leaves the text empty and raises the conversion failure of a text setter.
    [[noreturn]] void failConversion(int result);
    void requireText(const char *operation) const;
    // True when the store is one of this array's elements, at any depth.
    bool holdsElement(const SQLValueStore *store) const;
    // True when p lies in this store's buffer or in that of one of its elements.
    bool pointsIntoBuffer(const unsigned char *p) const;
};
