// The rexec refusal text as it arrives in pieces: the first byte of the input splits it into
// pieces of 1 to 256 bytes. The text stays terminated and within its 255 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "nw_1/rexec_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    long piece = data[0] + 1;
    RexecReason reason;
    rexec_reason_start(&reason);
    const char *text = reinterpret_cast<const char *>(data + 1);
    long left = static_cast<long>(size - 1);
    while (left > 0) {
        long n = left < piece ? left : piece;
        bool done = rexec_reason_take(&reason, text, n);
        if (reason.length > 255 || reason.text[reason.length] != '\0') abort();
        if (done) break;
        text += n;
        left -= n;
    }
    return 0;
}
