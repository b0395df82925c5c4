// Helpers shared by the result data set modules: row strides, big-endian fields, status bits
// and the reduced-row codec.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "qp/rds.h"

namespace rds {

// Bytes one stored row of a fixed or indexed set takes (with its status bytes).
inline uint32_t status_bytes(const RDS *set) { return (static_cast<uint32_t>(set->nr_cols) + 3) / 4; }
inline uint32_t stride(const RDS *set) { return set->row_len + ((set->flags & RDS_STATUS) ? status_bytes(set) : 0); }
inline bool is_indexed(const RDS *set) { return (set->flags & RDS_INDEXED) != 0; }
inline bool is_reduced(const RDS *set) { return (set->flags & RDS_KIND_MASK) == RDS_REDUCED; }

inline uint32_t get_u32(const unsigned char *p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline void put_u32(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}
inline uint16_t get_u16(const unsigned char *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline void put_u16(unsigned char *p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

// Reals of type RDS_FLT or RDS_DBL, big-endian IEEE.
double get_real(int32_t type, const unsigned char *p);
void put_real(int32_t type, unsigned char *p, double value);

// Status codes of status rows, in their sort order.
enum StatusCode : int { kStatusValue = 0, kStatusUnref = 1, kStatusClear = 2, kStatusNull = 3 };
int status_of_state(uint8_t state);
uint8_t state_of_status(int code);
int get_status(const unsigned char *status, int col);
// The column states as status bytes (status_bytes(set) of them).
void states_to_status(const RDS *set, unsigned char *status);
void status_to_states(RDS *set, const unsigned char *status);

// The largest reduced row of a set of these columns.
int largest_reduced_row(const RdsCol *cols, int nr_cols, int row_len);
// Reduces row against the set's work row into out (room for set->max_row bytes): its length.
uint32_t reduce_row(RDS *set, const unsigned char *row, unsigned char *out);
// Expands the reduced row in bytes (length available) into the work row and the column
// states: the row's length, 0 for the end mark, -1 for a broken row, -2 when the bytes end
// inside a row that could go on (a broken row when no more bytes follow).
int expand_row(RDS *set, const unsigned char *bytes, uint32_t length);
// Checks one reduced row without expanding it: as expand_row.
int check_reduced_row(const RDS *set, const unsigned char *bytes, uint32_t length);

// The stored row (stride bytes) of physical row nr: a pointer into a page when the row lies
// inside one, else the row copied into the set's scratch row; null on failure.
const unsigned char *row_bytes(RDS *set, uint32_t nr);
// Writes row (and the status of the column states) as physical row nr.
int write_row(RDS *set, uint32_t nr, const unsigned char *row);

// Abbreviated keys of index entries: for a search in the set's own sort order whose first
// column is an integer, a number that orders rows as that column does (0 otherwise).
bool abbreviates(const RDS *set, const int16_t *order);
uint32_t abbreviate(const RDS *set, const unsigned char *row);

// Page pool.
unsigned char *pool_take(void);
void pool_give(unsigned char *page);
// Returns the set's pages and deletes its overflow file.
void release_storage(RDS *set);

}  // namespace rds

// Bytes read from offset (cut to the size), or a negative value on failure.
long rds_read_some(RDS *set, uint32_t offset, void *buffer, uint32_t length);
