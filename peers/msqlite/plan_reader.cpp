// Bounded reading of plan items.
#include "plan_reader.h"

#include <cstring>

namespace msqlite {

namespace {

// Folds the bytes most significant first, so 01 02 gives 0x0102, or 258. The callers ask for at
// most 8 bytes; with more, the leading ones would be shifted out of the result.
uint64_t be(const uint8_t *p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

const char *type_name(uint8_t type) {
    switch (type) {
        case SQLNWTbs1:
            return "bs1";
        case SQLNWTbs2:
            return "bs2";
        case SQLNWTbs4:
            return "bs4";
        case SQLNWTbs8:
            return "bs8";
        case SQLNWTdouble:
            return "double";
        case SQLNWTmemory:
            return "memory";
        case SQLNWTtoken:
            return "token";
    }
    return "unknown";
}

}  // namespace

void PlanReader::fail(const std::string &what) const {
    throw BadRequest("plan: " + what + " at offset " + std::to_string(at_));
}

uint8_t PlanReader::peek_type() const {
    if (at_end()) fail("item missing");
    return p_[at_];
}

// Every typed read passes through here. The type and the length are checked before at_ moves, so a
// throw leaves the position on the item's type byte and the reported offset is that of the faulty
// item.
const uint8_t *PlanReader::item(uint8_t type, size_t size) {
    uint8_t got = peek_type();
    if (got != type)
        fail(std::string(type_name(type)) + " item expected, " + type_name(got) + " item (type " + std::to_string(got) +
             ") found");
    // peek_type has already shown that at_ is below n_, so the subtraction cannot wrap. A bs4
    // item, for instance, needs 5 bytes left: its type byte and 4 of value.
    if (n_ - at_ < 1 + size) fail(std::string(type_name(type)) + " item cut off");
    const uint8_t *v = p_ + at_ + 1;
    at_ += 1 + size;
    return v;
}

uint16_t PlanReader::peek_token() const {
    PlanReader copy = *this;
    return copy.token();
}

uint16_t PlanReader::token() { return uint16_t(be(item(SQLNWTtoken, 2), 2)); }

void PlanReader::expect(uint16_t code) {
    size_t at = at_;
    uint16_t got = token();
    if (got != code) {
        // Steps back so that the reported offset is that of the wrong token and not of the item
        // after it.
        at_ = at;
        fail("token " + std::to_string(code) + " expected, token " + std::to_string(got) + " found");
    }
}

bool PlanReader::take(uint16_t code) {
    if (at_end() || p_[at_] != SQLNWTtoken || peek_token() != code) return false;
    // A token item takes 3 bytes: the type byte and a 2-byte code.
    at_ += 3;
    return true;
}

int8_t PlanReader::bs1() { return int8_t(*item(SQLNWTbs1, 1)); }
int16_t PlanReader::bs2() { return int16_t(be(item(SQLNWTbs2, 2), 2)); }
int32_t PlanReader::bs4() { return int32_t(be(item(SQLNWTbs4, 4), 4)); }
int64_t PlanReader::bs8() { return int64_t(be(item(SQLNWTbs8, 8), 8)); }

double PlanReader::real() {
    uint64_t bits = be(item(SQLNWTdouble, 8), 8);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

bool PlanReader::boolean() {
    size_t at = at_;
    int8_t v = bs1();
    if (v != 0 && v != 1) {
        at_ = at;
        fail("flag of value " + std::to_string(v));
    }
    return v == 1;
}

std::string_view PlanReader::memory() {
    const uint8_t *head = item(SQLNWTmemory, 2);
    size_t length = size_t(be(head, 2));
    if (n_ - at_ < length) {
        // item() has passed the type byte and the 2-byte length, so going back 3 puts the reported
        // offset at the start of the item.
        at_ -= 3;
        fail("memory item of " + std::to_string(length) + " bytes cut off");
    }
    at_ += length;
    return {reinterpret_cast<const char *>(head + 2), length};
}

}  // namespace msqlite
