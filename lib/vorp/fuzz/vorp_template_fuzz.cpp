// The template parser on arbitrary text: it ends, and what it leaves is a valid setting.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vorp/vorp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool once = [] {
        vorp_file_name("/dev/null/never");  // a path that never opens: nothing is written
        return true;
    }();
    (void)once;
    std::string text(reinterpret_cast<const char *>(data), size);
    int result = vorp_handle_template(text.c_str());
    if (result != 0 && result != 1) std::abort();
    for (int type = 0; type < 5; ++type)
        if (vorp_get_threshold(type) < -1) std::abort();
    return 0;
}
