// One REFERS TO reference of a FROM list: referring and referenced table, join condition
// and unreference mode.
#pragma once

#include <vector>

#include "sql/VTSC/SQLVTSCRefers.h"

class SQLVTSCRowValueConstr;

class SQLPTReference {
public:
    // Takes condition; referring is -1 for a reference from a constant. rows are the rows of
    // the condition's comparisons (owned by the condition), whose column ids follow the
    // tables when the join tree moves them.
    SQLPTReference(int referring, int referenced, SQLVTSCSearchCond *condition, SQLUnrefMode mode,
                   std::vector<SQLVTSCRowValueConstr *> rows = {})
        : referring(referring), referenced(referenced), condition(condition), mode(mode), rows(std::move(rows)) {}
    SQLPTReference(const SQLPTReference &) = delete;
    SQLPTReference &operator=(const SQLPTReference &) = delete;
    ~SQLPTReference() { delete condition; }
    int GetReferring() const { return referring; }
    int GetReferenced() const { return referenced; }
    SQLUnrefMode GetUnrefMode() const { return mode; }
    // Hands the condition over.
    SQLVTSCSearchCond *ExtractJoinCond() {
        SQLVTSCSearchCond *c = condition;
        condition = nullptr;
        return c;
    }
    Bool IsConstantOuterJoin() const { return referring == -1 && mode != SQL_UNREF_SKIP; }
    const std::vector<SQLVTSCRowValueConstr *> &GetRows() const { return rows; }

private:
    int referring;
    int referenced;
    SQLVTSCSearchCond *condition;
    SQLUnrefMode mode;
    std::vector<SQLVTSCRowValueConstr *> rows;
};
