// The sorted index of a result data set: physical row numbers in sorted order, kept in a
// B-tree whose inner nodes count the entries below them, so that insert, delete and access
// by position are O(log n). Nodes live under the set's allocation id.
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
void rds_index_set(RdsIndex *index, int32_t pos, uint32_t value);
uint32_t rds_index_erase(RdsIndex *index, int32_t pos);
// REQUIRES: 0 <= pos <= count. 0, or -1 when memory is refused (the index is unchanged).
int rds_index_insert(RdsIndex *index, int32_t pos, uint32_t value);
