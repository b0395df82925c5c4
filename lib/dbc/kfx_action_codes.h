// The table and database action codes: their names (traces, messages) and the type flags
// that travel with them to the driver as the action word (code | flags).
#pragma once

#include <cstdint>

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
uint32_t type_commu_table_action(int code);
uint32_t type_commu_db_action(int code);
// The name of a code, or null.
const char *kfx_table_action(int code);
const char *kfx_db_action(int code);

}  // extern "C"
