// Character-by-character text functions over the current converter: native
// text cleaning and legacy display widths. The UXS probe needs the native
// decoder and answers "none" until it is in the library.
#include "mb/utft/CDbcs_Converter.h"
#include "mb/utft/CUxsCodec.h"
#include "mb/utft/CUxs_Converter.h"
#include "mb/utft/UxsConvert.h"

namespace {

int NativeWcLegacyWidth(uint16_t wide) {
  const CDbcs_Converter& current = *CDbcs_Converter::sCurrentConverter;
  if (wide == cNoNativeForm) wide = current.ReplacementWideCharacter();
  if (wide <= 0xFF) return 1;
  const CDbcs_Pair pair{static_cast<uint8_t>(wide >> 8), static_cast<uint8_t>(wide), &current};
  return current.LegacyWidth(pair);
}

// The current converter's native code of a point of another converter.
uint16_t WideOfPoint(const CDbcs_Converter& native, uint16_t point) {
  const CDbcs_Converter& current = *CDbcs_Converter::sCurrentConverter;
  const CRuntimeRepertoire& repertoire = *current.Repertoire();
  if (native.Repertoire() == &repertoire) return current.RepertoireToWideCharacter(point);
  return current.RepertoireToWideCharacter(repertoire.CatalogToPoint(native.Repertoire()->PointToCatalog(point)));
}

}  // namespace

extern "C" {

int UxsCleanNative(unsigned char* text, int count) {
  if (count <= 0) return 0;
  const CDbcs_Converter& current = *CDbcs_Converter::sCurrentConverter;
  int first = 0;
  int p = 0;
  while (p < count && text[p] != 0) {
    const uint8_t byte = text[p];
    if (byte < 0x80) {
      p += 1;
      continue;
    }
    if (current.IsLeadByte(byte)) {
      if (p + 1 < count && text[p + 1] != 0 && current.LastUnitIsCorrect(CDbcs_Pair{byte, text[p + 1], &current})) {
        p += 2;
        continue;
      }
    } else if (current.IsSingleByte(byte)) {
      p += 1;
      continue;
    }
    text[p] = 0x20;
    if (first == 0) first = p + 1;
    p += 1;
  }
  return first;
}

int UxsWcLegacyWidth(UxsWideChar character) {
  const CDbcs_Converter& current = *CDbcs_Converter::sCurrentConverter;
  if (character <= 0xFF) {
    const CDbcs_Converter& native = *current.GetSingleByteUxs_Converter()->NativeConverter();
    return NativeWcLegacyWidth(WideOfPoint(native, native.RepertoirePoint(static_cast<uint8_t>(character))));
  }
  const uint8_t b1 = static_cast<uint8_t>(character >> 16);
  const uint8_t b2 = static_cast<uint8_t>(character >> 8);
  const uint8_t b3 = static_cast<uint8_t>(character);
  if (b1 < 0xBC) {
    const CDbcs_Converter& native = *SelectDbcsUxsConverter(b1, b2)->NativeConverter();
    return NativeWcLegacyWidth(WideOfPoint(native, native.PairToRepertoire(CDbcs_Pair{b2, b3, &native})));
  }
  if (b1 <= 0xBF) {
    const uint8_t bytes[4] = {cUxsLead, b1, b2, b3};
    const uint16_t point = current.Repertoire()->CatalogToPoint(CRuntimeCatalog::UnicodeToCatalog(UtftValue(bytes)));
    return NativeWcLegacyWidth(current.RepertoireToWideCharacter(point));
  }
  return 1;
}

int UxsFindUxs(UxsWideChar, UxsConverterIndex) { return -1; }

}  // extern "C"
