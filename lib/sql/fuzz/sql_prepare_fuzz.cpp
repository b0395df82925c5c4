// Feeds random statement texts through the whole prepare path (parse, name resolution,
// typing, the prepare-time checks) in both dialects: every text must prepare or end in an
// SQLException, never a crash, a hang or a leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sql/Exception/SQLException.h"
#include "sql/Statement/SQLPrepareTree.h"
#include "sql/Templates/Instances/ContainerExceptions.h"
#include "sql_fuzz_dictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static sql_fuzz::FuzzDictionary dictionary;
    SQLDictionarySource::SetInstance(&dictionary);
    if (size == 0) return 0;
    // The first byte chooses the prepare mode; the rest is the statement.
    const int mode = data[0];
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    try {
        SQLPreparedTree tree = SQLPrepareTree(text.c_str(), mode);
    } catch (const SQLException &) {
    } catch (const StackExOverflow &) {
    }
    return 0;
}
