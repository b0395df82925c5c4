// Request codes, answer values and the database error numbers msqlite answers with.
#pragma once
#include <cstddef>
#include <cstdint>

namespace msqlite {

enum RequestCode : uint8_t {
    ATT_SERVER = 0,
    DET_SERVER = 1,
    ATT_SESSION = 2,
    DET_SESSION = 3,
    EXE_TBL_CNTR = 4,
    EXE_DB_CNTR = 5,
    EXE_SESSION = 6,
    EXE_SYSTEM = 7,
    DD_INFO_TABLE = 8,
    PERMISSION = 9,
    SQL_MESSAGE = 10,
    EXE_UPDATE = 11,
    EXE_ROW_CNTR = 12,
    SEND_COMPNR = 13,
    AUDITCOLS = 14,
    ALTER_TABLE = 15,
    TOLVANI_SQL = 17,
    EXE_BLOB = 18,
};

constexpr uint32_t SQL_PROTOCOL = 10;
constexpr uint32_t LEVEL_UTFT = 0x200;
constexpr uint32_t LEVEL_BLOB = 0x2;

// Database error numbers (the client's error table holds their texts).
enum DbError : uint32_t {
    E_DUPLICATE = 100,
    E_ILLEGAL_ARGUMENT = 102,
    E_ILLEGAL_KEY = 103,
    E_RECORD_LOCKED = 107,
    E_NOT_FOUND = 111,
    E_TABLE_LOCKED = 113,
    E_CHANGED = 201,
    E_DB_LOCKED = 202,
    E_READ_ONLY = 204,
    E_ILLEGAL_STATE = 215,
    E_QUERY = 301,
    E_MEMORY = 501,
    E_TABLE_MISSING = 506,
    E_TABLE_EXISTS = 507,
    E_NO_DD = 513,
    E_NO_RESOURCE = 525,
    E_INVALID_SESSION = 518,
    E_COMPNR = 519,
    E_BUFFERED = 520,
    E_DB_LOST = 522,
    E_BAD_BLOB = 526,
    E_REFERENCE_EXISTS = 605,
    E_NO_REFERENCE = 606,
    E_REFCNT = 609,
};

// Table action codes (low byte of the action word).
enum TableAction : uint8_t {
    TA_CREATE_INDEX = 1,
    TA_DROP_INDEX = 2,
    TA_CHANGE_ORDER = 3,
    TA_CREATE_TABLE = 4,
    TA_CLEAR_TABLE = 5,
    TA_DROP_TABLE = 6,
    TA_LOCK_TABLE = 7,
    TA_NR_ROWS = 8,
    TA_CLR_REF_CNT = 9,
    TA_ALTER_TABLE = 10,
    TA_START_IMPORT = 11,
    TA_END_IMPORT = 12,
    TA_UPD_STATISTICS = 13,
};

// Transaction action codes (low byte of the action word).
enum DbAction : uint8_t {
    DA_COMMIT = 1,
    DA_SET_READONLY = 2,
    DA_ABORT = 3,
    DA_PREPARE_COMMIT = 4,
    DA_NOT_ACTIVE = 5,
    DA_START = 6,
    DA_AUDIT_COMMIT = 7,
    DA_AUDIT_ABORT = 8,
};

// Record actions of the update stream.
enum RecordAction : uint32_t {
    RA_INSERT = 1,
    RA_DELETE = 2,
    RA_UPDATE_OLD = 3,
    RA_UPDATE_NEW = 4,
    RA_REFCNT = 5,
    RA_COMPLEX_DELETE = 6,
    RA_COMPLEX_UPDATE = 7,
    RA_CLEAR_REFS = 9,
    RA_DROP_REFS = 10,
    RA_REPAIR = 11,
};

// Action flags of an update record that the driver looks at.
constexpr uint32_t AF_IGNORE_NOT_FOUND = 0x4;
constexpr uint32_t AF_IGNORE_DUPLICATE = 0x10;
constexpr uint32_t AF_IGNORE_CHANGED = 0x40;
constexpr uint32_t AF_CHECK_ONLY = 0x20000;  // an update that only compares its old image
constexpr uint32_t AF_PROMOTE = 0x01000000;
constexpr uint32_t AF_ALL_REFERENCES = 0x10000;  // also the references that are off by default
constexpr uint32_t AF_DRIVER_CHECKS = 0x100000;  // the driver checks restricted-by-lookup children
constexpr uint32_t AF_DRIVER_COUNTS = 0x200000;  // the driver keeps the parents' reference counters

// Read kinds of EXE_ROW_CNTR.
constexpr uint32_t READ_EQ = 0, READ_EQ_LOCK = 1, READ_EQ_REF_LOCK = 2;

// EXE_BLOB actions.
enum BlobAction : uint32_t { BLOB_READ = 110, BLOB_APPEND = 111, BLOB_CLEAR = 112, BLOB_SIZE = 113 };

// EXE_SYSTEM codes.
constexpr uint32_t SYS_TEXT = 1, SYS_VERSION = 5, SYS_SERVER_SPEC = 6, SYS_PROPERTY = 9;
// Test property: the last text received with SYS_TEXT.
constexpr uint32_t PROPERTY_LAST_TEXT = 0x72;

constexpr size_t MAX_BLOCK = 64u << 20;  // longest SQL packet, BLOB piece or update set accepted

}  // namespace msqlite
