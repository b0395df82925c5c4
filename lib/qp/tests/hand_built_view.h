// A database view built by hand over a parsed statement, as the optimiser builds one: the
// statement's first table, its conditions and host variables, its selected columns as output
// columns over a reduced result set.
#pragma once

#include <vector>

#include "qp/qpc_views.h"
#include "qp/rds.h"
#include "qpd/dd_records.h"

namespace qp_test {

struct HandBuiltView {
    HandBuiltView() = default;
    HandBuiltView(const HandBuiltView &) = delete;
    HandBuiltView &operator=(const HandBuiltView &) = delete;
    ~HandBuiltView() {
        for (RDS *set : sets) rds_close(set);
    }

    // A set of the DD columns' types, reduced as drivers send rows; closed with the view.
    RDS *set_of(const std::vector<const _dd_column *> &columns) {
        std::vector<RdsCol> cols(columns.size());
        int offset = 0;
        for (size_t i = 0; i < columns.size(); ++i) offset += make_rds_from_dd(&cols[i], columns[i], offset, 0);
        RDS *set = rds_open_io_rds(offset, RDS_MAX_ROW, cols.data(), static_cast<int>(cols.size()), 0, 0, nullptr);
        sets.push_back(set);
        return set;
    }

    DbView &build(SqlId *id) {
        Qpc_top = id;
        QpcQuery *q = id->top;
        tables = {q->tables, nullptr};
        q->tables->order = 1;
        conditions.clear();
        for (QpExprNode *n = q->where; n != nullptr; n = n->next) conditions.push_back(n);
        conditions.push_back(nullptr);
        hostvars.clear();
        for (QpcHostvar *v = id->hostvars; v != nullptr; v = v->next) hostvars.push_back(v);
        hostvars.push_back(nullptr);
        outcols.clear();
        std::vector<const _dd_column *> columns;
        for (QpcSelPart *s = q->sel; s != nullptr; s = s->next) {
            auto *col = static_cast<QpcCol *>(s->column);
            outcols.push_back(
                QpcOutCol{col, DBV_NONE, 0, 0, 0, static_cast<int16_t>(outcols.size()), nullptr, nullptr});
            columns.push_back(col->column);
        }
        view = DbView{};
        view.tables = tables.data();
        view.conditions = q->where != nullptr ? conditions.data() : nullptr;
        view.hostvars = id->hostvars != nullptr ? hostvars.data() : nullptr;
        view.query = q;
        view.outcols = outcols.data();
        view.noutcols = static_cast<int16_t>(outcols.size());
        view.result = columns.empty() ? nullptr : set_of(columns);
        row.assign(view.result != nullptr ? view.result->row_len : 0, 0);
        view.row = reinterpret_cast<char *>(row.data());
        view.compnr = id->compnr;
        view.result_state = DBV_READY;
        view.send_state = DBV_SENT_NOTHING;
        view.flags = DBV_COMPNR_PENDING | DBV_SELECT;
        id->db_views = &view;
        return view;
    }

    DbView view{};
    std::vector<QpcTable *> tables;
    std::vector<QpExprNode *> conditions;
    std::vector<QpcHostvar *> hostvars;
    std::vector<QpcOutCol> outcols;
    std::vector<unsigned char> row;
    std::vector<RDS *> sets;
};

}  // namespace qp_test
