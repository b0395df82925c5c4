// Feeds random statement texts to the parser in both dialects: every text must give a tree
// or an SQLException, never a crash, a hang or a leak.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sql/Exception/SQLException.h"
#include "sql/Schema/SQLDictionarySource.h"
#include "sql/Schema/SQLSchema.h"
#include "sql/Statement/SQLParse.h"
#include "sql/Templates/Instances/ContainerExceptions.h"
#include "sql/VTNode/SQLVTNode.h"
#include "sql/VTNode/SQLVTreeData.h"

namespace {
const SQLDDColumn colA{"a", 1, 4, 1, 0, 0, nullptr};
const SQLDDColumn colB{"b", 6, 10, 1, 0, 4, nullptr};
const SQLDDColumn *const keyCols[] = {&colA, nullptr};
const SQLDDColumn colIndex{"_index1", 1, 4, 1, 0x40, 0, keyCols};
const SQLDDColumn *const cols[] = {&colA, &colB, &colIndex};
const SQLDDTable tableT{"t", cols, 3, {nullptr, nullptr}, nullptr};

class FuzzDictionary : public SQLDictionarySource {
public:
    const SQLDDTable *FindTable(const char *name) override {
        return (name[0] == 't' || name[0] == 'u') && name[1] == '\0' ? &tableT : nullptr;
    }
    Bool HasIndex(const char *, int number) override { return number == 1; }
    Bool EnumValue(const char *, int *value) override {
        *value = 1;
        return true;
    }
    int MapCompnr(const char *, int compnr) override { return compnr; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static FuzzDictionary dictionary;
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
