// The activity-log file: a sequence of records appended by several processes, each a 12-byte
// header and the record. Every number is big-endian in the file; host ids are kept as the
// four address bytes everywhere (in memory as in the file).
#pragma once

#include <cstddef>
#include <cstdint>

// Header: host id (4 bytes, the address bytes), process id (4), record type (2), record
// length (2), then the record.
constexpr int VORP_HEADER_SIZE = 12;
constexpr int VORP_MAX_RECORD = 65533;

// Record types.
constexpr int VORP_PROC = 0;
constexpr int VORP_SESS = 1;
constexpr int VORP_RETRY = 2;
constexpr int VORP_TRANS = 3;
constexpr int VORP_SQL = 4;
constexpr int VORP_TYPES = 5;

// Threshold wrapper: kind 0x7FFF (2), reserved (2), elapsed microseconds (4), then the
// wrapped record.
constexpr int VORP_WRAPPER_KIND = 0x7FFF;
constexpr int VORP_WRAPPER_SIZE = 8;

// Time stamp: seconds since 1970 (4), nanoseconds (4).
constexpr int VORP_TIMESTAMP_SIZE = 8;

// Type 0, process records.
//   start  0 kind, 2 offset of user name (0), 4 offset of program name, 6 reserved,
//          8 time stamp, 16 user name, program name             18 + both lengths
//   exit   0 kind, 4 time stamp                                  12
//   parent 0 kind, 4 host id of the parent, 8 parent pid          12
//   state  0 kind, 4 template text                               5 + text length
//   text   0 kind, 4 time stamp, 12 zero, 16 text               17 + text length
enum VorpProcKind {
    VORP_PROC_START = 0,
    VORP_PROC_EXIT = 1,
    VORP_PROC_PARENT = 2,
    VORP_PROC_STATE = 3,
    VORP_PROC_TEXT = 4
};
constexpr int VORP_PROC_START_TEXTS = 16;
constexpr int VORP_PROC_EXIT_LENGTH = 12;
constexpr int VORP_PROC_PARENT_LENGTH = 12;
constexpr int VORP_PROC_STATE_TEXT = 4;
constexpr int VORP_PROC_TEXT_TEXT = 16;

// Type 1, session records.
//   start, rename  0 kind, 4 time stamp, 12 transaction id, 16 offset of the name (0),
//                  18 offset of the location, 20 name, location   22 + both lengths
//   stop           0 kind, 4 time stamp, 12 transaction id        16
//   driver start, stop: 0 kind, 4 time stamp, 12 transaction id, 16 driver host id,
//                  20 driver pid, 24 driver session id            28
//   5-7 (other writers): 0 kind, 4 time stamp, 12 value           16
enum VorpSessKind {
    VORP_SESS_START = 0,
    VORP_SESS_RENAME = 1,
    VORP_SESS_STOP = 2,
    VORP_SESS_KFX_START = 3,
    VORP_SESS_KFX_STOP = 4,
};
constexpr int VORP_SESS_TEXTS = 20;
constexpr int VORP_SESS_STOP_LENGTH = 16;
constexpr int VORP_DRIVER_LENGTH = 28;  // type 1 kinds 3, 4 and type 3 kinds 3, 4

// Type 2, retry records (other writers):
//   0: 4 time stamp, 12 value, 16 value, 20 16-bit value, 24 value  28
//   1: 4 time stamp, 12 value, 16 16-bit value, 20 value            24

// Type 3, transaction records.
//   commit, abort  0 kind, 4 time stamp, 12 transaction id, 16 offset of the location (0),
//                  18 location                                    19 + location length
//   commit failed  0 kind, 4 transaction id                       8
//   driver commit, abort: as the driver-session records             28
//   5, 6 (other writers): 0 kind, 4 time stamp, 12 value           16
enum VorpTransKind {
    VORP_TRANS_COMMIT = 0,
    VORP_TRANS_ABORT = 1,
    VORP_TRANS_COMMIT_FAILED = 2,
    VORP_TRANS_KFX_COMMIT = 3,
    VORP_TRANS_KFX_ABORT = 4,
};
constexpr int VORP_TRANS_TEXT = 18;
constexpr int VORP_TRANS_FAILED_LENGTH = 8;

// Type 4, SQL records.
//   info     0 kind, 4 query id, 8 transaction id, 12 offset of the location (0),
//            14 offset of the text, 16 location, text             18 + both lengths
//   action   (kinds 1-5, 9; 101-105 other writers) 0 kind, 4 start time stamp, 12 query id  16
//   summary  (kind 8; 108 other writers) 0 kind, 4 query id, 8..60 fourteen 32-bit values  64
//   network fetch (kind 10; 208 other writers) 0 kind, 4 query id, 8 fetch id  12
//   100 (other writers): 4, 8, 12 values, 16 16-bit value
enum VorpSqlKind { VORP_SQL_INFO = 0, VORP_SQL_SUMMARY = 8, VORP_SQL_NETFETCH = 10 };
constexpr int VORP_SQL_INFO_TEXTS = 16;
constexpr int VORP_SQL_ACTION_LENGTH = 16;
constexpr int VORP_SQL_SUMMARY_LENGTH = 64;
constexpr int VORP_SQL_NETFETCH_LENGTH = 12;

// One numeric field of a layout: its offset and width (2 or 4). Host ids and texts are
// bytes and have no field.
struct VorpField {
    uint16_t offset;
    uint8_t width;
};

// The numeric fields of a record of that type and kind (the wrapper excluded), ending with
// width 0; the kind alone for a kind no layout names. *time_stamp (may be null): offset of
// the record's time stamp, -1 when it has none.
const VorpField *vorp_layout(int type, int kind, int *time_stamp);

// The header of one record.
struct VorpHeader {
    int32_t host_id;  // the address bytes as stored
    int32_t pid;
    int type;
    int length;
};

inline uint16_t vorp_get16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t vorp_get32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}
inline void vorp_put16(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
inline void vorp_put32(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Decodes a header from 12 bytes: 0, or -1 when the type is not 0-4 or the length exceeds
// VORP_MAX_RECORD (the bytes cannot be a record's start).
int vorp_decode_header(const unsigned char *bytes, VorpHeader *header);
// Encodes a header into 12 bytes.
void vorp_encode_header(const VorpHeader &header, unsigned char *bytes);
