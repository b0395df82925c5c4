// Character-by-character text functions over the current converter: native
// text cleaning, legacy display widths and the probe for a code page that
// carries a UXS character.
#include "mb/utft/CDbcs_Converter.h"
#include "mb/utft/CUxsCodec.h"
#include "mb/utft/CUxs_Converter.h"
#include "mb/utft/UxsConvert.h"

namespace {

// Takes a native code packed as lead byte high and trail byte low: 0x82A0 becomes the pair 0x82,
// 0xA0. Codes up to 0xFF count as one column without asking the converter.
int NativeWcLegacyWidth(uint16_t wide) {
  const CDbcs_Converter& current = *CDbcs_Converter::sCurrentConverter;
  // Substituting before the range test matters: the character is then measured as its replacement,
  // whether that is one byte or two.
  if (wide == cNoNativeForm) wide = current.ReplacementWideCharacter();
  if (wide <= 0xFF) return 1;
  const CDbcs_Pair pair{static_cast<uint8_t>(wide >> 8), static_cast<uint8_t>(wide), &current};
  return current.LegacyWidth(pair);
}

// The current converter's native code of a point of another converter.
uint16_t WideOfPoint(const CDbcs_Converter& native, uint16_t point) {
  const CDbcs_Converter& current = *CDbcs_Converter::sCurrentConverter;
  const CRuntimeRepertoire& repertoire = *current.Repertoire();
  // Repertoires are compared by address. With the same object the point is already valid for the
  // current converter; otherwise it goes through the catalog, the numbering both repertoires
  // share.
  if (native.Repertoire() == &repertoire) return current.RepertoireToWideCharacter(point);
  return current.RepertoireToWideCharacter(repertoire.CatalogToPoint(native.Repertoire()->PointToCatalog(point)));
}

// The probe's state across calls: the index that carried the last character.
int sIndexFoundLast = -1;

int UtftModeOff() { return 0; }

// One character through the code page of `index` (and back, with roundTrip).
bool UxsTryConverterIndex(UxsConverterIndex index, const unsigned char* bytes, bool roundTrip) {
  UxsSetCurrentConverterIndex(index);
  // The limit of one character ends the conversion, as the input length is unlimited. Without the
  // no-terminator flag, a two-byte code would be followed by a NUL beyond the end of native.
  UxsConversionSettings settings{-1, 1, -1, UXS_CONVERT_NO_TERMINATOR, 0, 0, 0};
  unsigned char native[2];
  const int written = UxsConvertUxsToNative(bytes, native, &settings);
  // The negative results include UXS_CHARACTERS_REPLACED, so a code page that merely substitutes
  // the character does not count as carrying it.
  if (written < 0 || written != settings.outputUsed) return false;
  if (!roundTrip) return true;
  unsigned char uxs[4];
  const int back = UxsConvertNativeToUxs(native, uxs, &settings);
  return back >= 0 && back == settings.outputUsed && uxs[0] == bytes[0] && (back == 1 || uxs[1] == bytes[1]);
}

// Tries the index that last succeeded, then the hint, then the whole catalogue from 0. The
// remembered index therefore wins over the hint when both carry the character. There is one exit,
// so the converter and both handlers are put back whatever the outcome.
int UxsFindConverterIndex(const unsigned char* bytes, UxsConverterIndex hint, bool roundTrip) {
  const UxsConverterIndex current = UxsGetCurrentConverterIndex();
  const UxsUtftModeHandler mode = UxsSetUtftModeHandler(UtftModeOff);              // the way back yields classic UXS
  const UxsConversionErrorHandler errors = UxsSetConversionErrorHandler(nullptr);  // failing probes stay silent
  int result = -1;
  if (sIndexFoundLast != -1 &&
      UxsTryConverterIndex(static_cast<UxsConverterIndex>(sIndexFoundLast), bytes, roundTrip)) {
    result = sIndexFoundLast;
  } else if (hint != sIndexFoundLast && (sIndexFoundLast = hint, UxsTryConverterIndex(hint, bytes, roundTrip))) {
    result = hint;
  } else {
    for (int index = 0; index < UxsGetConverterCount() && result == -1; ++index) {
      sIndexFoundLast = index;
      if (UxsTryConverterIndex(static_cast<UxsConverterIndex>(index), bytes, roundTrip)) result = index;
    }
    // Forgetting the last failed index makes the next call begin with its own hint.
    if (result == -1) sIndexFoundLast = -1;
  }
  UxsSetCurrentConverterIndex(current);
  UxsSetUtftModeHandler(mode);
  UxsSetConversionErrorHandler(errors);
  return result;
}

}  // namespace

