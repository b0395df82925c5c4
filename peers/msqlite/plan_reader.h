// A bounded reader over the typed items of a plan (a type byte, then a big-endian value). A
// plan comes from the client: every fault (an item cut off, an item of another type than the
// plan's grammar puts there, a token the reader's caller does not know) throws BadRequest
// naming the fault and its offset.
#pragma once
#include "sql/NetWork/SQLNWToken.h"
#include "wire.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace msqlite {

class PlanReader {
public:
    PlanReader(const uint8_t *bytes, size_t length) : p_(bytes), n_(length) {}

    bool at_end() const { return at_ >= n_; }
    size_t offset() const { return at_; }
    // The type byte of the next item, not consumed.
    uint8_t peek_type() const;
    // The code of the next item, not consumed; throws unless it is a token.
    uint16_t peek_token() const;
    uint16_t token();
    // Reads a token and throws unless it is `code`.
    void expect(uint16_t code);
    // True (and consumed) when the next item is the token `code`; nothing is read otherwise.
    bool take(uint16_t code);
    int8_t bs1();
    int16_t bs2();
    int32_t bs4();
    int64_t bs8();
    double real();
    // A bs1 item holding 0 or 1.
    bool boolean();
    // The bytes of a memory item, pointing into the plan.
    std::string_view memory();

    // Throws BadRequest with `what` and the offset of the item being read.
    [[noreturn]] void fail(const std::string &what) const;

private:
    const uint8_t *item(uint8_t type, size_t size);
    const uint8_t *p_;
    size_t n_;
    size_t at_ = 0;
};

}  // namespace msqlite
