// The SQL agent side of SQL_MESSAGE for the packets that need no plan: the language level, the
// hand-on after missing dictionaries, and the statement packets, which fail with a diagnostic
// record because msqlite runs no pushed-down plans.
#pragma once
#include <cstdint>
#include <vector>

namespace msqlite {

// Answers one SQL_MESSAGE body (length-framed packets of typed items) with the answer packets,
// framed the same way. Throws BadRequest when the framing or an item is broken.
std::vector<uint8_t> answer_sql_packets(const std::vector<uint8_t> &packets);

// Token-string items (a type byte, then a big-endian value).
namespace item {
constexpr uint8_t BS4 = 3, MEMORY = 6, TOKEN = 7;
void token(std::vector<uint8_t> &out, uint16_t code);
void bs4(std::vector<uint8_t> &out, int32_t value);
void memory(std::vector<uint8_t> &out, const void *bytes, uint16_t length);
}  // namespace item

}  // namespace msqlite
