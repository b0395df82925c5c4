// The optimiser hints of one query: which hints are present and their values.
#pragma once

#include "sql/include/SQLBasicTypes.h"

enum SQLHintsRowMode : int { SQL_HINTS_ALL_ROWS = 0, SQL_HINTS_FIRST_ROWS = 1 };

class SQLHints {
public:
    static constexpr int ArrayFetching = 0x1;
    static constexpr int ArrayFetchingSize = 0x2;
    static constexpr int BufferSize = 0x4;
    static constexpr int Ordered = 0x8;
    static constexpr int String = 0x10;
    static constexpr int RowMode = 0x20;
    static constexpr int NoHints = 0x40;

    SQLHints() = default;
    SQLHints(const SQLHints &other);
    SQLHints &operator=(const SQLHints &other);
    ~SQLHints();

    // Each setter stores its value and marks the hint present.
    void SetArrayFetchingEnabled(Bool enabled);
    void SetArrayFetchingSize(unsigned size);
    void SetBufferSize(unsigned size);
    void SetOrdered() { flags |= Ordered; }
    // Replaces an earlier string by a fresh copy of text.
    void SetString(const char *text);
    void SetRowMode(SQLHintsRowMode mode);
    void SetNoHints() { flags |= NoHints; }

    // Each getter returns false when its hint is absent, else stores the value and returns true.
    Bool GetArrayFetchingEnabled(Bool *enabled) const;
    Bool GetArrayFetchingSize(unsigned *size) const;
    Bool GetBufferSize(unsigned *size) const;
    Bool GetString(const char **text) const;
    Bool GetRowMode(SQLHintsRowMode *mode) const;
    Bool GetOrdered() const { return (flags & Ordered) != 0; }
    Bool GetNoHints() const { return (flags & NoHints) != 0; }
    Bool Has(int flag) const { return (flags & flag) != 0; }
    // The bits of the hints present.
    int Flags() const { return flags; }

    void Log() const;

private:
    void copyFrom(const SQLHints &other);
    int flags = 0;
    unsigned bufferSize = 0;
    unsigned arrayFetchingSize = 0;
    Bool arrayFetchingEnabled = false;
    SQLHintsRowMode rowMode = SQL_HINTS_ALL_ROWS;
    char *string = nullptr;
};
