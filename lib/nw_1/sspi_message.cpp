// The bounds of the daemon's messages in the SSPI log-on.
#include "nw_1/sspi_message.h"

#include <cstring>

// Decodes the 4-byte header by shifting its big-endian bytes, so alignment and host byte order do
// not matter, and copies a body out as a bounded C string; *type is set even when the length is
// refused.
int sspi_message_length(const unsigned char *header, unsigned max_token, int *type) {
    *type = (header[0] << 8) | header[1];
    int length = (header[2] << 8) | header[3];
    if (length > SSPI_MESSAGE_MAX) return -1;
    if (*type == SSPI_MSG_TOKEN && static_cast<unsigned>(length) > max_token) return -1;
    return length;
}

void sspi_message_text(const unsigned char *body, int length, char *text, int size) {
    if (size <= 0) return;
    const void *end = length > 0 ? memchr(body, '\0', static_cast<size_t>(length)) : nullptr;
    int n = end ? static_cast<int>(static_cast<const unsigned char *>(end) - body) : (length > 0 ? length : 0);
    // One byte stays reserved for the NUL: a 9-character name with size 4 gives n = 3.
    if (n > size - 1) n = size - 1;
    if (n > 0) memcpy(text, body, static_cast<size_t>(n));
    text[n] = '\0';
}
