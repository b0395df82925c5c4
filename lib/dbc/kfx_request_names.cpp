// The request codes' names and codec stems, by code.
#include "dbc/dbc_commu_format.h"

namespace {

// Gives the display name and codec stem of a request code from one table indexed by that code, and
// null for a code outside its range.
struct RequestName {
    const char *name;
    const char *stem;
};

// The position is the code, so entries must not be reordered. The null pair at 16 keeps
// TOLVANI_SQL at 17 and EXE_BLOB at 18, and callers must expect null inside the range too.
constexpr RequestName kNames[KFX_REQUEST_CODES] = {
    {"ATT_SERVER", "attach_server"},
    {"DET_SERVER", "detach_server"},
    {"ATT_SESSION", "attach_session"},
    {"DET_SESSION", "detach_session"},
    {"EXE_TBL_CNTR", "exec_table"},
    {"EXE_DB_CNTR", "exec_db"},
    {"EXE_SESSION", "exec_session"},
    {"EXE_SYSTEM", "exec_server"},
    {"DD_INFO_TABLE", "ddinfo"},
    {"PERMISSION", "permission"},
    {"SQL_MESSAGE", "sql"},
    {"EXE_UPDATE", "update"},
    {"EXE_ROW_CNTR", "exec_row"},
    {"SEND_COMPNR", "compnr"},
    {"AUDITCOLS", "auditcols"},
    {"ALTER_TABLE", "alter_table"},
    {nullptr, nullptr},
    {"TOLVANI_SQL", "tolvani_sql"},
    {"EXE_BLOB", "exec_blob"},
};

}  // namespace

const char *kfx_request_name(int code) { return code >= 0 && code < KFX_REQUEST_CODES ? kNames[code].name : nullptr; }
const char *kfx_request_stem(int code) { return code >= 0 && code < KFX_REQUEST_CODES ? kNames[code].stem : nullptr; }
