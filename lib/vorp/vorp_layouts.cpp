// The field layouts of every record kind, in the order the format header lists them.
#include "vorp/vorp_format.h"

namespace {

// Width 0 ends each table; loops over a layout stop on it, so every table must finish with this
// entry.
constexpr VorpField kEnd{0, 0};

// kind, reserved, then the fields.
constexpr VorpField kProcStart[] = {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 4}, {12, 4}, kEnd};
constexpr VorpField kStampOnly[] = {{0, 2}, {2, 2}, {4, 4}, {8, 4}, kEnd};
// Bytes 4 to 7 are left out on purpose: they hold the parent's host id, which keeps its address
// bytes in either order.
constexpr VorpField kProcParent[] = {{0, 2}, {2, 2}, {8, 4}, kEnd};
// Also the fallback for an unknown kind: only the first four bytes are converted and the rest
// stays as stored.
constexpr VorpField kKindOnly[] = {{0, 2}, {2, 2}, kEnd};
constexpr VorpField kProcText[] = {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 4}, kEnd};
// The two 16-bit fields are the offsets of the texts; the texts from byte 20 on are bytes and need
// no entry.
constexpr VorpField kSessStart[] = {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 4}, {16, 2}, {18, 2}, kEnd};
constexpr VorpField kStampValue[] = {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 4}, kEnd};
// Shared by session and transaction driver records. The host id at 16 is skipped, and the last
// field ends at 24 + 4 = 28, which is VORP_DRIVER_LENGTH.
constexpr VorpField kDriver[] = {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 4}, {20, 4}, {24, 4}, kEnd};
// The 16-bit value at 20 is followed by a field at 24, so bytes 22 and 23 belong to no field and
// are not converted.
constexpr VorpField kRetry0[] = {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 4}, {16, 4}, {20, 2}, {24, 4}, kEnd};
constexpr VorpField kRetry1[] = {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 4}, {16, 2}, {20, 4}, kEnd};
// The last field ends at 18, where the location text begins.
constexpr VorpField kTransLoc[] = {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 4}, {16, 2}, kEnd};
constexpr VorpField kValue[] = {{0, 2}, {2, 2}, {4, 4}, kEnd};
constexpr VorpField kSqlInfo[] = {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 2}, {14, 2}, kEnd};
// The query id at 4 is followed by fourteen values from 8 to 60, so the table ends at
// VORP_SQL_SUMMARY_LENGTH, 64.
constexpr VorpField kSqlSummary[] = {{0, 2},  {2, 2},  {4, 4},  {8, 4},  {12, 4}, {16, 4}, {20, 4}, {24, 4}, {28, 4},
                                     {32, 4}, {36, 4}, {40, 4}, {44, 4}, {48, 4}, {52, 4}, {56, 4}, {60, 4}, kEnd};
constexpr VorpField kTwoValues[] = {{0, 2}, {2, 2}, {4, 4}, {8, 4}, kEnd};
constexpr VorpField kSql100[] = {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 4}, {16, 2}, kEnd};

// The caller presets stamp to -1; it is set only for kinds that carry a time stamp. The start
// record has it at 8, after the two text offsets, the other stamped kinds at 4.
const VorpField *proc(int kind, int &stamp) {
    switch (kind) {
        case VORP_PROC_START:
            stamp = 8;
            return kProcStart;
        case VORP_PROC_EXIT:
            stamp = 4;
            return kStampOnly;
        case VORP_PROC_PARENT:
            return kProcParent;
        case VORP_PROC_STATE:
            return kKindOnly;
        case VORP_PROC_TEXT:
            stamp = 4;
            return kProcText;
    }
    return kKindOnly;
}

// Kinds 5 to 7 have no name in the enum but share the layout of the stop record, so they can still
// be converted and dated.
const VorpField *sess(int kind, int &stamp) {
    switch (kind) {
        case VORP_SESS_START:
        case VORP_SESS_RENAME:
            stamp = 4;
            return kSessStart;
        case VORP_SESS_STOP:
        case 5:
        case 6:
        case 7:
            stamp = 4;
            return kStampValue;
        case VORP_SESS_KFX_START:
        case VORP_SESS_KFX_STOP:
            stamp = 4;
            return kDriver;
    }
    return kKindOnly;
}