extern "C" {

// Works in place and stops at a NUL or after count bytes. Bytes below 0x80 pass without asking the
// converter.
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
      // The bounds test comes before the read of the second byte, so a lead byte at the very end
      // is blanked.
      if (p + 1 < count && text[p + 1] != 0 && current.LastUnitIsCorrect(CDbcs_Pair{byte, text[p + 1], &current})) {
        p += 2;
        continue;
      }
    } else if (current.IsSingleByte(byte)) {
      p += 1;
      continue;
    }
    // Only this byte is blanked. If a lead byte is followed by an A that it can't pair with, the A
    // is examined afresh and stays.
    text[p] = 0x20;
    // Zero can stand for "none yet" because positions are 1-based.
    if (first == 0) first = p + 1;
    p += 1;
  }
  return first;
}

int UxsWcLegacyWidth(UxsWideChar character) {
  const CDbcs_Converter& current = *CDbcs_Converter::sCurrentConverter;
  // An ASCII byte is one column on every display; it has no point in the script's table.
  if (character < 0x80) return 1;
  // A single byte from 0x80 up is read in the script of the current converter's single-byte UXS
  // converter, then carried over to the current native code.
  if (character <= 0xFF) {
    const CDbcs_Converter& native = *current.GetSingleByteUxs_Converter()->NativeConverter();
    return NativeWcLegacyWidth(WideOfPoint(native, native.RepertoirePoint(static_cast<uint8_t>(character))));
  }
  const uint8_t b1 = static_cast<uint8_t>(character >> 16);
  const uint8_t b2 = static_cast<uint8_t>(character >> 8);
  const uint8_t b3 = static_cast<uint8_t>(character);
  if (b1 < 0xBC) {
    // b1 and b2 select the code page, and b2 and b3 are the character's native pair in it.
    const CDbcs_Converter& native = *SelectDbcsUxsConverter(b1, b2)->NativeConverter();
    return NativeWcLegacyWidth(WideOfPoint(native, native.PairToRepertoire(CDbcs_Pair{b2, b3, &native})));
  }
  // This range is decoded as a Unicode value from all four bytes, so it reaches the repertoire
  // through the catalog instead of through another code page.
  if (b1 <= 0xBF) {
    const uint8_t bytes[4] = {cUxsLead, b1, b2, b3};
    const uint16_t point = current.Repertoire()->CatalogToPoint(CRuntimeCatalog::UnicodeToCatalog(UtftValue(bytes)));
    return NativeWcLegacyWidth(current.RepertoireToWideCharacter(point));
  }
  return 1;
}

int UxsFindUxs(UxsWideChar character, UxsConverterIndex hint) {
  if (character <= 0xFF) {
    const unsigned char byte = static_cast<unsigned char>(character);
    return UxsFindConverterIndex(&byte, hint, true);
  }
  const unsigned char bytes[4] = {static_cast<unsigned char>(character >> 24),
                                  static_cast<unsigned char>(character >> 16),
                                  static_cast<unsigned char>(character >> 8), static_cast<unsigned char>(character)};
  if (bytes[1] < 0xBC) return UxsFindConverterIndex(bytes, hint, true);
  // No round trip here: with UTF-T mode off the way back yields classic UXS, which could not match
  // these bytes.
  if (bytes[1] <= 0xBF) return UxsFindConverterIndex(bytes, hint, false);
  return -1;  // beyond the Basic Multilingual Plane no code page carries it
}

}  // extern "C"
