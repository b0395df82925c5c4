// Dumps of faulty native sequences for the error messages: the bytes in
// hexadecimal, then the description of the converter that read them.
#ifndef ZAMO_MB_UTFT_CDBCS_FORMATTED_H
#define ZAMO_MB_UTFT_CDBCS_FORMATTED_H

#include <cstdint>
#include <cstdio>

#include "mb/utft/CDbcs_Converter.h"

// The description of a character's converter; "Unspecified DBCS" for a
// character that has none.
inline const char* GetConverterDescription(const CDbcs_Converter* converter) {
  return converter != nullptr ? converter->Description() : "Unspecified DBCS";
}

// The longest dump, a pair of the Simplified Chinese converter, has 44
// characters.
struct CDbcs_Formatted {
  char text[52];
  CDbcs_Formatted(uint8_t byte, const CDbcs_Converter* converter) {
    std::snprintf(text, sizeof text, "%02X (%s)", byte, GetConverterDescription(converter));
  }
  explicit CDbcs_Formatted(const CDbcs_Pair& pair) {
    std::snprintf(text, sizeof text, "%02X%02X (%s)", pair.lead, pair.trail, GetConverterDescription(pair.converter));
  }
};

#endif
