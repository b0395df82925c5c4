// Feeds arbitrary bytes to the XML reader in each white-space mode, then writes what it read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "xml/xml.h"

// The first input byte modulo 3 picks the white-space mode and the rest is the document. Each run
// has its own context, and a tree that results is written out, has its data copied cut to 64
// bytes, and is deleted before the context goes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    int mode = data[0] % 3;
    MalId id = mal_reserve_id(0, 1024, nullptr, "xmlfuzz");
    XmlContext *context = xmlCreateContext(id);
    char error[120];
    // The length travels with the pointer, so the bytes need no closing NUL; a one-byte input
    // makes an empty document.
    XmlNode *root = xmlReadFromBufferExt(reinterpret_cast<const char *>(data + 1), static_cast<long>(size - 1), error,
                                         mode, context, nullptr);
    if (root != nullptr) {
        std::vector<char> out(size * 8 + 256);
        xmlWriteToBufferExt(out.data(), static_cast<int>(out.size()), root, nullptr, mode == 1, nullptr);
        char data2[64];
        xmlGetData(root, data2, sizeof data2);
        xmlDeleteList(root, nullptr, context);
    }
    xmlDeleteContext(context);
    mal_free_id(id);
    return 0;
}
