// The DD_INFO_TABLE body of a table, and the table's dictionary as the stand-in driver reads
// it back with its own decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "al_1/stream.h"
#include "dbc/dbc_commu.h"
#include "dbc/dd_info_body.h"
#include "qpd/qpd.h"
#include "table_def.h"
#include "wire.h"

namespace zamo_test {

inline long collect_bytes(intptr_t handle, const void *data, long length) {
    reinterpret_cast<std::string *>(handle)->append(static_cast<const char *>(data), static_cast<size_t>(length));
    return length;
}

// The DD_INFO_TABLE body of the table for the company; result gets the writer's result.
inline std::string dd_body(const _dd_table *table, int company, int *result = nullptr) {
    std::string bytes;
    Stream *s = screate_remote(
        reinterpret_cast<intptr_t>(&bytes), "w", 0, -1, nullptr, collect_bytes, nullptr, [](intptr_t) { return 0; },
        nullptr);
    kfx_commu record{};
    record.dd_table = table;
    record.company = company;
    int written = dbc_send_dd_info(&record, s);
    if (result) *result = written;
    sflush(s);
    sclose(s);
    return bytes;
}

// The table's dictionary as msqlite reads it.
inline msqlite::TableDef definition(const _dd_table *table, int company = 0) {
    std::string bytes = dd_body(table, company);
    msqlite::WireIn in(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return msqlite::read_table_def(in);
}

}  // namespace zamo_test
