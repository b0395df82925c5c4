// Fuzz target of the dump readers: the input is a domain dump of package px and a table
// dump that may use its domains, split where the first byte says; every record the readers
// build lives in an arena that is dropped after each input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/hashtbl.h"
#include "al_1/log.h"
#include "al_1/stream.h"
#include "mb/uxs.h"
#include "qpd/dd_internal.h"
#include "qpd/qpd.h"
#include "yy_1/yy_expr.h"

namespace {

std::vector<void *> g_blocks;

void quiet_messages(const char *) {}

void *arena(long size) {
    void *block = calloc(1, static_cast<size_t>(size));
    if (block != nullptr) g_blocks.push_back(block);
    return block;
}

void drop_arena() {
    for (void *block : g_blocks) free(block);
    g_blocks.clear();
}

void read_domains(std::string &text) {
    Stream *stream = sopenFixedByteArray(text.data(), static_cast<long>(text.size()), "r");
    if (stream == nullptr) return;
    auto *node = static_cast<dd_domain_node *>(dd_alloc(sizeof(dd_domain_node)));
    auto *list = static_cast<dd_domain_list *>(dd_alloc(sizeof(dd_domain_list)));
    if (node != nullptr && list != nullptr && dd_fill_domain_list(list, stream, true)) {
        memcpy(list->package, "px", 2);
        list->mode = DDI_MODE1;
        node->list = list;
        node->key = list->package;
        hash_link(DD_info.domains, node);
    }
    sclose(stream);
}

void read_table(std::string &text) {
    Stream *stream = sopenFixedByteArray(text.data(), static_cast<long>(text.size()), "r");
    if (stream == nullptr) return;
    auto *table = static_cast<_dd_table *>(dd_alloc(sizeof(_dd_table)));
    if (table != nullptr) {
        memcpy(table->name, "pxfuz001", DD_TABLE_NAME_LEN);
        table->flags = DDI_MODE1;
        if (dd_read_table(stream, table) == 0) {
            // Walk what was built the way callers do.
            unsigned char row[65536 + 64] = {};
            unsigned char packed[65536 + 64];
            for (int k = 0; k < table->nkeys; ++k) {
                if (_kfx_key_size(table->keys[k].parts) > 65536) continue;
                kfx_extract_key(packed, row, &table->keys[k]);
                kfx_compare_key(packed, packed, &table->keys[k]);
            }
            _dd_column *list[DD_LIST_MAX + 1];
            sort_columns_by_offset(table, list);
        }
    }
    sclose(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool quiet = [] {
        log_set_dest(0);
        yy_set_message_func(quiet_messages);
        // Range expressions convert case through the converter library, bound on first use.
        UxsSetMode(UXS_MODE_CLASSIC);
        setenv("LD_LIBRARY_PATH", UXSCONVERT_LIBRARY_DIR, 1);
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    size_t split = 1 + (size - 1) * data[0] / 255;
    std::string domains(reinterpret_cast<const char *>(data + 1), split - 1);
    std::string table(reinterpret_cast<const char *>(data + split), size - split);
    init_global_dd(arena);
    read_domains(domains);
    read_table(table);
    drop_arena();
    return 0;
}
