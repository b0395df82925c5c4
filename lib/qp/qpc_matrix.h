// The dependency matrix of a classic query: which table must be read before which, and how
// strongly; the table-order step of the optimiser reads it.
#pragma once

#include <cstdint>

#include "qpc_tree.h"

// Dependency strengths; a cell keeps the largest one recorded.
enum DependencyStrength : uint8_t {
    DEP_JOIN = 2,
    DEP_FIXED_ORDER = 3,
    DEP_REFERENCE = 4,
    DEP_SUBQUERY = 5,
    DEP_COMPNR = 6,
};

struct TableMatrixEntry {
    QpcTable *table;
    uint8_t state;  // the strongest remaining dependency, 99 once placed
};

struct TableMatrix {
    int16_t n;
    uint8_t *cells;  // row i, column j: the strength with which table i depends on table j
    TableMatrixEntry *entries;
};

// A dependency recorded while parsing, before the matrix exists.
struct PendingDependency {
    QpcTable *table;
    QpcTable *other;
    uint8_t strength;
};

// table depends on other with the strength: raises the matrix cell, or without a matrix keeps
// it on the current handle's pending list; -1 when memory runs out.
int set_dependency(TableMatrix *matrix, QpcTable *table, QpcTable *other, int strength);
// Numbers the tables of the handle's queries in chain order (each query's in list order) and,
// with more than one, makes the matrix under the handle's id and replays the pending
// dependencies into it; -1 when memory runs out.
int make_table_matrix(SqlId *id);
