// Optimiser hints record: copy semantics with an owned string, getters and trace.
#include "sql/Common/SQLHints.h"

#include <cstring>

#include "sql/Logger/SQLLogger.h"

namespace {
// Keeps optimiser hints as a set of presence bits plus a value field for each hint that carries
// one. Setters store the value and raise the bit, and getters test the bit first, so an absent
// hint differs from one set to its default value. The string is the only owned resource: copyText
// allocates it, copies duplicate it, and the destructor frees it.
char *copyText(const char *text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char *copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}
}  // namespace

SQLHints::SQLHints(const SQLHints &other) { copyFrom(other); }

SQLHints &SQLHints::operator=(const SQLHints &other) {
    if (this != &other) {
        // copyFrom overwrites the pointer, so the old buffer is kept here and freed once the new
        // copy exists.
        char *old = string;
        copyFrom(other);
        delete[] old;
    }
    return *this;
}

SQLHints::~SQLHints() { delete[] string; }

// Does not free the current string: the caller must have none yet or must hold the old pointer, as
// operator= does.
void SQLHints::copyFrom(const SQLHints &other) {
    flags = other.flags;
    bufferSize = other.bufferSize;
    arrayFetchingSize = other.arrayFetchingSize;
    arrayFetchingEnabled = other.arrayFetchingEnabled;
    rowMode = other.rowMode;
    string = copyText(other.string);
}

void SQLHints::SetArrayFetchingEnabled(Bool enabled) {
    arrayFetchingEnabled = enabled;
    flags |= ArrayFetching;
}

void SQLHints::SetArrayFetchingSize(unsigned size) {
    arrayFetchingSize = size;
    flags |= ArrayFetchingSize;
}

void SQLHints::SetBufferSize(unsigned size) {
    bufferSize = size;
    flags |= BufferSize;
}

void SQLHints::SetString(const char *text) {
    // Copied before the old string is freed, so text may point into the string being replaced.
    char *copy = copyText(text);
    delete[] string;
    string = copy;
    // Raised for a null text too: GetString then returns true and stores a null pointer.
    flags |= String;
}

void SQLHints::SetRowMode(SQLHintsRowMode mode) {
    rowMode = mode;
    flags |= RowMode;
}

Bool SQLHints::GetArrayFetchingEnabled(Bool *enabled) const {
    if (!Has(ArrayFetching)) return false;
    *enabled = arrayFetchingEnabled;
    return true;
}

Bool SQLHints::GetArrayFetchingSize(unsigned *size) const {
    if (!Has(ArrayFetchingSize)) return false;
    *size = arrayFetchingSize;
    return true;
}

Bool SQLHints::GetBufferSize(unsigned *size) const {
    if (!Has(BufferSize)) return false;
    *size = bufferSize;
    return true;
}

// The pointer stays owned by the record and is valid only until the next SetString, assignment or
// destruction.
Bool SQLHints::GetString(const char **text) const {
    if (!Has(String)) return false;
    *text = string;
    return true;
}

Bool SQLHints::GetRowMode(SQLHintsRowMode *mode) const {
    if (!Has(RowMode)) return false;
    *mode = rowMode;
    return true;
}

void SQLHints::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "SQLHints(" << endl << incind;
    if (Has(ArrayFetching)) log << "Array fetching: " << arrayFetchingEnabled << endl;
    if (Has(ArrayFetchingSize)) log << "Array fetching size: " << arrayFetchingSize << endl;
    if (Has(BufferSize)) log << "Buffer size: " << bufferSize << endl;
    if (Has(Ordered)) log << "Ordered" << endl;
    if (Has(String)) log << "String: \"" << (string ? string : "") << "\"" << endl;
    if (Has(RowMode)) log << (rowMode == SQL_HINTS_ALL_ROWS ? "Row mode: all" : "Row mode: first") << endl;
    if (Has(NoHints)) log << "No hints hint" << endl;
    log << decind << ")" << endl;
}
