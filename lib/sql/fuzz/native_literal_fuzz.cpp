// Any ASCII text printed as a native string literal reads back from SQLite unchanged: no
// quote in it ends the literal early.
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "sql/RowSource/Native/SQLRSNatPrint.h"

namespace {

class StringPrinter : public Printer {
public:
    void Append(const char *text) override { out += text; }
    std::string out;
};

sqlite3 *database() {
    static sqlite3 *db = [] {
        sqlite3 *opened = nullptr;
        if (sqlite3_open(":memory:", &opened) != SQLITE_OK) std::abort();
        return opened;
    }();
    return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text;
    for (size_t i = 0; i < size && i < 255; ++i) text += static_cast<char>(1 + data[i] % 127);
    StringPrinter printer;
    printer.Append("SELECT ");
    SQLRSNatAppendQuoted(printer, text.data(), static_cast<int>(text.size()));
    sqlite3_stmt *statement = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(database(), printer.out.c_str(), -1, &statement, &tail) != SQLITE_OK) std::abort();
    if (*tail != '\0') std::abort();  // the literal ended before the text did
    if (sqlite3_step(statement) != SQLITE_ROW) std::abort();
    const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
    if (sqlite3_column_count(statement) != 1 || std::string(value, sqlite3_column_bytes(statement, 0)) != text)
        std::abort();
    sqlite3_finalize(statement);
    return 0;
}
