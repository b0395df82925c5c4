// A test's view of an activity-log file: its records split by their headers and converted
// to host order with the format's own functions.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vorp/vorp.h"
#include "vorp/vorp_format.h"

namespace vorp_test {

struct FileRecord {
    VorpHeader header{};
    std::vector<unsigned char> bytes;  // host order
    int kind() const { return bytes.size() >= 2 ? u16(0) : -1; }
    uint16_t u16(size_t at) const {
        uint16_t v;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    }
    int32_t i32(size_t at) const {
        int32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    // The NUL-terminated text at that offset (cut at the record's end).
    std::string text(size_t at) const {
        if (at >= bytes.size()) return {};
        const char *p = reinterpret_cast<const char *>(bytes.data() + at);
        return std::string(p, strnlen(p, bytes.size() - at));
    }
};

// Every whole record; *rest (when given) is the count of bytes after the last whole one.
inline std::vector<FileRecord> fileRecords(const std::string &path, size_t *rest = nullptr) {
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<FileRecord> records;
    size_t at = 0;
    while (at + VORP_HEADER_SIZE <= data.size()) {
        FileRecord r;
        if (vorp_decode_header(reinterpret_cast<const unsigned char *>(data.data() + at), &r.header) != 0) break;
        if (at + VORP_HEADER_SIZE + static_cast<size_t>(r.header.length) > data.size()) break;
        const char *body = data.data() + at + VORP_HEADER_SIZE;
        r.bytes.assign(body, body + r.header.length);
        vorp_ntoh(r.header.type, r.bytes.data(), r.header.length);
        records.push_back(std::move(r));
        at += VORP_HEADER_SIZE + static_cast<size_t>(records.back().header.length);
    }
    if (rest != nullptr) *rest = data.size() - at;
    return records;
}

}  // namespace vorp_test
