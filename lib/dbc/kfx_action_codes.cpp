// The table and database action tables, in code order.
#include "dbc/kfx_action_codes.h"

#include <cstdio>

namespace {

struct ActionCode {
    const char *name;
    uint32_t flags;
};

constexpr ActionCode kTableActions[] = {
    {nullptr, 0},
    {"create_index", 0xc000},
    {"drop_index", 0xc000},
    {"change_order", 0},
    {"create_table", 0xc000},
    {"clear_table", 0x6000},
    {"drop_table", 0xc000},
    {"lock_table", 0x6000},
    {"nr_rows", 0},
    {"clr_ref_cnt", 0xe000},
    {"alter_table", 0},
    {"start_import", 0x4000},
    {"end_import", 0x4000},
    {"upd_statistics", 0},
};

constexpr ActionCode kDbActions[] = {
    {nullptr, 0},
    {"commit_trans", 0},
    {"set_readonly", 0x8000},
    {"abort_trans", 0},
    {"ERROR_prepare_commit", 0},
    {"trans_not_active", 0x8000},
    {"start_transaction", 0},
    {"audit_commit_table_action", 0},
    {"audit_abort_table_action", 0},
    {"db_flush", 0},
};

constexpr int kTableCodeMax = 26;
constexpr int kDbCodeMax = 16;
constexpr int kTableCount = sizeof kTableActions / sizeof kTableActions[0];
constexpr int kDbCount = sizeof kDbActions / sizeof kDbActions[0];

uint32_t flags_of(const ActionCode *table, int count, int code, int highest, int line) {
    if (code < 1 || code > highest) {
        std::fprintf(stderr, "Wrong command in %s: %d command %ld\n", __FILE__, line, static_cast<long>(code));
        return 0;
    }
    return code < count ? table[code].flags : 0;
}

}  // namespace

extern "C" uint32_t type_commu_table_action(int code) {
    return flags_of(kTableActions, kTableCount, code, kTableCodeMax, __LINE__);
}

extern "C" uint32_t type_commu_db_action(int code) {
    // The flush code has a name only.
    return code == kDbCount - 1 ? 0 : flags_of(kDbActions, kDbCount, code, kDbCodeMax, __LINE__);
}

extern "C" const char *kfx_table_action(int code) {
    return code >= 0 && code < kTableCount ? kTableActions[code].name : nullptr;
}

extern "C" const char *kfx_db_action(int code) {
    return code >= 0 && code < kDbCount ? kDbActions[code].name : nullptr;
}
