// Feeds arbitrary bytes to the text-file line reader as one line: it must classify it and
// decode a text it finds without reading outside the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "al_1/al_txtfl_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<char> line(data, data + size);  // exactly the bytes: overreads are caught
    std::string key, text;
    if (al_txtfl_parse_line(line.data(), line.size(), key, text) == TxtflLine::ENTRY) al_txtfl_decode(text);
    return 0;
}
