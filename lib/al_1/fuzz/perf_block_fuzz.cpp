// Feeds arbitrary bytes as the performance block another process made: reading its layout
// and walking, taking and releasing its instances must stay inside the view.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "al_1/al_perf_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> view(data, data + size);  // exactly the bytes: overreads are caught
    PerfBlock block;
    if (!perf_block_read(view.data(), view.size(), block)) return 0;
    char name[kPerfNameSize] = "root";
    for (const PerfObject &object : block.objects) {
        int32_t kind = 0;
        int32_t *value = nullptr;
        PerfResult found = perf_block_find_instance(block, object, name);
        if (found.slot < 0 && found.failure == nullptr) found = perf_block_take_instance(block, object, name);
        for (int counter = 0; counter <= 15; ++counter)
            if (perf_block_counter(block, object, counter, found.slot, kind, value)) *value ^= 1;
        if (found.slot >= 0) {
            perf_block_take_reference(block, object, found.slot);
            perf_block_release_reference(block, object, found.slot);
        }
    }
    return 0;
}
