// vorp_read with vorp_ntoh on arbitrary file contents: every record read stays inside
// what the file holds, and the reader ends at the file's end or at a broken record.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vorp/vorp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string path = [] {
        char name[] = "/tmp/vorp_read_fuzz.XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        vorp_file_name(name);
        for (int type = 0; type < 5; ++type) vorp_set_state(type, 1);
        return std::string(name);
    }();
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    vorp_io_exit();
    int32_t host, pid;
    int type, length;
    unsigned char *record;
    size_t total = 0;
    for (int n; (n = vorp_read(&host, &pid, &type, &record, &length)) > 0;) {
        total += static_cast<size_t>(n);
        if (total > size || length + 12 != n) std::abort();
        if (vorp_get_timestamp_from_buf(type, record, length) != nullptr && length < 12) std::abort();
    }
    return 0;
}
