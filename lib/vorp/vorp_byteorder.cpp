// Conversion of records between host and network order, wrappers included.
#include <cstring>

#include "nw_1/sock_platform.h"
#include "vorp/vorp.h"
#include "vorp/vorp_format.h"

namespace {

// The value goes through a local with memcpy, because a field may lie at an address not aligned
// for its width. Every width other than 2 is handled as 4.
void swapField(unsigned char *p, int width, bool toNetwork) {
    if (width == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        v = toNetwork ? htons(v) : ntohs(v);
        std::memcpy(p, &v, 2);
    } else {
        uint32_t v;
        std::memcpy(&v, p, 4);
        v = toNetwork ? htonl(v) : ntohl(v);
        std::memcpy(p, &v, 4);
    }
}

// The flag tells the order the bytes are in now, not the order wanted.
uint16_t kindIn(const unsigned char *p, bool network) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return network ? ntohs(v) : v;
}

// Converts every field that lies wholly inside length; wrappers are peeled one by one.
void convert(int type, void *record, int length, bool toNetwork) {
    auto *p = static_cast<unsigned char *>(record);
    if (p == nullptr) return;
    while (length >= 2) {
        // The kind must be read before anything is swapped: on the way to network order it is
        // still in host order, on the way back it is still in network order.
        int kind = kindIn(p, toNetwork ? false : true);
        if (kind == VORP_WRAPPER_KIND) {
            swapField(p, 2, toNetwork);
            if (length >= 4) swapField(p + 2, 2, toNetwork);
            if (length >= 8) swapField(p + 4, 4, toNetwork);
            p += VORP_WRAPPER_SIZE;
            length -= VORP_WRAPPER_SIZE;
            continue;
        }
        // Offsets count from the innermost record. A process exit record cut to 10 bytes gets its
        // fields at 0, 2 and 4 converted, while the one at 8 would end at 12 and stays as it is.
        for (const VorpField *f = vorp_layout(type, kind, nullptr); f->width != 0; ++f)
            if (f->offset + f->width <= length) swapField(p + f->offset, f->width, toNetwork);
        return;
    }
}

}  // namespace

extern "C" void vorp_hton(int type, void *record, int length) {
    // On a big-endian host both orders are the same and the record is left untouched.
    if (htons(1) != 1) convert(type, record, length, true);
}

extern "C" void vorp_ntoh(int type, void *record, int length) {
    if (htons(1) != 1) convert(type, record, length, false);
}

// The record must be in host order, since the kind is read without conversion. The result points
// into the caller's buffer; for a wrapped process exit record it is 8 + 4 = 12 bytes from the
// start.
extern "C" vorp_time *vorp_get_timestamp_from_buf(int type, void *record, int length) {
    auto *p = static_cast<unsigned char *>(record);
    if (p == nullptr) return nullptr;
    while (length >= 2) {
        uint16_t kind;
        std::memcpy(&kind, p, 2);
        if (kind != VORP_WRAPPER_KIND) break;
        p += VORP_WRAPPER_SIZE;
        length -= VORP_WRAPPER_SIZE;
    }
    if (length < 2) return nullptr;
    uint16_t kind;
    std::memcpy(&kind, p, 2);
    int stamp = -1;
    vorp_layout(type, kind, &stamp);
    if (stamp < 0 || stamp + VORP_TIMESTAMP_SIZE > length) return nullptr;
    return reinterpret_cast<vorp_time *>(p + stamp);
}
