// The sorted index of a result data set: physical row numbers in sorted order, kept in a
// B-tree whose inner nodes count the entries below them, so that insert, delete and access
// by position are O(log n). Each entry carries an abbreviated key that orders entries as
// their rows do when it differs, so a search touches few rows. Nodes live under the set's id.
#pragma once

#include <cstdint>

#include "al_1/mal.h"

struct RdsIndex;

// A new empty index under id; null when memory is refused.
RdsIndex *rds_index_new(MalId id);
// Frees the index and its nodes.
void rds_index_free(RdsIndex *index);
// Drops every entry (keeps the index).
void rds_index_clear(RdsIndex *index);
int32_t rds_index_count(const RdsIndex *index);
// REQUIRES: 0 <= pos < count.
uint32_t rds_index_at(RdsIndex *index, int32_t pos);
// The entry and its abbreviated key.
uint32_t rds_index_get(RdsIndex *index, int32_t pos, uint32_t *abbrev);
void rds_index_set(RdsIndex *index, int32_t pos, uint32_t value);
void rds_index_set_abbrev(RdsIndex *index, int32_t pos, uint32_t abbrev);
uint32_t rds_index_erase(RdsIndex *index, int32_t pos);
// While the abbreviated keys are in order along the index: the first position whose key is
// not below key (after: above key); -1 once they are not in order.
int32_t rds_index_bound(RdsIndex *index, uint32_t key, bool after);
// REQUIRES: 0 <= pos <= count. 0, or -1 when memory is refused (the index is unchanged).
int rds_index_insert(RdsIndex *index, int32_t pos, uint32_t value, uint32_t abbrev);
