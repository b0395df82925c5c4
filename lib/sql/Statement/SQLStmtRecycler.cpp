// Hashing and comparison of cached statement texts.
#include "sql/Statement/SQLStmtRecycler.h"

#include <cstring>

#include "sql/Common/SQLCrc.h"

// Hashes and compares cached texts through a reference to their first character, so each text must
// be null-terminated; Take turns the recycler's not-found exception into a null result.
unsigned fHashStmtRecycler(const char &text) {
    return calc_crc(0, reinterpret_cast<const unsigned char *>(&text), static_cast<int>(std::strlen(&text)));
}

Bool fEquStmtRecycler(const char &a, const char &b) { return std::strcmp(&a, &b) == 0; }

SQLStatementData *SQLStatementDataKeycharRecycler::Take(const char *text) {
    try {
        return Extract(*text);
    } catch (const RecyclerExNotExists &) {
        return nullptr;
    }
}
