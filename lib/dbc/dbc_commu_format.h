// The driver request protocol's codes and limits. Every request is the code as u8, then
// big-endian fields (u16, u32), NUL-terminated strings, fixed texts and counted blocks; every
// answer carries a u32 result (SQL_MESSAGE: none). Field layouts are given at each codec.
#pragma once

enum KfxRequestCode : unsigned char {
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

// One more than the highest code: the size of the codec tables.
constexpr int KFX_REQUEST_CODES = 19;

// Size of in_buf, which takes answer blocks and missing-dictionary lists.
constexpr int KFX_IN_BUF_SIZE = 4096;
// A missing-dictionary entry: 8 characters of table name, then the company as u16.
constexpr int KFX_DD_ENTRY_SIZE = 10;
constexpr int KFX_TABLE_NAME_SIZE = 8;
// The largest SQL_MESSAGE answer taken; a longer one is a protocol error.
constexpr long KFX_SQL_ANSWER_MAX = 64L * 1024 * 1024;
// Longest detail text of an update error, and most notification entries of one answer.
constexpr long KFX_DETAIL_TEXT_MAX = 64L * 1024;
constexpr long KFX_NOTIFICATIONS_MAX = 65536;

// Field limits of the request texts.
constexpr int KFX_LOGON_NAME_MAX = 8;
constexpr int KFX_TOOLS_RELEASE_MAX = 15;
constexpr int KFX_COMPANY_ENV_MAX = 255;
constexpr int KFX_DRIVER_SPEC_MAX = 257;
constexpr int KFX_TRANSACTION_NAME_MAX = 15;
constexpr int KFX_NOTIFY_NAME_MAX = 11;

// Fixed values of the attach request.
constexpr int KFX_TOOLS_FILE_FORMAT = 1;
constexpr int KFX_SECOND_FORMAT_WORD = 1;
constexpr int KFX_SQL_PROTOCOL = 10;
constexpr const char KFX_NO_REFS[8] = "NO REFS";

// Level flags of the attach answer.
constexpr int KFX_LEVEL_UTFT = 0x200;
constexpr int KFX_LEVEL_BLOB = 0x2 | 0x80;

// Codes of EXE_SYSTEM.
constexpr int KFX_SYS_VERSION = 5;
constexpr int KFX_SYS_SERVER_NAME = 6;
constexpr int KFX_SYS_PROPERTY = 9;

// EXE_BLOB actions that carry a locator.
enum KfxBlobAction { KFX_BLOB_READ = 110, KFX_BLOB_APPEND = 111, KFX_BLOB_CLEAR = 112, KFX_BLOB_SIZE = 113 };
constexpr int KFX_BLOB_UUID_SIZE = 22;

// Database error numbers the request layer raises itself.
constexpr int KFX_E_ILLEGAL_ARGUMENT = 102;
constexpr int KFX_E_ILLEGAL_STATE = 215;
constexpr int KFX_E_QUERY_TIMEOUT = 313;
constexpr int KFX_E_MEMORY = 501;
constexpr int KFX_E_NO_DD = 513;
constexpr int KFX_E_COMPANY = 519;
constexpr int KFX_E_UPDATE = 520;
constexpr int KFX_E_LOST_CONNECTION = 522;
constexpr int KFX_E_REF_NOT_EXIST = 606;

// The name and codec stem of a code, or null for a code that does not exist.
const char *kfx_request_name(int code);
const char *kfx_request_stem(int code);
