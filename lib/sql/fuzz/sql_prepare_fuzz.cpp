// Feeds random statement texts through the whole prepare path (parse, name resolution,
// typing, the prepare-time checks) in both dialects: every text must prepare or end in an
// SQLException, never a crash, a hang or a leak.
#include "sql/Statement/SQLPrepareTree.h"
#include "sql_fuzz_dictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return sql_fuzz::RunStatement(data, size, [](const char *text, int mode) { SQLPrepareTree(text, mode); });
}
