// Feeds arbitrary formats to the format check and prints one value with each that passes:
// an accepted format must be safe for that value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "al_1/al_format_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string format(reinterpret_cast<const char *>(data), size);
    char out[64];
    switch (al_format_single_conversion(format.c_str(), "cds")) {
        case 'c':
            std::snprintf(out, sizeof out, format.c_str(), 'x');
            break;
        case 'd':
            std::snprintf(out, sizeof out, format.c_str(), 42);
            break;
        case 's':
            std::snprintf(out, sizeof out, format.c_str(), "text");
            break;
        default:
            break;
    }
    return 0;
}
