// Feeds random statement texts to the parser in both dialects: every text must give a tree
// or an SQLException, never a crash, a hang or a leak.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sql/Exception/SQLException.h"
#include "sql/Schema/SQLSchema.h"
#include "sql/Statement/SQLParse.h"
#include "sql/Templates/Instances/ContainerExceptions.h"
#include "sql/VTNode/SQLVTNode.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql_fuzz_dictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static sql_fuzz::FuzzDictionary dictionary;
    SQLDictionarySource::SetInstance(&dictionary);
    if (size == 0) return 0;
    // The first byte chooses the prepare mode; the rest is the statement.
    const int mode = data[0];
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    SQLVTreeData treeData;
    try {
        std::unique_ptr<SQLVTNode> root(SQLParse(text.c_str(), mode, &treeData));
    } catch (const SQLException &) {
    } catch (const StackExOverflow &) {
    }
    return 0;
}
