// The SQL interface while no SQL engine is linked in: every call fails with 215.
#include "dbc/dbc_sql.h"

#include "al_1/kfx_errno.h"

namespace {

// Makes each SQL call fail until an engine puts its own functions into dbc_sql. Entries returning
// int share this helper, while parse and init_func set kfx_errno themselves because they return
// null. Arguments are ignored, so get_error leaves its error and text outputs unwritten.
int unavailable() {
    kfx_errno = 215;
    return -1;
}

}  // namespace

DbcSql dbc_sql = {
    .parse = [](char *, int, int) -> QPCStatement * {
        kfx_errno = 215;
        return nullptr;
    },
    .wh_bind = [](QPCStatement *, const char *, int, int, const void *) { return unavailable(); },
    .exec = [](QPCStatement *, int) { return unavailable(); },
    .fetch = [](QPCStatement *) { return unavailable(); },
    .brk = [](QPCStatement *) { return unavailable(); },
    .close = [](QPCStatement *) { return unavailable(); },
    .set_rds_full = [](QPCStatement *, int) { return unavailable(); },
    .init_func = [](int, SqlCallback) -> SqlCallback {
        kfx_errno = 215;
        return nullptr;
    },
    .get_error = [](QPCStatement *, int *, char **) { return unavailable(); },
};
