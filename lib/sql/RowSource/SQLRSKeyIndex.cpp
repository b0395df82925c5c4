// The key index of the hash joins.
#include "sql/RowSource/SQLRSKeyIndex.h"

#include <algorithm>

#include "sql/RowSource/SQLRSDistinctIndex.h"
#include "sql/RowSource/SQLRSKeyLimit.h"
#include "sql/ValueStore/SQLValueStore.h"

// Collects hashes of key values with their row numbers, sorts them once, then finds the rows of
// one hash by binary search. Start, Add and Finish must run in that order before Candidates. Past
// the key limit the entries are dropped and later ones ignored, so an empty range means no match
// only while Indexed holds.
void SQLRSKeyIndex::Clear() {
    entries.clear();
    entries.shrink_to_fit();
}

void SQLRSKeyIndex::Add(const SQLValueStore &value, uint32_t number) {
    if (!indexed || value.IsNull()) return;
    entries.emplace_back(SQLRSDistinctIndex::HashValue(value), number);
    // One entry per row and the row's buffer id.
    if (entries.size() > SQLRSKeyLimit::Keys(sizeof(entries[0]) + sizeof(uint64_t))) {
        entries.clear();
        entries.shrink_to_fit();
        indexed = false;
    }
}

void SQLRSKeyIndex::Finish() { std::sort(entries.begin(), entries.end()); }

std::pair<std::size_t, std::size_t> SQLRSKeyIndex::Candidates(const SQLValueStore &value) const {
    if (value.IsNull()) return {0, 0};
    const uint64_t h = SQLRSDistinctIndex::HashValue(value);
    // Row number 0 makes this the lowest possible pair for the hash, so the search lands on its
    // first entry.
    const auto low = std::lower_bound(entries.begin(), entries.end(), std::make_pair(h, uint32_t{0}));
    auto high = low;
    while (high != entries.end() && high->first == h) ++high;
    return {static_cast<std::size_t>(low - entries.begin()), static_cast<std::size_t>(high - entries.begin())};
}
