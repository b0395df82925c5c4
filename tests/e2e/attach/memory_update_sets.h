// Update sets kept in memory for the tests and benchmarks of the buffered updates: rows in
// arrival order, written as their set image with the stand-in driver's own encoder, so the
// rows that reach msqlite are the ones the client buffered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "al_1/stream.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_rds.h"
#include "dbc/dd_info_body.h"
#include "qpd/qpd.h"
#include "table_def.h"
#include "update_image.h"
#include "wire.h"

struct RDS {
    const _dd_table *table;
    std::vector<std::vector<unsigned char>> rows;  // 12 + real_len bytes each
};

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

inline uint32_t be32(const unsigned char *p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

inline int write_memory_set(RDS *set, Stream *stream) {
    msqlite::TableDef def = definition(set->table);
    std::vector<msqlite::UpdateRecord> records;
    for (const auto &row : set->rows)
        records.push_back({be32(row.data()), be32(row.data() + 4), be32(row.data() + 8),
                           std::vector<uint8_t>(row.begin() + 12, row.begin() + 12 + def.real_len)});
    msqlite::WireOut w(-1);
    std::vector<uint8_t> space = records.empty() ? std::vector<uint8_t>{} : msqlite::encode_update_rows(def, records);
    w.u32(uint32_t(space.size()));
    if (!space.empty()) {
        w.u32(uint32_t(records.size()));
        w.bytes(space.data(), space.size());
    }
    long n = long(w.data().size());
    return swrite_blok(w.data().data(), n, stream) == n ? 0 : -1;
}

inline void install_memory_update_sets() {
    dbc_rds.open_update_actions = [](const _dd_table *table, void **, int *) { return new RDS{table, {}}; };
    dbc_rds.put_seq = [](RDS *set, const unsigned char *row) {
        set->rows.emplace_back(row, row + 12 + set->table->real_len);
        return 0;
    };
    dbc_rds.row_count = [](const RDS *set) { return int(set->rows.size()); };
    dbc_rds.row_length = [](const RDS *set) { return 12 + int(set->table->real_len); };
    dbc_rds.set_all_columns = [](RDS *) {};
    dbc_rds.write_to_sp = write_memory_set;
    dbc_rds.reset = [](RDS *set, int) {
        set->rows.clear();
        return 0;
    };
    dbc_rds.close = [](RDS *set) {
        delete set;
        return 0;
    };
}

}  // namespace zamo_test
