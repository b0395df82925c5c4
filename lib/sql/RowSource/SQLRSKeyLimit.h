// How many keys an operator that must remember rows (sort, DISTINCT, group, hash join, IN
// set) keeps in memory before it goes to disk. One rule for all of them, so that the
// memory a query takes follows the row buffers' cache size (kelo_sql_cacherows) and not
// the number of rows: kKeysPerCacheRow keys per cached row, but never fewer than fit in
// kFloorBytes (so that small sorts stay in one run), and never fewer than two.
#pragma once

#include <cstddef>

class SQLRSKeyLimit {
public:
    static constexpr std::size_t kKeysPerCacheRow = 16;
    static constexpr std::size_t kFloorBytes = std::size_t{4} << 20;

    // keyWidth: the bytes one key takes in memory (its record and its values).
    static std::size_t Keys(std::size_t keyWidth);
    // For an operator that holds whole rows (the sort): the key limit at the row's width, but
    // never more rows than fit in kKeysPerCacheRow times kFloorBytes, nor fewer than two.
    static std::size_t Rows(std::size_t rowWidth);

    // Tests replace the rule by a fixed number of keys (0 brings the rule back).
    static void SetForTests(std::size_t keys) { _forTests = keys; }

private:
    static std::size_t _forTests;
};
