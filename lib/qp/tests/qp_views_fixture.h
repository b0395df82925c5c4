// Classic statements cut into views over the sample dictionary and table definitions with
// two drivers: pxcus on dbA for every company, pxord on dbA for company 100 and on dbB for
// company 200, nothing for other companies. Views are described as text.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "qp/qp_oper.h"
#include "qp/qpc_dbviews.h"
#include "qp/qpc_drivers.h"
#include "qp/qpc_optimise.h"
#include "qp_dictionary_fixture.h"
#include "qpd/dd_records.h"

class QpViewsTest : public QpDictionaryTest {
protected:
    void SetUp() override {
        QpDictionaryTest::SetUp();
        qve_.write("lib/tabledef6.2", "pxcus:*:msqlite(dbA)\npxord:100:msqlite(dbA)\npxord:200:msqlite(dbB)\n");
    }

    // Parses, orders and builds the views for the company; null after a failure.
    SqlId *build(const std::string &text, int compnr) {
        SqlId *id = parse(text);
        if (id == nullptr) return nullptr;
        id->compnr = static_cast<int16_t>(compnr);
        Qpc_top = id;
        int ordered = reorder_tables(id->top, id->matrix);
        Qpc_top = nullptr;
        if (ordered != 0) return nullptr;
        result_ = build_db_views(id);
        if (result_ == 0) bind_select_parts(id);
        return result_ < 0 ? nullptr : id;
    }

    static std::string column_name(const QpcCol *col) {
        if (col == nullptr) return "-";
        if (col->column == nullptr) return std::string(col->table->name) + ".?";
        const char *dot = std::strchr(col->column->name, '.');
        return std::string(col->table->name) + "." + (dot != nullptr ? dot + 1 : col->column->name);
    }

    static std::string outcol(const QpcOutCol &c) {
        if (c.func == DBV_ROWNR) return "RowNr";
        std::string name = column_name(c.col);
        return c.func != DBV_NONE ? std::to_string(c.func) + "(" + name + ")" : name;
    }

    static std::string hex(int value) {
        char text[16];
        std::snprintf(text, sizeof text, "%#x", value);
        return text;
    }

    // The views of the handle in the order made: "[tables] flags conds=n in=<groups>
    // out=<columns>", views joined by " | ".
    static std::string views(const SqlId *id) {
        std::vector<const DbView *> all;
        for (const DbView *v = id->db_views; v != nullptr; v = v->next_in_handle) all.insert(all.begin(), v);
        std::string text;
        for (const DbView *v : all) {
            if (!text.empty()) text += " | ";
            text += "[";
            for (int i = 0; v->tables[i] != nullptr; ++i) text += std::string(i ? "," : "") + v->tables[i]->name;
            int n = 0;
            while (v->conditions != nullptr && v->conditions[n] != nullptr) ++n;
            text += "] " + hex(v->flags) + " conds=" + std::to_string(n);
            if (v->input_groups != nullptr) {
                text += " in=";
                for (const QpcInputGroup *g = v->input_groups; g != nullptr; g = g->next) {
                    text += std::string(g != v->input_groups ? ";" : "") + g->supplier->tables[0]->name + "(";
                    for (int i = 0; i < g->count; ++i) text += (i ? "," : "") + column_name(g->entries[i].col);
                    text += ")";
                }
            }
            text += " out=";
            for (int i = 0; i < v->noutcols; ++i) text += (i ? "," : "") + outcol(v->outcols[i]);
        }
        return text;
    }

    // The evaluation view of a query: its flags, the operators of its conditions and its
    // result columns.
    static std::string eval(const QpcQuery *query) {
        const EvalView *e = query->views->eval;
        std::string text = hex(e->flags) + " [";
        for (const QpExprNode *n = e->conditions; n != nullptr; n = n->next) {
            const auto *x = (n->flags & QPN_LEAF) ? static_cast<const QpExpr *>(n->child) : nullptr;
            text += std::string(n != e->conditions ? "," : "") + (x != nullptr ? oper_name(x->oper) : "list");
        }
        text += "]";
        if (e->ncols > 0) {
            text += " cols=";
            for (int i = 0; i < e->ncols; ++i) text += (i ? "," : "") + outcol(e->cols[i]);
        }
        return text;
    }

    int result_ = 0;
};
