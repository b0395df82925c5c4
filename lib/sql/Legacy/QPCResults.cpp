// Fetched rows in the row-buffer layout: every column converted into one process-wide
// buffer that only grows, so a row whose fields fit allocates nothing.
#include "sql/Legacy/QPCResults.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "al_1/qve_vars.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Legacy/SQLInterfaceCallbacks.h"
#include "sql/Resource/SQLResource.h"
#include "sql/ValueStore/SQLRowBufferConversion.h"
#include "sql/ValueStore/SQLValueStore.h"

namespace {

// takeResultStores keeps the address of each column's value store in the handle, and deliverRow
// converts what those stores hold and passes it to callback_put_extvar. The stores must therefore
// be taken before a row is delivered. This buffer is shared by all handles and overwritten by the
// next conversion, so the bytes a callback receives hold only until the next column.
std::vector<unsigned char> &conversionBuffer() {
    static std::vector<unsigned char> buffer(64);
    return buffer;
}

Bool traceSwitch() {
    // Read on the first call only: a later change of the variable has no effect. Unset, 0 or text
    // that does not start with a number leaves the trace off.
    static const Bool on = [] {
        const char *value = getvar("KELO_DEBUG_PUT_EXTVAR");
        return value && std::strtol(value, nullptr, 10) != 0;
    }();
    return on;
}

// The longest length of a value: a null (element) counts as unbounded.
unsigned longestLength(const SQLValueStore &value) {
    // ~0u is the largest unsigned value, so for a null the bound computed in widthOf wins.
    if (value.type != JSQL_ARRAY) return value.IsNull() ? ~0u : value.Length();
    unsigned longest = 0;
    for (int i = 0; i < value.ElementCount(); ++i) {
        const SQLValueStore &element = value.Element(i);
        if (element.IsNull()) return ~0u;
        if (element.Length() > longest) longest = element.Length();
    }
    return longest;
}

// The caller must have checked column.store, which is dereferenced here. With character lengths in
// use, width 10 and 4 bytes per character bound the column at 40 bytes: a longest value of 12
// gives 12, while one of 50 or a null gives 40.
int widthOf(const QPCResultColumn &column) {
    const Bool text = column.type == 6 || column.type == 14 || column.type == 17;
    if (!text || !SQLResource::USE_CHAR_LENGTH()) return column.width;
    const unsigned bound =
        static_cast<unsigned>(column.width) * static_cast<unsigned>(SQLRuntime::MaxBytesPerCharacter());
    const unsigned longest = longestLength(*column.store);
    return static_cast<int>(longest < bound ? longest : bound);
}

void dump(const QPCResultColumn &column, const unsigned char *data, unsigned size) {
    std::fprintf(stderr, "put_extvar(): size = %lu type = %d dept = %d data =", static_cast<unsigned long>(size),
                 column.type, column.depth);
    // Size 12 with depth 3 prints three groups of 4 bytes. Depth 0 would divide by zero, hence the
    // test.
    const unsigned element = column.depth > 0 ? size / static_cast<unsigned>(column.depth) : 0;
    for (int e = 0; e < column.depth; ++e) {
        std::fputs(" '", stderr);
        for (unsigned i = 0; i < element; ++i) std::fprintf(stderr, "%02x", data[e * element + i]);
        std::fputs("'", stderr);
    }
    std::fputs("\n", stderr);
}

}  // namespace

namespace qpc {

void takeResultStores(QPCStatement *handle) {
    for (int i = 0; i < handle->resultColumnCount; ++i) {
        // Cleared first so that no address from an earlier execution remains if the statement
        // supplies none.
        handle->resultColumns[i].store = nullptr;
        handle->statement->GetValueStoreAddr(i, &handle->resultColumns[i].store);
    }
}

void deliverRow(QPCStatement *handle) {
    std::vector<unsigned char> &buffer = conversionBuffer();
    for (int i = 0; i < handle->resultColumnCount; ++i) {
        const QPCResultColumn &column = handle->resultColumns[i];
        unsigned size = 0;
        // A column without a row-buffer form (or without a store) is handed on without bytes.
        if (column.type != 0 && column.store)
            size = copyValueStoreToRowBuffer(column.type, widthOf(column), column.depth, column.store, 0, ' ', buffer);
        if (traceSwitch()) dump(column, buffer.data(), size);
        int depth[3] = {column.depth, 0, 0};
        callback_put_extvar(handle->selectItems[i].variable, buffer.data(), column.type, size, depth);
    }
    const size_t tables = handle->selectStarTables ? handle->selectStarTables->size() : 0;
    for (size_t i = 0; i < tables; ++i) {
        const QPCTableParameter &table = handle->tableParameters[i];
        // For a table the size argument carries this lock mode instead of a byte count, with type
        // 0 and no depth.
        const unsigned lockMode = !(*handle->selectStarTables)[i].flag        ? 0
                                  : handle->statement->RetryClauseType() == 2 ? 2
                                                                              : 1;
        callback_put_extvar(table.variable, table.value, 0, lockMode, nullptr);
    }
}

}  // namespace qpc
