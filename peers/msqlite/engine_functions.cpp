// The collations and functions that give translated SQL the engine's semantics.
#include "engine_functions.h"

#include "mb/uxs_compare.h"
#include "sql_expr.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace msqlite {

namespace {

// Equality of strings: blank-padded, byte by byte (the engine's equality test). As an order it
// is bytewise.
int padded_compare(void *, int na, const void *a, int nb, const void *b) {
    auto pa = static_cast<const unsigned char *>(a), pb = static_cast<const unsigned char *>(b);
    int n = std::max(na, nb);
    for (int i = 0; i < n; ++i) {
        unsigned ca = i < na ? pa[i] : ' ', cb = i < nb ? pb[i] : ' ';
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

// The order of strings: the engine's blank-padded collation of UXS text.
int uxs_compare(void *, int na, const void *a, int nb, const void *b) {
    return UxsStringNNCmpWithPadding(static_cast<const unsigned char *>(a), static_cast<const unsigned char *>(b), na,
                                     nb);
}

}  // namespace

void raise_engine_error(sqlite3_context *c, const char *sqlstate, int native, const std::string &text) {
    std::string message = "[" + std::string(sqlstate) + "/" + std::to_string(native) + "] " + text;
    sqlite3_result_error(c, message.c_str(), int(message.size()));
}

std::optional<EngineError> engine_error(const char *message) {
    if (message == nullptr || message[0] != '[' || std::strlen(message) < 10 || message[6] != '/') return std::nullopt;
    EngineError e;
    e.sqlstate.assign(message + 1, 5);
    const char *p = message + 7;
    if (*p < '0' || *p > '9') return std::nullopt;
    while (*p >= '0' && *p <= '9') e.native = e.native * 10 + (*p++ - '0');
    if (p[0] != ']' || p[1] != ' ') return std::nullopt;
    e.text = p + 2;
    return e;
}

void register_engine_functions(sqlite3 *db) {
    sqlite3_create_collation(db, "msq_pad", SQLITE_UTF8, nullptr, padded_compare);
    sqlite3_create_collation(db, "msq_uxs", SQLITE_UTF8, nullptr, uxs_compare);
}

}  // namespace msqlite
