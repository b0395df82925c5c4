// Drivers per table: fixed by the table definitions, or chosen for the company numbers the
// execution gives, constant or from host variables; companies that map to different drivers
// leave the choice to each row.
#include "qpc_drivers.h"

#include "al_1/kfx_errno.h"
#include "al_1/mal.h"
#include "dbc/compnr.h"
#include "dbc/tabledef.h"
#include "qp_oper.h"
#include "qp_trace.h"
#include "qpc_eval.h"
#include "qpc_matrix.h"
#include "qpd/dd_records.h"
#include "rds.h"

DriverEntry *all_drivers = nullptr;
DriverEntry unknown_driver = {&unknown_driver, nullptr, nullptr};

namespace {

constexpr int kNoMemory = 501;

// Two definitions name the same driver when they are one record or share its driver.
bool same_driver(const server_spec *a, const server_spec *b) {
    return a == b || (a != nullptr && b != nullptr && a->driverArgs == b->driverArgs);
}

// What the company numbers of a table give: the driver kept so far and its company.
struct CompnrChoice {
    QpcTable *table;
    DriverEntry *driver = nullptr;
    int compnr = -1;
    bool constant = true;
    bool several = false;  // companies that map to different drivers
};

// Maps one company; -1 on failure.
int choose_company(CompnrChoice &c, int compnr) {
    if (c.driver != nullptr && compnr == c.compnr) return 0;
    DriverEntry *driver = get_driver_one_table(c.table, compnr);
    if (driver == nullptr) return -1;
    if (c.driver != nullptr && c.driver != driver) c.several = true;
    c.driver = driver;
    c.compnr = compnr;
    return 0;
}

int choose_set(CompnrChoice &c, RDS *set) {
    unsigned char row[RDS_MAX_ROW];
    if (rds_start_get_seq(set) != 0) return -1;
    for (;;) {
        int r = rds_get_seq(set, row);
        if (r == 1) return 0;
        if (r != 0 || choose_company(c, long_from_rds(set, row)) != 0) return -1;
        if (c.several) return 0;
    }
}

// One value of a company-number condition; 1 when it is not a value known before the
// rows are read.
int choose_value(CompnrChoice &c, QpcCompnrEntry *entry, const QpOperand *value, bool constant) {
    switch (value->kind) {
        case QP_LONG:
            return choose_company(c, value->val.lng);
        case QP_SET:
            return choose_set(c, value->val.set);
        case QP_STRING:
            if (make_compnr_set(&entry->set, value->val.str, constant) != 0) return -1;
            return choose_set(c, entry->set);
        default:
            return 1;
    }
}

void set_driver(QpcTable *table, DriverEntry *driver, int compnr, int32_t flags, int &changed) {
    if (table->driver != driver) changed = 1;
    table->driver = driver;
    table->compnr = static_cast<int16_t>(compnr);
    table->flags |= flags;
}

}  // namespace

bool is_unknown_driver(const DriverEntry *entry) { return entry == &unknown_driver; }

DriverEntry *add_driver(server_spec *definition) {
    for (DriverEntry *d = all_drivers; d != nullptr; d = d->next)
        if (same_driver(d->definition, definition)) return d;
    auto *d = static_cast<DriverEntry *>(mal_allocater(sizeof(DriverEntry), MAL_DEFAULT | MAL_ZERO | MAL_FREEABLE));
    if (d == nullptr) {
        kfx_errno = kNoMemory;
        return nullptr;
    }
    d->definition = definition;
    d->next = all_drivers;
    all_drivers = d;
    return d;
}

DriverEntry *get_driver_one_table(QpcTable *table, int compnr) {
    const CompnrMap *map = compnrGetCompnrData(table->dd->name);
    server_spec *definition = read_driver_for_table(table->dd->name, compnrLogicToPhysic(map, compnr));
    if (definition == nullptr) {
        sql_error("No database specified for '%s' (company %03d)", table->name, compnr);
        return nullptr;
    }
    return add_driver(definition);
}

int driver_one_table(QpcTable *table) {
    if (table->flags & QTBL_DRIVER_FIXED) return 0;
    int changed = 0;
    if (table->compnr_set == nullptr) {
        if ((Qpc_top->flags & SQLID_SAME_COMPNR) && table->driver != nullptr) return 0;
        DriverEntry *driver = get_driver_one_table(table, Qpc_top->compnr);
        if (driver == nullptr) return -1;
        set_driver(table, driver, Qpc_top->compnr, 0, changed);
        return changed;
    }
    if (!(table->flags & QTBL_DRIVER_ASKED)) {
        table->flags |= QTBL_DRIVER_ASKED;
        if (server_spec *fixed = table_fixed_driver(table->dd->name)) {
            DriverEntry *driver = add_driver(fixed);
            if (driver == nullptr) return -1;
            set_driver(table, driver, table->compnr, QTBL_DRIVER_FIXED, changed);
            return 0;
        }
    }
    table->flags &= ~QTBL_DRIVERS_PER_COMPNR;
    CompnrChoice choice{table};
    QpcValueBuffer buffer;
    for (QpcCompnrEntry *e = table->compnr_set->entries; e != nullptr; e = e->next) {
        QpOperand *value = e->operand;
        bool constant = true;
        QpOperand evaluated{};
        if (value != nullptr && value->kind == QPC_HOSTVAR) {
            value = &evaluated;
            if (eval_operand(&value, e->operand, &buffer) != 0) return -1;
            choice.constant = constant = false;
            if (value->kind != QP_LONG && value->kind != QP_SET && value->kind != QP_STRING) {
                QP_ILLEGAL_CONDITION();
                sql_error("Unexpected type %d for compnr_oper", value->kind);
                return -1;
            }
        }
        int r = value != nullptr ? choose_value(choice, e, value, constant) : 1;
        if (r < 0) return -1;
        if (r > 0) {
            // Known only per row: the company iteration asks for each driver then.
            set_driver(table, &unknown_driver, -1, QTBL_COMPNR_BY_EXPR, changed);
            return changed;
        }
        if (choice.several) {
            set_driver(table, &unknown_driver, -1, QTBL_DRIVERS_PER_COMPNR, changed);
            return changed;
        }
    }
    if (choice.driver == nullptr) return 0;
    set_driver(table, choice.driver, choice.compnr, choice.constant ? QTBL_DRIVER_FIXED : 0, changed);
    return changed;
}

int get_driver_for_tables(void) {
    int changed = 0;
    TableMatrix *matrix = Qpc_top->matrix;
    if (matrix == nullptr) {
        QpcTable *table = Qpc_top->top->tables;
        return table != nullptr ? driver_one_table(table) : 0;
    }
    for (int i = 0; i < matrix->n; ++i) {
        QpcTable *table = matrix->entries[i].table;
        if (table->flags & (QTBL_DRIVER_FIXED | QTBL_COMPNR_BY_EXPR)) continue;
        int r = driver_one_table(table);
        if (r < 0) return -1;
        if (r > 0) changed = 1;
    }
    return changed;
}
