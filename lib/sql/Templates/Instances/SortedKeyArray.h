// Array of (key, value) rows kept sorted by key, found by binary search.
#pragma once

#include <vector>

#include "sql/Templates/Instances/ContainerExceptions.h"
#include "sql/include/SQLBasicTypes.h"

// Stores rows in one vector ordered by the compare function, so Lookup and Insert share the binary
// search in find. Insert shifts the rows behind the insertion point and may reallocate, so
// references from Lookup last only until the next Insert or Empty. The nested stepper walks by
// index and reads the array's current count on each move.
template <class K, class V>
class SortedKeyArray {
public:
    using CompareFunction = int (*)(const K &, const K &, const void *);
    struct KeyRow {
        K key;
        V value;
    };

    explicit SortedKeyArray(CompareFunction compareFunction = defaultCompare, const void *data = nullptr)
        : compare(compareFunction), userData(data) {
        rows.reserve(capacity);
    }

    void SetAllowDuplicates() { flags |= kAllowDuplicates; }

    // An equal key is refused unless duplicates are allowed; then the new row goes before it.
    void Insert(const K &key, const V &value) {
        int position;
        if (find(key, position) && !(flags & kAllowDuplicates)) throw SLExDuplicate();
        if (count == capacity) {
            // Grows by three tenths, cut to an integer: 1000 becomes 1300, then 1690.
            capacity = static_cast<int>(capacity * 1.3);
            rows.reserve(capacity);
        }
        rows.insert(rows.begin() + position, KeyRow{key, value});
        ++count;
    }

    V &Lookup(const K &key) {
        int position;
        if (!find(key, position)) throw SLExNotExists();
        return rows[position].value;
    }

    // Keeps the capacity, so refilling up to it needs no new allocation.
    void Empty() {
        rows.clear();
        count = 0;
    }
    int NrElements() const { return count; }
    int Capacity() const { return capacity; }

    class stepper {
    public:
        explicit stepper(SortedKeyArray &owner) : array(owner) {}
        Bool First() {
            index = array.count > 0 ? 0 : -1;
            return index == 0;
        }
        Bool Next() {
            if (index >= 0 && index + 1 < array.count) {
                ++index;
                return true;
            }
            index = -1;
            return false;
        }
        const K &GetCurrentKey() const { return array.rows[index].key; }
        V &GetCurrentValue() { return array.rows[index].value; }

    private:
        SortedKeyArray &array;
        // -1 means no current row, and the getters need a row. An insertion at or before this
        // index shifts the rows under it.
        int index = -1;
    };

private:
    static constexpr int kAllowDuplicates = 1;
    static int defaultCompare(const K &a, const K &b, const void *) {
        if (a < b) return -1;
        if (b < a) return 1;
        return 0;
    }
    // True with the index of an equal row, else false with the insertion index.
    bool find(const K &key, int &position) const {
        int low = 0, high = count - 1;
        while (low <= high) {
            const int middle = low + (high - low) / 2;
            const int order = compare(key, rows[middle].key, userData);
            if (order == 0) {
                position = middle;
                return true;
            }
            if (order < 0)
                high = middle - 1;
            else
                low = middle + 1;
        }
        // Here low is the first row with a greater key. Searching 4 in 1, 3, 5, 9 compares 3, then
        // 5, and ends with position 2.
        position = low;
        return false;
    }

    int count = 0;
    int capacity = 1000;
    std::vector<KeyRow> rows;
    int flags = 0;
    CompareFunction compare;
    const void *userData;
};
