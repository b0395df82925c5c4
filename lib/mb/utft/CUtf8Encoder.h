// UTF-8 output, standard or modified (U+0000 as C0 80, supplementary
// characters as the two 3-byte forms of their surrogates).
#ifndef ZAMO_MB_UTFT_CUTF8ENCODER_H
#define ZAMO_MB_UTFT_CUTF8ENCODER_H

#include <cstdint>

#include "mb/utft/CPipeline.h"

// Turns each code point into one to six UTF-8 bytes and hands them to the sink as a whole item.
// The constructor fixes the mode and tells the sink its blank and NUL forms, which must agree with
// what PutCodePoint writes for the same characters. Triplet builds the three-byte form, used once
// for a BMP character and twice for a modified surrogate pair.
class CUtf8Encoder {
 public:
  static constexpr uint32_t cAsciiWidth = 1;
  static constexpr bool cMetaMaxTarget = false;

  CUtf8Encoder(unsigned char* output, const UxsConversionSettings& settings)
      : sink(output, settings), mModified((settings.flags & UXS_CONVERT_MODIFIED_UTF8) != 0) {
    const unsigned char blank = 0x20;
    const unsigned char nulStandard = 0, nulModified[2] = {0xC0, 0x80};
    if (mModified) {
      sink.SetForms(&blank, 1, nulModified, 2);
    } else {
      sink.SetForms(&blank, 1, &nulStandard, 1);
    }
  }

  void PutCodePoint(uint32_t v, CPipelineState&) {
    unsigned char item[6];
    if (v == 0x20) {
      sink.StoreBlank();
    } else if (v == 0 && mModified) {
      item[0] = 0xC0;
      item[1] = 0x80;
      sink.StoreItem(item, 2);
    } else if (v < 0x80) {
      sink.StoreUnit(static_cast<unsigned char>(v));
    } else if (v < 0x800) {
      item[0] = static_cast<unsigned char>(0xC0 | (v >> 6));
      item[1] = static_cast<unsigned char>(0x80 | (v & 0x3F));
      sink.StoreItem(item, 2);
    } else if (v < 0x10000) {
      Triplet(item, v);
      sink.StoreItem(item, 3);
    } else if (mModified) {
      // U+1F600 splits into D83D and DE00 and is written as ED A0 BD ED B8 80. The low half needs
      // no subtraction, because 0x10000 has no bits among the lowest ten.
      Triplet(item, 0xD800 | (((v - 0x10000) >> 10) & 0x3FF));
      Triplet(item + 3, 0xDC00 | (v & 0x3FF));
      sink.StoreItem(item, 6);
    } else {
      item[0] = static_cast<unsigned char>(0xF0 | (v >> 18));
      item[1] = static_cast<unsigned char>(0x80 | ((v >> 12) & 0x3F));
      item[2] = static_cast<unsigned char>(0x80 | ((v >> 6) & 0x3F));
      item[3] = static_cast<unsigned char>(0x80 | (v & 0x3F));
      sink.StoreItem(item, 4);
    }
  }
  // Writes at an offset and leaves sink.cursor where it is, so the caller has to advance it.
  void WriteAscii(uint32_t i, uint32_t c) { sink.cursor[i] = static_cast<unsigned char>(c); }

  CSinkListToBuffer<unsigned char> sink;

 private:
  static void Triplet(unsigned char* at, uint32_t v) {
    at[0] = static_cast<unsigned char>(0xE0 | (v >> 12));
    at[1] = static_cast<unsigned char>(0x80 | ((v >> 6) & 0x3F));
    at[2] = static_cast<unsigned char>(0x80 | (v & 0x3F));
  }
  bool mModified;
};

#endif
