// Buffered rows found again by the hash of one key value: (hash, row number) pairs, sorted
// once all rows are in, so that the rows of one hash come in input order. The hash is the
// DISTINCT index's, which agrees with the comparison's equality (blank padding, INTEGER
// with REAL). At most the key limit of entries is kept; beyond it the index gives up and
// its owner scans every row instead.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class SQLValueStore;

class SQLRSKeyIndex {
public:
    // Drops the entries; Indexed still answers for the last load.
    void Clear();
    // Empty and indexed, for a new load.
    void Start() {
        Clear();
        indexed = true;
    }
    // Adds row number with key value (a NULL key equals nothing and is left out).
    void Add(const SQLValueStore &value, uint32_t number);
    // After the last Add.
    void Finish();
    // False before the first load and when there were more keys than the limit.
    bool Indexed() const { return indexed; }
    // The candidates of value: entries [first, second); empty for NULL.
    std::pair<std::size_t, std::size_t> Candidates(const SQLValueStore &value) const;
    uint32_t RowAt(std::size_t entry) const { return entries[entry].second; }

private:
    std::vector<std::pair<uint64_t, uint32_t>> entries;
    bool indexed = false;
};
