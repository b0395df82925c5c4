// Decimal, pointer and hex formatting and hex parsing for messages and trace text.
// Each result is its own string, so two results can be used in one message.
#pragma once

#include <cstdint>

#include "sql/Common/SQLString.h"

SQLString bs8_to_ascii(int64_t value);
SQLString long_to_ascii(int32_t value);
// Every pointer as exactly 16 lower-case hex digits (the full 64 bits).
SQLString ptr_to_ascii(const void *pointer);
// Two upper-case digits per byte; at most the first 5000 bytes are shown.
SQLString raw_to_hexstring(const unsigned char *bytes, unsigned count);
// Writes (count + 1) / 2 bytes; false (and nothing written) on a non-hex character.
Bool hexstring_to_raw(const char *digits, unsigned count, unsigned char *out);
