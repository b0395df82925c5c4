// A daemon message of the SSPI log-on: the first two input bytes give the package's largest
// token, the rest is the message. An accepted length lies within its bounds, and the text
// read from what arrived of the body stays terminated within its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "nw_1/sspi_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 + SSPI_HEADER_SIZE) return 0;
    unsigned max_token = (data[0] << 8) | data[1];
    const unsigned char *header = data + 2;
    int type = -1;
    int length = sspi_message_length(header, max_token, &type);
    if (length > SSPI_MESSAGE_MAX) abort();
    if (length < 0) return 0;
    if (type == SSPI_MSG_TOKEN && static_cast<unsigned>(length) > max_token) abort();
    long arrived = static_cast<long>(size) - 2 - SSPI_HEADER_SIZE;
    int body_length = arrived < length ? static_cast<int>(arrived) : length;
    char text[256];
    memset(text, 'x', sizeof text);
    sspi_message_text(header + SSPI_HEADER_SIZE, body_length, text, sizeof text);
    size_t n = strnlen(text, sizeof text);
    if (n >= sizeof text || static_cast<int>(n) > body_length) abort();
    return 0;
}
