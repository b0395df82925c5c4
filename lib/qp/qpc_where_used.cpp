// Where-used records are kept aside: the buffer they go to is the text being parsed.
#include "qpc_where_used.h"

#include <cstring>
#include <string>

namespace {
std::string g_records;
}

void where_used_collect(const char *name, int kind) {
    size_t len = strlen(name);
    if (len > 255) len = 255;
    g_records += static_cast<char>(kind);
    g_records += '\0';
    g_records += static_cast<char>(len);
    g_records.append(name, len);
    g_records += '\0';
}

void where_used_reset(void) { g_records.clear(); }

int where_used_write(char *buffer, long capacity) {
    if (static_cast<long>(g_records.size()) + 1 > capacity) return -1;
    memcpy(buffer, g_records.data(), g_records.size());
    buffer[g_records.size()] = '\0';
    return 0;
}
