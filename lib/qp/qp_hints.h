// Optimiser hints of a classic query, kept in one record per query.
#pragma once

#include <cstdint>

#include "al_1/mal.h"

struct QpcTable;

enum QpHintKind : int {
    HINT_INDEX = 0,
    HINT_RDS_FULL = 1,
    HINT_ARRAY_FETCH = 2,
    HINT_ARRAY_SIZE = 3,
    HINT_ROW_MODE = 4,
    HINT_STRING = 5,
    HINT_ORDERED = 6,
    HINT_NO_HINTS = 7,
};

constexpr int QP_MAX_INDEX_HINTS = 4;
constexpr int QP_MAX_STRING_HINT = 1024;

struct QpList;

struct QpIndexHint {
    QpcTable *table;
    uint8_t index[QP_MAX_INDEX_HINTS];
    uint8_t count;
    uint8_t direction;  // 0 not given, 1 asc, 2 desc
};

struct QpHints {
    int32_t kinds;
    QpList *index_hints;  // of QpIndexHint, newest first; null before the first index hint
    int32_t rds_full;
    int32_t array_size;
    uint8_t array_fetch;
    uint8_t row_mode;  // 2 all rows, 1 first rows
    char *string;
    MalId mal_id;
};

QpHints *hints_create(MalId id);
void hints_destroy(QpHints *hints);
int hints_is_added(const QpHints *hints, int kind);
void hints_add(QpHints *hints, int kind);
void hints_add_rds_full(QpHints *hints, int rows);
void hints_add_array_fetch(QpHints *hints, int on);
void hints_add_array_size(QpHints *hints, int size);
void hints_add_row_mode(QpHints *hints, int mode);
int hints_add_string(QpHints *hints, const char *text);
void hints_add_ordered(QpHints *hints);
void hints_add_no_hints(QpHints *hints);
int hints_add_index(QpHints *hints, QpcTable *table, const uint8_t *numbers, int count, int direction);
