// Random driver answers for every request code: the decoders must take them or refuse them
// as broken answers, never read or write out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "al_1/mal.h"
#include "al_1/stream.h"
#include "dbc/dbc_commu.h"

namespace {

unsigned char row[64], blob[64], dd[64];
kfx_detail_error detail;
kfx_notification *notifications;
uint32_t notify[3];

void reset(int code) {
    commu = kfx_commu{};
    commu.code = static_cast<unsigned char>(code);
    commu.row = row;
    commu.row_size = sizeof row;
    commu.data = blob;
    commu.data_size = sizeof blob;
    commu.dd_buffer = dd;
    commu.dd_buffer_size = sizeof dd;
    commu.detail = &detail;
    commu.notification_list = &notifications;
    commu.transaction_notify = notify;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = kfx_init_commu() == 0;
    (void)ready;
    if (size < 2) return 0;
    int code = data[0] % KFX_REQUEST_CODES;
    kfx_get_fn decoder = client_get_commu_funcs()[code];
    if (!decoder) return 0;
    reset(code);
    // The second byte chooses the action of the codes whose answer depends on it.
    static const uint32_t actions[] = {1, 2, 7, 110, 111, 113, 120};
    commu.action = actions[data[1] % 7];
    Stream *in = sopenFixedByteArray(const_cast<uint8_t *>(data + 2), static_cast<long>(size - 2), "r");
    if (!in) return 0;
    decoder(&commu, in);
    sclose(in);
    while (notifications) {
        kfx_notification *next = notifications->next;
        mal_free(notifications);
        notifications = next;
    }
    if (detail.text) mal_free(detail.text);
    detail = {};
    return 0;
}
