// Feeds random statement texts to the parser in both dialects: every text must give a tree
// or an SQLException, never a crash, a hang or a leak.
#include <memory>

#include "sql/Statement/SQLParse.h"
#include "sql/VTNode/SQLVTNode.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql_fuzz_dictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return sql_fuzz::RunStatement(data, size, [](const char *text, int mode) {
        SQLVTreeData treeData;
        std::unique_ptr<SQLVTNode> root(SQLParse(text, mode, &treeData));
    });
}
