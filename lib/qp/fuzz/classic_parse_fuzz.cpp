// Fuzz target of the classic parser: the input is a statement text parsed over a small
// dictionary, quietly and in where-used mode by turns; every parsed handle is closed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "al_1/kfx_errno.h"
#include "qp/classic_sql.h"
#include "qp/fuzz/classic_dictionary.h"

namespace {

void quiet_messages(const char *) {}
void quiet_errors(int, const char *) {}
void quiet_where_used(const char *, int) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    char root[] = "/tmp/classic_fuzz_XXXXXX";
    if (mkdtemp(root) == nullptr) abort();
    classic_start_dictionary(root, UXSCONVERT_LIBRARY_DIR, quiet_messages);
    classic_sql_init_func(SQL_FUNC_ERROR, reinterpret_cast<QpcFunc>(quiet_errors));
    classic_sql_init_func(SQL_WHERE_USED, reinterpret_cast<QpcFunc>(quiet_where_used));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the mode; the rest is the text, ended at its first NUL.
    std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    text = text.c_str();
    int mode = data[0] & (CLASSIC_PARSE_QUIET | CLASSIC_PARSE_WHERE_USED);
    SqlId *id = classic_sql_parse(text.data(), 1, mode);
    if (id != nullptr) classic_sql_close(id);
    kfx_errno = 0;
    return 0;
}
