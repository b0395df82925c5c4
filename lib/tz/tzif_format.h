// Layout of the version-1 block of a TZif zone file (RFC 8536), the part this program reads.
#pragma once

#include <cstddef>

namespace tz::tzif {

// Header: magic "TZif" (4), version (1), reserved (15), then six 4-byte big-endian counts.
constexpr size_t kHeaderSize = 44;
constexpr size_t kUtCountOffset = 20;    // UT/local indicators
constexpr size_t kStdCountOffset = 24;   // standard/wall indicators
constexpr size_t kLeapCountOffset = 28;  // leap-second records
constexpr size_t kTimeCountOffset = 32;  // transition times
constexpr size_t kTypeCountOffset = 36;  // local-time types
constexpr size_t kCharCountOffset = 40;  // abbreviation characters

// Data, in this order after the header:
//   transition times      4 bytes each, signed big-endian
//   transition types      1 byte each, an index below the type count
//   local-time types      6 bytes each: offset (4, signed), daylight flag (1), abbreviation index (1)
//   abbreviation chars    1 byte each
//   leap seconds          8 bytes each: time (4), correction (4)
//   standard indicators   1 byte each (0 or 1)
//   UT indicators         1 byte each (0 or 1)
constexpr size_t kTimeSize = 4;
constexpr size_t kTypeSize = 6;
constexpr size_t kLeapSize = 8;

}  // namespace tz::tzif
