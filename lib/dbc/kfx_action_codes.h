// The row, table and database action codes: their names (traces, messages) and type flags.
// Table and database actions travel to the driver as the action word (code | flags); the
// type flags of row actions steer the client.
#pragma once

#include <cstdint>

enum KfxRowAction {
    KFX_DB_FIRST = 1,
    KFX_DB_FIRST_LOCKED = 2,
    KFX_DB_NEXT = 5,
    KFX_DB_NEXT_LOCKED = 6,
    KFX_DB_EQ = 13,
    KFX_DB_EQ_LOCKED = 14,
    KFX_DB_CURR = 15,
    KFX_DB_DELETE = 21,
    KFX_DB_INSERT = 22,
    KFX_DB_UPDATE = 23,
    KFX_DB_REPAIR_MLF = 25,
    KFX_DB_FIRST_DELAYED = 31,
    KFX_DB_EQ_DELAYED = 37,
    KFX_DB_CURR_DELAYED = 38,
    KFX_DB_DELETE_DELAYED = 41,
    KFX_DB_UPDATE_DELAYED = 42,
    KFX_DB_CHECK_ROW_CHANGED = 43,
    KFX_DB_PROMOTE = 44,
    KFX_DB_DELETE_51 = 61,
    KFX_DB_INSERT_51 = 62,
    KFX_DB_UPDATE_51 = 63,
    KFX_DB_REFCNT_51 = 64,
    // Internal codes of the write paths and the permission check.
    KFX_ROW_INSERT_BFRD = 101,
    KFX_ROW_DELETE_BFRD = 102,
    KFX_ROW_UPDATE_BFRD = 103,
    KFX_ROW_REFCNT_BFRD = 104,
    KFX_ROW_REFRESH_BFRD = 105,
    KFX_ROW_COMPLEX_DEL = 106,
    KFX_ROW_COMPLEX_UPD = 107,
    KFX_ROW_READ_BFRD = 108,
    KFX_ROW_REPAIR_UNBFRD = 109,
    KFX_ROW_PROMOTE = 114,
};

// Type flags of row actions.
enum KfxRowType : uint32_t {
    KFX_T_RETURNS_ROW = 0x100,
    KFX_T_CURRENT_ROW = 0x400,
    KFX_T_LOCKS = 0x1000,
    KFX_T_DOMAIN_CHECK = 0x10000,
    KFX_T_INSERT = 0x20000,
    KFX_T_UPDATE = 0x40000,
    KFX_T_DELETE = 0x80000,
    KFX_T_CONTINUES = 0x100000,
};

// Action flags of the caller of a row action.
enum KfxActionFlags : uint32_t {
    KFX_A_AT_ONCE = 0x1,
    KFX_A_IGNORE_NOT_FOUND = 0x4,
    KFX_A_IGNORE_DUPLICATE = 0x10,
    KFX_A_IGNORE_CHANGED = 0x40,
    KFX_A_REFERENCE_BITS = 0xf000,
    KFX_A_OFF_REFERENCES = 0x10000,
    KFX_A_CHECK_ONLY = 0x20000,
    KFX_A_DLOCK_REFRESHED = 0x40000,
    KFX_A_DRIVER_CASCADES = 0x80000,  // the driver runs the cascades (a complex delete or update)
    KFX_A_DRIVER_CHECKS = 0x100000,
    KFX_A_DRIVER_COUNTS = 0x200000,
    KFX_A_SEND_AT_ONCE = 0x400000,
    KFX_A_NO_RCD_UTC = 0x800000,
    KFX_A_PROMOTE = 0x01000000,
};

enum KfxTableAction {
    KFX_CREATE_INDEX = 1,
    KFX_DROP_INDEX = 2,
    KFX_CHANGE_ORDER = 3,
    KFX_CREATE_TABLE = 4,
    KFX_CLEAR_TABLE = 5,
    KFX_DROP_TABLE = 6,
    KFX_LOCK_TABLE = 7,
    KFX_NR_ROWS = 8,
    KFX_CLR_REF_CNT = 9,
};

enum KfxDbAction {
    KFX_COMMIT_TRANS = 1,
    KFX_SET_READONLY = 2,
    KFX_ABORT_TRANS = 3,
    KFX_TRANS_NOT_ACTIVE = 5,
    KFX_START_TRANSACTION = 6,
    KFX_AUDIT_COMMIT_TABLE_ACTION = 7,
    KFX_AUDIT_ABORT_TABLE_ACTION = 8,
};

// The type flag that lock requests of some table actions leave out.
constexpr uint32_t KFX_TABLE_FLAG_2000 = 0x2000;

extern "C" {

// Type flags of a code (0 for a code without an entry; an out-of-range code is reported on
// standard error).
uint32_t type_commu_row_action(int code);
uint32_t type_commu_table_action(int code);
uint32_t type_commu_db_action(int code);
// The name of a code, or null.
const char *kfx_row_action(int code);
const char *kfx_table_action(int code);
const char *kfx_db_action(int code);

// Bytes of one element of a data-dictionary column type.
int kfx_size_tbl(int type);

}  // extern "C"
