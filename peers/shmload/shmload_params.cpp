// The loader's parameter file: resource lines for the area's segment size, number of
// segments, start address and step.
#ifndef _WIN32
#include <sys/shm.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "al_1/qve_roots.h"
#include "al_1/resources.h"
#include "al_1/shm.h"
#include "shmload.h"

namespace {

constexpr int kValueRoom = 32;
#ifdef _WIN32
constexpr unsigned long kAttachGranule = 65536;  // where a view of a mapping may start
#else
const unsigned long kAttachGranule = SHMLBA;
#endif
char g_segment_size[kValueRoom];
char g_max_segments[kValueRoom];
char g_start_address[kValueRoom];
char g_step[kValueRoom];

AlResource g_table[] = {
    {"shm_segment_size", g_segment_size, RES_TEXT, kValueRoom, "", nullptr, "", nullptr},
    {"shm_max_segments", g_max_segments, RES_TEXT, kValueRoom, "", nullptr, "", nullptr},
    {"shm_start_address", g_start_address, RES_TEXT, kValueRoom, "", nullptr, "", nullptr},
    {"shm_step", g_step, RES_TEXT, kValueRoom, "", nullptr, "", nullptr},
    {nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
};

// An unsigned number in C notation (decimal, 0x hex, 0 octal); false when the text is not one.
bool parse_number(const char *name, const char *text, unsigned long long &value) {
    if (*text == '\0') return true;  // not given: the default stays
    char *end = nullptr;
    errno = 0;
    unsigned long long parsed = strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || *text == '-') {
        fprintf(stderr, "shmload: %s: not a number: '%s'\n", name, text);
        return false;
    }
    value = parsed;
    return true;
}

}  // namespace

std::string param_file_path() {
    return std::string(get_qve()) + "/lib/" + (shm_get_compat_mode() ? "shm_param" : "shm_config");
}

bool read_params(ShmLoadParams &params) {
    std::string path = param_file_path();
    if (al_load_specified_res(("@" + path).c_str(), g_table) < 0) {
        fprintf(stderr, "shmload: cannot read %s\n", path.c_str());
        return false;
    }
    unsigned long long size = params.segment_size, maximum = params.maximum_segments, step = 0;
    unsigned long long address = params.start_address;
    if (!parse_number("shm_segment_size", g_segment_size, size) ||
        !parse_number("shm_max_segments", g_max_segments, maximum) ||
        !parse_number("shm_start_address", g_start_address, address) || !parse_number("shm_step", g_step, step))
        return false;
    // Sizes and steps go to alloc_m_seg as a long, which Windows keeps at 32 bits.
    const unsigned long long largest = std::min<unsigned long long>(1ULL << 40, LONG_MAX);
    unsigned long long rounded = (size + kAttachGranule - 1) / kAttachGranule * kAttachGranule;
    unsigned long long chosen_step = step != 0 ? step : rounded;
    if (size == 0 || size > largest || maximum < 1 || maximum > 32 || chosen_step > LONG_MAX) {
        fprintf(stderr, "shmload: segment size, number of segments or step out of range\n");
        return false;
    }
    if (chosen_step < size) {
        fprintf(stderr, "shmload: shm_step %llu is smaller than the segment size\n", step);
        return false;
    }
    params.segment_size = static_cast<long>(size);
    params.maximum_segments = static_cast<int>(maximum);
    params.start_address = static_cast<uintptr_t>(address);
    params.step = static_cast<long>(chosen_step);
    return true;
}