// Both known kinds have the stamp at 4 but differ behind the value at 12, hence two tables.
const VorpField *retry(int kind, int &stamp) {
    if (kind == 0 || kind == 1) stamp = 4;
    return kind == 0 ? kRetry0 : kind == 1 ? kRetry1 : kKindOnly;
}

const VorpField *trans(int kind, int &stamp) {
    switch (kind) {
        case VORP_TRANS_COMMIT:
        case VORP_TRANS_ABORT:
            stamp = 4;
            return kTransLoc;
        // A failed commit has no time stamp: its field at 4 is the transaction id, so stamp must
        // stay -1.
        case VORP_TRANS_COMMIT_FAILED:
            return kValue;
        case VORP_TRANS_KFX_COMMIT:
        case VORP_TRANS_KFX_ABORT:
            stamp = 4;
            return kDriver;
        case 5:
        case 6:
            stamp = 4;
            return kStampValue;
    }
    return kKindOnly;
}

// Info, summary, network fetch and kind 100 carry no time stamp, so for them stamp stays -1 and
// offset 4 is an ordinary value. Kinds from 100 up come from other writers; 101 to 105, 108 and
// 208 reuse the tables of the lower kinds.
const VorpField *sql(int kind, int &stamp) {
    switch (kind) {
        case VORP_SQL_INFO:
            return kSqlInfo;
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 9:
        case 101:
        case 102:
        case 103:
        case 104:
        case 105:
            stamp = 4;
            return kStampValue;
        case VORP_SQL_SUMMARY:
        case 108:
            return kSqlSummary;
        case VORP_SQL_NETFETCH:
        case 208:
            return kTwoValues;
        case 100:
            return kSql100;
    }
    return kKindOnly;
}

}  // namespace

// Never returns null: an unknown type gets the kind-only table and stamp -1, so callers can loop
// without a check. The tables are constant and live as long as the program.
const VorpField *vorp_layout(int type, int kind, int *time_stamp) {
    int stamp = -1;
    const VorpField *fields = kKindOnly;
    switch (type) {
        case VORP_PROC:
            fields = proc(kind, stamp);
            break;
        case VORP_SESS:
            fields = sess(kind, stamp);
            break;
        case VORP_RETRY:
            fields = retry(kind, stamp);
            break;
        case VORP_TRANS:
            fields = trans(kind, stamp);
            break;
        case VORP_SQL:
            fields = sql(kind, stamp);
            break;
    }
    if (time_stamp != nullptr) *time_stamp = stamp;
    return fields;
}

// The host id is copied byte for byte, the other numbers are big-endian. The header is filled in
// even when the result is -1.
int vorp_decode_header(const unsigned char *bytes, VorpHeader *header) {
    int32_t host;
    __builtin_memcpy(&host, bytes, 4);
    header->host_id = host;
    header->pid = static_cast<int32_t>(vorp_get32(bytes + 4));
    header->type = vorp_get16(bytes + 8);
    header->length = vorp_get16(bytes + 10);
    // Both values come from unsigned 16-bit reads, so only the upper bounds need a test. Type 4
    // passes and 5 does not; length 65533 passes and 65534 does not.
    if (header->type >= VORP_TYPES || header->length > VORP_MAX_RECORD) return -1;
    return 0;
}

// Checks nothing: type and length are cut to 16 bits, so a length of 65536 would be written as 0.
// Callers must keep to the limits that decoding accepts.
void vorp_encode_header(const VorpHeader &header, unsigned char *bytes) {
    __builtin_memcpy(bytes, &header.host_id, 4);
    vorp_put32(bytes + 4, static_cast<uint32_t>(header.pid));
    vorp_put16(bytes + 8, static_cast<uint32_t>(header.type));
    vorp_put16(bytes + 10, static_cast<uint32_t>(header.length));
}
