// Field writers and bounded readers of the driver protocol.
#include "dbc/dbc_wire.h"

#include <cstring>
#include <string>

#include "al_1/kfx_errno.h"
#include "al_1/stream.h"
#include "dbc/dbc_commu_format.h"
#include "nw_1/ipc.h"

namespace dbc_wire {

// Writes and reads the fields of driver messages: numbers go high byte first, texts end with a
// NUL. The writers pass through put_bytes and only return false on failure. The readers report a
// short or out-of-range answer through broken, which sets kfx_errno to the lost-connection number.
// After a reader has returned false the stream may stand in the middle of a field, so nothing more
// of that answer can be read.
bool put_bytes(Stream *s, const void *bytes, long length) {
    return length == 0 || swrite_blok(bytes, length, s) == length;
}

bool put_u8(Stream *s, int value) {
    unsigned char b = static_cast<unsigned char>(value);
    return put_bytes(s, &b, 1);
}

// Only the low 16 bits travel: 70000 (hex 11170) would go out as 11 70, so callers keep the value
// in range.
bool put_u16(Stream *s, int value) {
    unsigned char b[2] = {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    return put_bytes(s, b, 2);
}

bool put_u32(Stream *s, uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    return put_bytes(s, b, 4);
}

bool put_string(Stream *s, const char *text) {
    if (!text) text = "";
    // The terminator is sent too, so a null or empty text is one zero byte, which get_string reads
    // back as empty.
    return put_bytes(s, text, static_cast<long>(strlen(text)) + 1);
}

int broken(Stream *s, const char *what) {
    kfx_errno = KFX_E_LOST_CONNECTION;
    ipc_protocol_error(s, what);
    // Set a second time because reporting the error may change kfx_errno, and callers look at it
    // after the failure.
    kfx_errno = KFX_E_LOST_CONNECTION;
    return -1;
}

bool get_bytes(Stream *s, void *out, long length) {
    if (length == 0) return true;
    if (sread_blok(out, length, s) == length) return true;
    broken(s, "answer cut off");
    return false;
}

bool get_u8(Stream *s, int *value) {
    unsigned char b;
    if (!get_bytes(s, &b, 1)) return false;
    *value = b;
    return true;
}

bool get_u16(Stream *s, int *value) {
    unsigned char b[2];
    if (!get_bytes(s, b, 2)) return false;
    *value = b[0] << 8 | b[1];
    return true;
}

bool get_u32(Stream *s, uint32_t *value) {
    unsigned char b[4];
    if (!get_bytes(s, b, 4)) return false;
    *value =
        static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
    return true;
}

// The same four bytes taken as signed: FF FF FF FF gives -1.
bool get_i32(Stream *s, int *value) {
    uint32_t v;
    if (!get_u32(s, &v)) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

// max itself is allowed. The text in what names the field in the reported message.
bool check_bound(Stream *s, long value, long max, const char *what) {
    if (value >= 0 && value <= max) return true;
    broken(s, (std::string(what) + " " + std::to_string(value) + " out of bounds").c_str());
    return false;
}

// max counts characters without the NUL, so out needs max + 1 bytes. On failure out holds the
// characters read so far, unterminated.
bool get_string(Stream *s, char *out, int max, const char *what) {
    for (int n = 0;; ++n) {
        int c = sgetc(s);
        if (c == -1) {
            broken(s, "answer cut off");
            return false;
        }
        if (c == 0) {
            out[n] = '\0';
            return true;
        }
        // Tested after the terminator, so a text of exactly max characters passes: with max 3, abc
        // is accepted and abcd fails at the d.
        if (n == max) {
            broken(s, (std::string(what) + " too long").c_str());
            return false;
        }
        out[n] = static_cast<char>(c);
    }
}

bool get_dd_list(Stream *s, unsigned char *buffer, int size) { return get_dd_list_cut(s, buffer, size, false); }

bool get_dd_list_cut(Stream *s, unsigned char *buffer, int size, bool cut) {
    uint32_t n;
    if (!get_u32(s, &n)) return false;
    // The first four bytes of the buffer are kept for the count.
    long room = (static_cast<long>(size) - 4) / KFX_DD_ENTRY_SIZE;
    // With room for 3 and 5 announced, cut keeps 3; without cut, 5 goes on to the bound check and
    // fails. A count above 7FFFFFFF is never cut: it turns negative in the cast below and is
    // refused.
    long kept = cut && n <= 0x7FFFFFFFu && static_cast<long>(n) > room ? room : static_cast<long>(n);
    if (!check_bound(s, static_cast<int32_t>(kept), room, "missing-dictionary count")) return false;
    // Stores the kept count, not the announced one, so that a reader of the buffer does not run
    // past the entries in it.
    buffer[0] = static_cast<unsigned char>(kept >> 24);
    buffer[1] = static_cast<unsigned char>(kept >> 16);
    buffer[2] = static_cast<unsigned char>(kept >> 8);
    buffer[3] = static_cast<unsigned char>(kept);
    if (!get_bytes(s, buffer + 4, kept * KFX_DD_ENTRY_SIZE)) return false;
    // The entries beyond the room are taken off the channel: the driver lists them again.
    for (long left = (static_cast<long>(n) - kept) * KFX_DD_ENTRY_SIZE; left > 0;) {
        // Skipped in pieces of up to 64 entries, so the stack use stays fixed however many were
        // announced. If they stayed unread, the next field would be taken from the middle of the
        // list.
        unsigned char scratch[KFX_DD_ENTRY_SIZE * 64];
        long piece = left < static_cast<long>(sizeof scratch) ? left : static_cast<long>(sizeof scratch);
        if (!get_bytes(s, scratch, piece)) return false;
        left -= piece;
    }
    return true;
}

}  // namespace dbc_wire
