// Reduced rows of a set image for any column list: each row names only the columns whose value
// or state changed since the previous row.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace msqlite {

// Column states of a set row.
constexpr uint8_t RS_VALUE = 0x01, RS_CLEAR = 0x02, RS_NULL = 0x04, RS_UNREF = 0x40;

struct SetValue {
    uint8_t state = RS_VALUE;
    std::vector<uint8_t> bytes;  // length x count bytes for a value, empty otherwise
};

// One column of a set as it travels: type (1-9), element length and count.
struct SetShape {
    uint8_t type;
    uint16_t length, count;
    size_t size() const { return size_t(length) * count; }
};

using SetRow = std::vector<SetValue>;

// Appends rows to a byte space, numbering them from 1.
class ReducedWriter {
public:
    explicit ReducedWriter(std::vector<SetShape> columns);
    void put(const SetRow &row, std::vector<uint8_t> &space);
    // A row given flat: one state per column, and each column's size() bytes one after the other.
    void put(const uint8_t *states, const uint8_t *values, std::vector<uint8_t> &space);
    // Bytes of a flat row.
    size_t row_size() const { return previous_values_.size(); }

private:
    std::vector<SetShape> columns_;
    std::vector<size_t> offsets_;
    std::vector<uint8_t> previous_states_, previous_values_;
    bool first_ = true;
    uint32_t number_ = 0;
};

// Expands `count` rows of a byte space. Throws BadRequest on any inconsistency.
// A value set of a view message (IN lists, subquery sets, company numbers) travels instead as
// the client stores it: `count` fixed rows of its one column, every row a value.
std::vector<SetRow> decode_fixed_rows(const SetShape &column, const std::vector<uint8_t> &space, uint32_t count);
std::vector<SetRow> decode_reduced_rows(const std::vector<SetShape> &columns, const std::vector<uint8_t> &space,
                                        uint32_t count);
// The same, each row handed to `take` as it is expanded (valid until the call returns).
void for_each_reduced_row(const std::vector<SetShape> &columns, const std::vector<uint8_t> &space, uint32_t count,
                          const std::function<void(const SetRow &)> &take);

}  // namespace msqlite
