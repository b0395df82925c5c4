// Dumps of faulty UTF-8 and UTF-16 sequences for the error messages: the
// units in hexadecimal, then the encoding and the value their bits give.
#ifndef ZAMO_MB_UTFT_CFORMATTED_H
#define ZAMO_MB_UTFT_CFORMATTED_H

#include <cstdint>
#include <cstdio>

inline bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
inline uint32_t SurrogatePairValue(uint32_t high, uint32_t low) {
  return (((high & 0x3FF) << 10) | (low & 0x3FF)) + 0x10000;
}

struct CUtf16_Formatted {
  char text[32];
  explicit CUtf16_Formatted(uint32_t unit) { std::snprintf(text, sizeof text, "%04X (UTF-16 U+%04X)", unit, unit); }
  CUtf16_Formatted(uint32_t high, uint32_t low) {
    std::snprintf(text, sizeof text, "%04X%04X (UTF-16 U+%06X)", high, low, SurrogatePairValue(high, low));
  }
};

// One constructor per sequence length of the UTF-8 decoder (1-6 bytes; a
// premature end passes the missing byte as 0). Five bytes carry no value.
struct CUtf8_Formatted {
  char text[32];
  CUtf8_Formatted(const uint8_t* b, unsigned length) {
    switch (length) {
      case 1:
        std::snprintf(text, sizeof text, "%02X (UTF-8 U+%04X)", b[0], b[0]);
        break;
      case 2:
        std::snprintf(text, sizeof text, "%02X%02X (UTF-8 U+%04X)", b[0], b[1], (b[0] & 0x1Fu) << 6 | (b[1] & 0x3Fu));
        break;
      case 3:
        std::snprintf(text, sizeof text, "%02X%02X%02X (UTF-8 U+%04X)", b[0], b[1], b[2], Triplet(b));
        break;
      case 4:
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X (UTF-8 U+%06X)", b[0], b[1], b[2], b[3],
                      (b[0] & 0x07u) << 18 | (b[1] & 0x3Fu) << 12 | (b[2] & 0x3Fu) << 6 | (b[3] & 0x3Fu));
        break;
      case 5:
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X (UTF-8 U+?\?\?\?\?\?)", b[0], b[1], b[2], b[3], b[4]);
        break;
      default:  // two 3-byte halves of a surrogate pair
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X (UTF-8 U+%06X)", b[0], b[1], b[2], b[3], b[4], b[5],
                      SurrogatePairValue(Triplet(b), Triplet(b + 3)));
        break;
    }
  }

 private:
  static uint32_t Triplet(const uint8_t* b) { return (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu); }
};

#endif
