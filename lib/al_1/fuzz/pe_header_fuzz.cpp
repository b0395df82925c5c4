// Feeds arbitrary bytes to the PE header reader as a whole file: it must answer with a
// machine type or -1 and never read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "al_1/pe_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<unsigned char> copy(data, data + size);  // exactly the bytes: overreads are caught
    int machine = pe_machine_from_bytes(copy.data(), copy.size());
    if (machine >= 0 && pe_machine_name(machine) == nullptr) __builtin_trap();
    return 0;
}
