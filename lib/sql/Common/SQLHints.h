// Optimiser hints of a statement or query: array fetching, array size, buffer size,
// ordered, a hint string, row mode and no hints; a flag bit tells which are set.
#pragma once

#include "sql/Common/SQLString.h"
#include "sql/include/SQLBasicTypes.h"

class SQLHints {
public:
    enum Flag : int {
        ArrayFetching = 0x1,
        ArraySize = 0x2,
        BufferSize = 0x4,
        Ordered = 0x8,
        String = 0x10,
        RowMode = 0x20,
        NoHints = 0x40,
    };

    SQLHints() = default;

    int Flags() const { return flags; }
    Bool IsSet(Flag f) const { return (flags & f) != 0; }

    void SetArrayFetching(Bool on) { arrayFetching = on; flags |= ArrayFetching; }
    Bool GetArrayFetching(Bool &on) const { on = arrayFetching; return IsSet(ArrayFetching); }
    void SetArraySize(int n) { arraySize = n; flags |= ArraySize; }
    Bool GetArraySize(int &n) const { n = arraySize; return IsSet(ArraySize); }
    void SetBufferSize(int n) { bufferSize = n; flags |= BufferSize; }
    Bool GetBufferSize(int &n) const { n = bufferSize; return IsSet(BufferSize); }
    void SetOrdered() { flags |= Ordered; }
    Bool GetOrdered() const { return IsSet(Ordered); }
    // allRows false: first rows.
    void SetRowMode(Bool allRows) { rowModeAllRows = allRows; flags |= RowMode; }
    Bool GetRowMode(Bool &allRows) const { allRows = rowModeAllRows; return IsSet(RowMode); }
    void SetNoHints() { flags |= NoHints; }
    Bool GetNoHints() const { return IsSet(NoHints); }
    void SetString(const SQLString &text) { string = text; flags |= String; }
    Bool GetString(SQLString &text) const { text = string; return IsSet(String); }

    // Writes the hints that are set, on one line.
    void Log() const;

private:
    int flags = 0;
    Bool arrayFetching = false;
    int arraySize = 0;
    int bufferSize = 0;
    Bool rowModeAllRows = true;
    SQLString string;
};
