// Helpers shared by the grammar's actions: registering objects on the object stack,
// raising syntax errors at the current line, unquoting and single-value rows.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Statement/SQLLexer.h"
#include "sql/Statement/SQLParseState.h"
#include "sql/VTSC/SQLVTSCLogical.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"

namespace sqlparse {

inline SQLParseState &S = sqlParseState;

template <class T>
T *adopt(int n, T *object) {
    return static_cast<T *>(SQLParseAdopt(n, object));
}
template <class T>
T *push(T *object) {
    return SQLParsePush(object);
}
inline int line() { return sql_yyGetLineNumber(); }
[[noreturn]] inline void fail(const char *state, const SQLString &message, int at) {
    throw SQLExSyntaxError(state, message, at);
}
inline SQLString num(long long v) { return SQLString(std::to_string(v).c_str()); }
inline char *copyText(const char *text) {
    const size_t n = std::strlen(text);
    char *copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}
// Entry index of an object among the top n entries (the object must be there).
inline int slotOf(int n, const SQLVTObject *object) {
    for (int i = S.stack->NrElements() - 1; i >= S.stack->NrElements() - n; --i)
        if (S.stack->Get(i) == object) return i;
    return -1;
}

// The quoted text without its quotes; a doubled quote becomes one, a UXS character is copied whole.
inline std::string unquoted(const char *text) {
    std::string out;
    const size_t n = std::strlen(text);
    if (n <= 2) return out;
    const char quote = text[0];
    for (size_t i = 1; i < n - 1; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0x9B) {
            for (size_t k = 0; k < 4 && i < n - 1; ++k, ++i) out += text[i];
            --i;
        } else if (text[i] == quote) {
            if (i + 1 < n - 1) out += text[++i];
        } else {
            out += text[i];
        }
    }
    return out;
}

inline SQLVTSCSearchCond *negate(int negated, SQLVTSCSearchCond *condition, int at) {
    // The condition is registered on the object stack; the caller puts the NOT in its place.
    if (!negated) return condition;
    auto *n = new SQLVTSCNot(condition);
    n->SetLineNumber(at);
    return n;
}

// The one value of an implicit row (unlinked); raises the given error for a braced list.
inline SQLVTSCValueExpr *singleValue(SQLVTSCRowValueConstr *row, const char *state, const char *message) {
    if (row->GetType() != SQL_RVC_IMPLICIT) fail(state, message, row->GetLineNumber());
    row->First();
    SQLVTSCValueExpr *value = row->GetCurrent();
    row->DeleteCurrent();
    return value;
}

}  // namespace sqlparse
