// The table and database action tables, in code order.
#include "dbc/kfx_action_codes.h"

#include <cstdio>

namespace {

// Maps the numeric codes of row, table and database actions to a printable name and a word of type
// flags. Each action table is indexed directly by code, so an entry's place is its code and unused
// codes need an empty placeholder. The flag lookups report codes below 1 on standard error and
// return 0, and the table and database lookups do the same above a fixed maximum. The name lookups
// return null without a message.
struct ActionCode {
    const char *name;
    uint32_t flags;
};

// KFX_DB_EQ is 13 and finds db_eq at index 13; taking out a placeholder would shift the later
// entries to wrong codes. The flags combine KfxRowType bits with others: 0x36200 of db_insert
// contains KFX_T_INSERT (0x20000) and KFX_T_DOMAIN_CHECK (0x10000).
constexpr ActionCode kRowActions[] = {
    {nullptr, 0},
    {"db_first", 0x900},
    {"db_first(locked)", 0x7900},
    {"db_last", 0x900},
    {"db_last(locked)", 0x7900},
    {"db_next", 0x100900},
    {"db_next(locked)", 0x107900},
    {"db_prev", 0x100900},
    {"db_prev(locked)", 0x107900},
    {"db_gt", 0xb00},
    {"db_gt(locked)", 0x7b00},
    {"db_ge", 0xb00},
    {"db_ge(locked)", 0x7b00},
    {"db_eq", 0xb00},
    {"db_eq(locked)", 0x7b00},
    {"db_curr", 0xd00},
    {"db_curr(locked)", 0x7d00},
    {"db_lt", 0xb00},
    {"db_lt(locked)", 0x7b00},
    {"db_le", 0xb00},
    {"db_le(locked)", 0x7b00},
    {"db_delete", 0x86400},
    {"db_insert", 0x36200},
    {"db_update", 0x57e00},
    {"db_lock_ref", 0x6b00},
    {"db_repair_mlf", 0x300},
    {nullptr, 0},
    {nullptr, 0},
    {nullptr, 0},
    {nullptr, 0},
    {nullptr, 0},
    {"db_first(delayed)", 0x6900},
    {"db_last(delayed)", 0x6900},
    {"db_next(delayed)", 0x106900},
    {"db_prev(delayed)", 0x106900},
    {"db_gt(delayed)", 0x6b00},
    {"db_ge(delayed)", 0x6b00},
    {"db_eq(delayed)", 0x6b00},
    {"db_curr(delayed)", 0x6500},
    {"db_lt(delayed)", 0x6b00},
    {"db_le(delayed)", 0x6b00},
    {"db_delete(delayed)", 0x86400},
    {"db_update(delayed)", 0x56e00},
    {"db_check_row_changed", 0x6e00},
    {nullptr, 0},  // 44: the promotion of a delayed lock
    {nullptr, 0},
    {nullptr, 0},
    {nullptr, 0},
    {nullptr, 0},
    {nullptr, 0},
    {nullptr, 0},
    {"db_first(51)", 0x7900},
    {"db_last(51)", 0x7900},
    {"db_next(51)", 0x107900},
    {"db_prev(51)", 0x107900},
    {"db_gt(51)", 0x7b00},
    {"db_ge(51)", 0x7b00},
    {"db_eq(51)", 0x7b00},
    {"db_curr(51)", 0x7500},
    {"db_lt(51)", 0x7b00},
    {"db_le(51)", 0x7b00},
    {"db_delete(51)", 0x86200},
    {"db_insert(51)", 0x36200},
    {"db_update(51)", 0x56200},
    {"db_refcnt(51)", 0x46200},
};

// The codes between the dispatcher, the write paths and the permission check.
constexpr const char *kInternalNames[] = {
    "insert(bfrd)",      "delete(bfrd)",      "update(bfrd)", "refcnt(bfrd)",   "refresh(bfrd)",
    "complex_del(bfrd)", "complex_upd(bfrd)", "read(bfrd)",   "repair(unbfrd)",
};

// Indexed by code like the row actions, so new entries belong at the end. The flags are the part
// that is combined with the code in the action word.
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

constexpr int kRowCount = sizeof kRowActions / sizeof kRowActions[0];
// The highest codes accepted without a message. They lie beyond the ends of the tables: table
// codes 14 to 26 have no entry and quietly give 0, while 27 is reported.
constexpr int kTableCodeMax = 26;
constexpr int kDbCodeMax = 16;
constexpr int kTableCount = sizeof kTableActions / sizeof kTableActions[0];
constexpr int kDbCount = sizeof kDbActions / sizeof kDbActions[0];

// The line comes from the caller, so the message shows whether the table or the database lookup
// met the wrong code.
uint32_t flags_of(const ActionCode *table, int count, int code, int highest, int line) {
    if (code < 1 || code > highest) {
        std::fprintf(stderr, "Wrong command in %s: %d command %ld\n", __FILE__, line, static_cast<long>(code));
        return 0;
    }
    return code < count ? table[code].flags : 0;
}

}  // namespace

extern "C" uint32_t type_commu_row_action(int code) {
    if (code < 1) {
        std::fprintf(stderr, "Wrong command in %s: %d command %ld\n", __FILE__, __LINE__, static_cast<long>(code));
        return 0;
    }
    // Codes past the table, such as the internal ones from 101 on, give 0 without a message.
    return code < kRowCount ? kRowActions[code].flags : 0;
}

extern "C" const char *kfx_row_action(int code) {
    if (code >= 0 && code < kRowCount) return kRowActions[code].name;
    // The internal names are counted from KFX_ROW_INSERT_BFRD: code 103 gives index 2,
    // update(bfrd). The list covers 101 to 109, so KFX_ROW_PROMOTE (114) has no name and gives
    // null.
    constexpr int first = KFX_ROW_INSERT_BFRD, count = sizeof kInternalNames / sizeof kInternalNames[0];
    return code >= first && code < first + count ? kInternalNames[code - first] : nullptr;
}

extern "C" int kfx_size_tbl(int type) {
    // Indexed by type, 0 to 18. Some types inside the range also have size 0, so a result of 0
    // does not prove that the type is unknown.
    static constexpr int sizes[] = {0, 1, 2, 4, 4, 8, 1, 4, 4, 4, 4, 1, 4, 0, 1, 1, 0, 0, 49};
    return type >= 0 && type < static_cast<int>(sizeof sizes / sizeof sizes[0]) ? sizes[type] : 0;
}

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
