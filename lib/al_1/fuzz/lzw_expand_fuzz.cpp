// Feeds arbitrary bytes to the .Z expander as a whole file: it must answer with a result
// code and never read or write outside its tables.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "al_1/lzw_codec.h"
#include "al_1/lzw_format.h"
#include "al_1/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Stream *sink = sopen("/dev/null", "w");
    std::vector<uint8_t> copy(data, data + size);
    Stream *in = sopenFixedByteArray(copy.data(), static_cast<long>(copy.size()), "r");
    if (in == nullptr || sink == nullptr) return 0;
    int width = 0;
    bool block_mode = false;
    if (lzw::read_header(in, width, block_mode) == COMPRESS_OK)
        lzw::expand_stream(in, sink, width, block_mode, false, false);
    sclose(in);
    return 0;
}
