// The row trailer behind the columns, the lock id in BLOB locators, and the name and company
// questions of handles.
#include <cstdint>

#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_table.h"
#include "qpd/qpd.h"

namespace {

// Handles the bytes stored behind the columns at real_len: a four-byte lock id followed by a
// two-byte company number, both high byte first. The same lock id can also be written as text into
// the locators of type 18 columns, where its digits start at this position. The remaining
// functions answer from a handle and accept a null one.
constexpr int kLocatorLockAt = 19;

}  // namespace

extern "C" uint32_t get_dlock_from_row(const _dd_table *table, const unsigned char *row) {
    const unsigned char *p = row + table->real_len;
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

extern "C" void put_dlock_in_row(const _dd_table *table, unsigned char *row, uint32_t id) {
    unsigned char *p = row + table->real_len;
    // Fills from the last byte backwards, so id 258 becomes 00 00 01 02, which get_dlock_from_row
    // reads back as 258.
    for (int i = 3; i >= 0; --i, id >>= 8) p[i] = static_cast<unsigned char>(id);
}

extern "C" int get_compnr_from_row(const _dd_table *table, const unsigned char *row) {
    const unsigned char *p = row + table->real_len + 4;
    // The cast keeps the sign: FF FF gives -1.
    return static_cast<int16_t>(p[0] << 8 | p[1]);
}

extern "C" void put_dlock_in_blob_values(const _dd_table *table, unsigned char *row, uint32_t id) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < table->ncolumns; ++i) {
        const _dd_column *c = &table->columns[i];
        if (c->type != 18) continue;
        unsigned char *at = row + c->offset + kLocatorLockAt;
        // Writes eight digits without a terminator, high byte first; the rest of the locator stays
        // as it was.
        for (int b = 0; b < 4; ++b) {
            auto byte = static_cast<unsigned char>(id >> (24 - 8 * b));
            at[2 * b] = static_cast<unsigned char>(digits[byte >> 4]);
            at[2 * b + 1] = static_cast<unsigned char>(digits[byte & 0xF]);
        }
    }
}

extern "C" const char *get_table_name_from_maincursor(const kfx_cursor *handle) {
    return handle && handle->table ? handle->table->name : "<Unknown table name>";
}

extern "C" int kfx_compnr_from_cursor(const kfx_cursor *handle) { return handle ? handle->default_company : -1; }

extern "C" int kfx_get_phys_compnr(kfx_cursor *handle, int company) {
    // The first internal cursor with this logical company decides.
    for (kfx_internal_cursor *c = handle ? handle->internals : nullptr; c; c = c->next_in_handle)
        if (c->share->logical == company) return c->share->physical;
    return -1;
}
