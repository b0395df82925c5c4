// Row conditions of permission entries: compiled with the expression language, checked for
// CDF columns, and evaluated against a row with the columns resolved from it.
#include <cstring>
#include <string>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "dbc/dbc_layers.h"
#include "dbc/kfx_condition.h"
#include "dbc/kfx_perm.h"
#include "yy_1/yy_expr.h"

namespace {

constexpr int kCdfColumn = 0x400;

// The table and row of the condition being evaluated (valid during one call only).
const char *g_table = nullptr;
const void *g_row = nullptr;

// The two constants stand for whole conditions and are no token lists, so only other non-null code
// may be walked token by token.
bool isBlock(const yy_expr_code *code) { return code != nullptr && code != YY_EXPR_ZERO && code != YY_EXPR_ONE; }

}  // namespace

// The kind is YY_NONE from the start, so an unresolved column yields no value. Without a current
// table each name counts as unknown; -2 stands for a RAW or BLOB column.
extern "C" void kfx_c_yy_getid(yy_value *result, yy_value *ref) {
    result->kind = YY_NONE;
    int found = g_table != nullptr ? dbc_dictionary.column_value(g_table, ref->text, g_row, 0, result) : -1;
    if (found == -1) {
        log_mesg(__FILE__, __LINE__, "Check condition", 0, "Unknown column %s (table %s)", ref->text,
                 g_table != nullptr ? g_table : "");
        result->kind = YY_NONE;
    } else if (found == -2) {
        log_mesg(__FILE__, __LINE__, "Check condition ", 0,
                 "Permissions not allowed on columns of type RAW or BLOB. Permission Ignored. (table %s).", g_table);
        result->kind = YY_NONE;
    }
}

extern "C" void kfx_yy_getid(yy_value *result, yy_value *ref) { kfx_c_yy_getid(result, ref); }

// On success the caller owns the code and releases it with kfx_free_condition. On the failure
// paths any code is freed here and null is returned.
CompiledCondition kfx_compile_condition(const char *table, const char *text) {
    expr_err = 0;
    yy_expr_code *code = yy_expr_compile(text, yy_expr_runtime_alloc);
    // Null without an expression error can only mean that memory ran out, so this test precedes
    // the syntax test.
    if (code == nullptr && expr_err == 0) return {nullptr, CompiledCondition::no_memory, ""};
    if (expr_err != 0) {
        yy_free_express(code);
        return {nullptr, CompiledCondition::syntax, ""};
    }
    // Flags are compared with 0 before the bit test, because a negative result such as -1 would
    // have the CDF bit set too.
    if (isBlock(code))
        for (const yy_expr_token *t = code; t->code != YY_T_END; ++t)
            if (t->code == YY_T_IDENT && dbc_dictionary.column_flags(table, t->value.p) >= 0 &&
                (dbc_dictionary.column_flags(table, t->value.p) & kCdfColumn)) {
                // The name is copied first because the token belongs to the code freed on the next
                // line.
                std::string column = t->value.p;
                yy_free_express(code);
                return {nullptr, CompiledCondition::cdf_column, column};
            }
    return {code, CompiledCondition::ok, ""};
}

extern "C" void kfx_free_condition(void *code) { yy_free_express(static_cast<yy_expr_code *>(code)); }

// The resolver gets no table or row argument, so both pass through the two globals, and calls must
// not overlap. An entry without a condition returns 0.
extern "C" int row_matches_condition(const char *table, kfx_perm_entry *entry, const void *row) {
    if (entry->condition == nullptr) return 0;
    yy_setid_fn savedSet = nullptr;
    yy_getid_fn savedGet = nullptr;
    // The resolvers are shared by all users of the expression language, so the current pair is
    // saved here and restored on the way out. A new early return in between would leave this one
    // installed.
    yy_get_setid_getid(&savedSet, &savedGet);
    yy_set_setid_getid(nullptr, kfx_c_yy_getid, nullptr, nullptr);
    g_table = table;
    g_row = row;
    // Cleared so that the test after the evaluation sees only errors of this condition.
    expr_err = 0;
    auto *code = static_cast<const yy_expr_code *>(entry->condition);
    int holds;
    if (entry->field) {
        // A field entry's condition tests the field's own value ($$), as stored.
        const char *dot = std::strchr(entry->key, '.');
        // The column stands between the dot and the next colon: "tab.col:x" gives "col". If either
        // sign is missing, the name stays empty.
        const char *colon = dot != nullptr ? std::strchr(dot, ':') : nullptr;
        std::string column = dot != nullptr && colon != nullptr ? std::string(dot + 1, colon) : "";
        yy_value value{};
        holds = 0;
        // A column that cannot be read, or a value that is no integer, real or text, leaves holds
        // at 0, so the entry does not match.
        if (dbc_dictionary.column_value(table, column.c_str(), row, 1, &value) == 0) {
            if (value.kind == YY_INTEGER)
                holds = yy_b_express(code, YY_INTEGER, value.ival);
            else if (value.kind == YY_REAL)
                holds = yy_b_express(code, YY_REAL, value.dval);
            else if (value.kind == YY_TEXT)
                holds = yy_b_express(code, YY_TEXT, value.text);
        }
    } else {
        holds = yy_b_express(code, YY_NONE);
    }
    // A condition whose syntax is wrong shows it only now: it matches no row.
    if (expr_err != 0) holds = 0;
    g_table = nullptr;
    g_row = nullptr;
    yy_restore_setid_getid(savedSet, savedGet);
    return holds;
}
