// Checks of the hint items while the clause is read; a refused item is dropped.
#include "qpc_hint_clause.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "qp_hints.h"
#include "qp_list.h"
#include "qp_trace.h"
#include "qpd/qpd.h"

namespace {

// Index numbers of the item being read; the count goes beyond the kept ones.
uint8_t g_numbers[QP_MAX_INDEX_HINTS];
int g_count = 0;
bool g_too_many = false;

QpHints *hints() { return static_cast<QpHints *>(cur_query->hints); }

bool once(int kind, const char *message) {
    if (hints() == nullptr) return false;
    if (hints_is_added(hints(), kind)) {
        sql_error("%s", message);
        return false;
    }
    return true;
}

// The count of an item, 0 after the report when it is below 1; larger counts stop at INT_MAX.
int count_at_least_one(const char *number, const char *message) {
    long n = strtol(number, nullptr, 10);
    if (n < 1) {
        sql_error("%s", message);
        return 0;
    }
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

}  // namespace

void hint_clause_start(void) {
    cur_query->hints = hints_create(Qpc_top->mal_id);
    g_count = 0;
    g_too_many = false;
}

void hint_index_number(const char *number) {
    if (g_count >= QP_MAX_INDEX_HINTS) {
        if (!g_too_many) sql_error("Only %d index hints allowed per table", QP_MAX_INDEX_HINTS);
        g_too_many = true;
        return;
    }
    // A number no index can have is kept as 0, which names no index either.
    long n = strtol(number, nullptr, 10);
    g_numbers[g_count++] = static_cast<uint8_t>(n > 255 ? 0 : n);
}

void hint_use_index(const char *name, int direction) {
    int count = g_count;
    g_count = 0;
    g_too_many = false;
    QpcTable *table = nullptr;
    for (QpcTable *t = cur_query->tables; t != nullptr && table == nullptr; t = t->next)
        if (strcmp(t->name, name) == 0) table = t;
    if (table == nullptr) {
        sql_error("Table '%s' not in query.", name);
        return;
    }
    bool ok = true;
    for (int i = 0; i < count; ++i)
        if (g_numbers[i] == 0 || key_desc(table->dd, g_numbers[i]) == nullptr) {
            sql_error("No index %d on table '%s'", g_numbers[i], name);
            ok = false;
        }
    QpHints *h = hints();
    if (!ok || h == nullptr) return;
    QpList *list = h->index_hints;
    for (auto *e = list ? static_cast<QpIndexHint *>(firstList(list)) : nullptr; e != nullptr;
         e = static_cast<QpIndexHint *>(nextList(list)))
        if (e->table == table) {
            sql_error("Multiple index hints specified on table %s", name);
            return;
        }
    hints_add_index(h, table, g_numbers, count, direction);
}

void hint_row_mode(int mode) {
    if (once(HINT_ROW_MODE, "Row mode already specified")) hints_add_row_mode(hints(), mode);
}

void hint_array_fetch(int on) {
    if (hints() == nullptr) return;
    // A second mode is refused, yet the later item still sets it.
    if (hints_is_added(hints(), HINT_ARRAY_FETCH)) sql_error("Array fetch mode already specified");
    hints_add_array_fetch(hints(), on);
}

void hint_array_size(const char *number) {
    int n = count_at_least_one(number, "Array size must be at least 1");
    if (n > 0 && once(HINT_ARRAY_SIZE, "Array size already specified")) hints_add_array_size(hints(), n);
}

void hint_buffer(const char *number) {
    int n = count_at_least_one(number, "Buffer size must be at least 1");
    if (n > 0 && once(HINT_RDS_FULL, "Buffer size already specified")) hints_add_rds_full(hints(), n);
}

void hint_string(const char *text) {
    if (strlen(text) >= QP_MAX_STRING_HINT) {
        sql_error("String hint too long, max. %d", QP_MAX_STRING_HINT);
        return;
    }
    if (once(HINT_STRING, "String hint already specified")) hints_add_string(hints(), text);
}

void hint_ordered(void) {
    if (once(HINT_ORDERED, "Hint 'ordered' already specified")) hints_add_ordered(hints());
}

void hint_no_hints(void) {
    if (once(HINT_NO_HINTS, "Hint 'no hints' already specified")) hints_add_no_hints(hints());
}
