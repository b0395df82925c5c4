// UXS decoding and encoding, and the native encoder fed by both UXS and Unicode.
#include "mb/utft/CUxsCodec.h"

#include <cstdio>

#include "mb/utft/CConversionHandlers.h"
#include "mb/utft/CDbcs_Formatted.h"
#include "mb/utft/CNativeCodec.h"
#include "mb/utft/CUxs_DoubleByteConverters.h"

// Reads UXS and native text one character at a time, and writes code points or decoded characters
// as UXS or native bytes. The decoders consume input through cursor and left, classify the
// character and report faults through PipelineError. The encoders pass their bytes to a sink, with
// blanks going to StoreBlank. Differing repertoires are bridged by catalogue indexes, and a
// character without a target form is replaced and noted in state.replaced. The UXS decoder
// consults the current converter as it runs, while the encoders keep the converters given at
// construction.
const uint16_t sLineDrawingToUnicode[11] = {0x250C, 0x2510, 0x2514, 0x2518, 0x252C, 0x2524,
                                            0x251C, 0x2534, 0x2500, 0x2502, 0x253C};
// Indexed by (((u & 0xFF) + 2) >> 2) & 0x0F for the eleven LDC code points.
const uint8_t sUnicodeToLineDrawing[16] = {0x88, 0x89, 0x00, 0x80, 0x81, 0x82, 0x83, 0x86,
                                           0x00, 0x85, 0x00, 0x84, 0x00, 0x87, 0x00, 0x8A};

namespace {

// The bytes of a faulty UXS character read so far (the missing one as 00).
struct CUxs_Formatted {
  // The longest text is eight hex digits, six characters of suffix and the terminator, 15 bytes in
  // all.
  char text[16];
  CUxs_Formatted(const uint8_t* bytes, unsigned count) {
    static const char* const formats[] = {"%02X (UXS)", "%02X%02X (UXS)", "%02X%02X%02X (UXS)",
                                          "%02X%02X%02X%02X (UXS)"};
    // The format picks how many bytes are printed, so count must be 1 to 4; surplus arguments are
    // ignored.
    std::snprintf(text, sizeof text, formats[count - 1], bytes[0], bytes[1], bytes[2], bytes[3]);
  }
};

}  // namespace

const CUxs_Converter* SelectDbcsUxsConverter(uint8_t selector, uint8_t third) {
  // The third byte matters only for selectors 0x23 and 0x9C. An unknown selector gets the
  // unassigned converter rather than null, so the decoder still accepts the character.
  switch (selector) {
    case 0x21:
      return &CUxs_Kanji_Converter::cSingleton;
    case 0x23:
      if (third == 0x21) return &CUxs_HalfWidthJapanese_Converter::cSingleton;
      return &CUxs_Unassigned_Converter::cSingleton;
    case 0x25:
      return &CUxs_SimplifiedChinese_Converter::cSingleton;
    case 0x27:
      return &CUxs_TraditionalChinese_Converter::cSingleton;
    case 0x31:
      return &CUxs_Korean_Converter::cSingleton;
    case 0x32:
      return &CUxs_Johab_Converter::cSingleton;
    case 0x9C:
      return third == 0x9D ? CDbcs_Converter::sCurrentConverter->GetNonIsoUxs_Converter()
                           : &CUxs_Unassigned_Converter::cSingleton;
    default:
      return &CUxs_Unassigned_Converter::cSingleton;
  }
}

bool CNativeDecoder::Next(CNativeDecoded& decoded, CPipelineState& state) {
  const uint8_t first = *cursor++;
  --left;
  decoded.bytes[0] = first;
  if (first < 0x80) {
    decoded.kind = ENativeClass::Ascii;
    return true;
  }
  if (mConverter.IsLeadByte(first)) {
    // The pair is built before the end check so that the error report can show it, with 0 for the
    // missing trail byte.
    const CDbcs_Pair pair{first, left != 0 ? *cursor : uint8_t{0}, &mConverter};
    if (left == 0) {
      PipelineError(state, cPrematureEnd, CDbcs_Formatted(pair).text);
      return false;
    }
    ++cursor;
    --left;
    decoded.bytes[1] = pair.trail;
    if (pair.trail == 0 || !mConverter.LastUnitIsCorrect(pair)) {
      PipelineError(state, cIncorrectlyTerminated, CDbcs_Formatted(pair).text);
      return false;
    }
    decoded.kind = ENativeClass::Pair;
    return true;
  }
  if (mConverter.IsSingleByte(first)) {
    decoded.kind = ENativeClass::HighAscii;
    return true;
  }
  PipelineError(state, cIncorrectScalarValue, CDbcs_Formatted(first, &mConverter).text);
  return false;
}

// The first byte is read without a check, so at least one byte must be left. The converter is set
// only for HighAscii and Dbcs; for other kinds it must not be relied on.
bool CUxsDecoder::Next(CUxsDecoded& decoded, CPipelineState& state) {
  uint8_t* bytes = decoded.character.bytes;
  const uint8_t first = *cursor++;
  --left;
  bytes[0] = first;
  if (first != cUxsLead) {
    if (first < 0x80) {
      decoded.kind = EUxsClass::Ascii;
    } else if (first <= 0x8A) {
      decoded.kind = EUxsClass::LineDrawing;
    } else if (first <= 0x9A) {
      decoded.kind = EUxsClass::CodeFeature;
    } else {
      decoded.kind = EUxsClass::HighAscii;
      decoded.character.converter = CDbcs_Converter::sCurrentConverter->GetSingleByteUxs_Converter();
    }
    return true;
  }
  for (unsigned i = 1; i < 4; ++i) {
    if (left == 0) {
      bytes[i] = 0;
      PipelineError(state, cPrematureEnd, CUxs_Formatted(bytes, i + 1).text);
      return false;
    }
    bytes[i] = *cursor++;
    --left;
    // No byte of a four-byte character may be zero. The zero has already been consumed when the
    // error is reported.
    if (bytes[i] == 0) {
      PipelineError(state, cIncorrectlyTerminated, CUxs_Formatted(bytes, i + 1).text);
      return false;
    }
  }
  if (bytes[1] < 0xBC) {
    decoded.kind = EUxsClass::Dbcs;
    decoded.character.converter = SelectDbcsUxsConverter(bytes[1], bytes[2]);
  } else {
    // The second bytes BC to BF cover exactly U+0000 to U+FFFF: BC gives 0x3C << 14 = 0xF0000,
    // which UtftValue subtracts again.
    decoded.kind = bytes[1] <= 0xBF ? EUxsClass::UtftBmp : EUxsClass::Utft;
  }
  return true;
}

CUxsEncoder::CUxsEncoder(unsigned char* output, const UxsConversionSettings& settings, bool utftMode,
                         const CDbcs_Converter& current)
    : sink(output, settings),
      mUtftMode(utftMode),
      mMapLineDrawing((settings.flags & UXS_CONVERT_NO_LINE_DRAWING) == 0),
      mUxsConverter(current.UxsConverter()),
      mRepertoire(current.UxsConverter()->NativeConverter()->Repertoire()) {
  const unsigned char blank = 0x20, nul = 0;
  sink.SetForms(&blank, 1, &nul, 1);
}

void CUxsEncoder::PutByte(uint8_t byte) {
  if (byte == 0x20) {
    sink.StoreBlank();
  } else {
    sink.StoreUnit(byte);
  }
}

// The value is packed with the lead byte in its top eight bits, so it is written from the highest
// byte down.
void CUxsEncoder::PutFour(uint32_t value) {
  const unsigned char item[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                 static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  sink.StoreItem(item, 4);
}

void CUxsEncoder::PutCodePoint(uint32_t u, CPipelineState& state) {
  if (u < cSingleByteMetaMax) {
    PutByte(static_cast<uint8_t>(u));
  } else if (u == cSingleByteMetaMax) {
    PutByte(CSingleByteMetaMaxToUxs::Lookup());
  } else if (mMapLineDrawing && IsAmbiguousLineDrawing(u)) {
    // U+2518 gives (0x18 + 2) >> 2 = 6, and entry 6 is 0x83. Other code points share these
    // indexes, U+2501 landing on that of U+2500, so the exact test must come first.
    sink.StoreUnit(sUnicodeToLineDrawing[(((u & 0xFF) + 2) >> 2) & 0x0F]);
  } else if (u >= 0xF8E0 && u <= 0xF8EF) {
    // Inverse of adding sU_CodeFeature_Offset: U+F8E0 becomes 0x8B and U+F8EF becomes 0x9A.
    sink.StoreUnit(static_cast<unsigned char>(0x8B + (u - 0xF8E0)));
  } else if (u == cMetaMax) {
    const uint32_t metaMax = CMetaMaxToUxs::Lookup();
    if (metaMax <= 0xFF) {
      PutByte(static_cast<uint8_t>(metaMax));
    } else {
      PutFour(metaMax);
    }
  } else if (mUtftMode) {
    // U+20AC becomes 9B BC C1 AC. Each byte after the lead has its top bit set, so none can be
    // zero.
    const unsigned char item[4] = {cUxsLead, UtftByte2(u), UtftByte3(u), UtftByte4(u)};
    sink.StoreItem(item, 4);
  } else {
    CUxsCharacter character;
    mUxsConverter->RepertoireToUxsCharacter(mRepertoire->CatalogToPoint(CRuntimeCatalog::UnicodeToCatalog(u)),
                                            character);
    SendUxsCharacter(character, state);
  }
}

void CUxsEncoder::PutNativeClassic(const CDbcs_Converter& native, uint16_t point, CPipelineState& state) {
  // A point is meaningful only within its own repertoire; the catalogue index is the common ground
  // between two of them.
  if (native.Repertoire() != mRepertoire) {
    point = mRepertoire->CatalogToPoint(native.Repertoire()->PointToCatalog(point));
  }
  CUxsCharacter character;
  mUxsConverter->RepertoireToUxsCharacter(point, character);
  SendUxsCharacter(character, state);
}

void CUxsEncoder::SendUxsCharacter(CUxsCharacter& character, CPipelineState& state) {
  // A zero first byte marks a character without a UXS form. The converter recorded in the
  // character supplies the replacement, or the encoder's own if none is recorded.
  if (character.bytes[0] == 0) {
    const CUxs_Converter* converter = character.converter != nullptr ? character.converter : mUxsConverter;
    converter->SetReplacementUxsCharacter(character);
    state.replaced = true;
  }
  if (character.bytes[0] == cUxsLead) {
    sink.StoreItem(character.bytes, 4);
  } else {
    PutByte(character.bytes[0]);
  }
}

CNativeEncoder::CNativeEncoder(unsigned char* output, const UxsConversionSettings& settings,
                               const CDbcs_Converter& target)
    : sink(output, settings), mTarget(target) {
  const unsigned char blank = 0x20, nul = 0;
  sink.SetForms(&blank, 1, &nul, 1);
}

uint16_t CNativeEncoder::CatalogToWide(uint16_t catalogIndex) const {
  return mTarget.RepertoireToWideCharacter(mTarget.Repertoire()->CatalogToPoint(catalogIndex));
}

void CNativeEncoder::PutWide(uint16_t wide, CPipelineState& state) {
  // Both special values must be exchanged before the width test, which would otherwise write them
  // out as bytes. One yields the target's replacement character, the other a blank that then takes
  // the StoreBlank path.
  if (wide == cNoNativeForm) {
    wide = mTarget.ReplacementWideCharacter();
    state.replaced = true;
  } else if (wide == cNotInCodePage) {
    wide = 0x20;
    state.replaced = true;
  }
  if (wide > 0xFF) {
    const unsigned char pair[2] = {static_cast<unsigned char>(wide >> 8), static_cast<unsigned char>(wide)};
    sink.StoreItem(pair, 2);
  } else if (wide == 0x20) {
    sink.StoreBlank();
  } else {
    sink.StoreUnit(static_cast<unsigned char>(wide));
  }
}

void CNativeEncoder::PutCodePoint(uint32_t u, CPipelineState& state) {
  if (u < cSingleByteMetaMax) {
    if (u == 0x20) {
      sink.StoreBlank();
    } else {
      sink.StoreUnit(static_cast<unsigned char>(u));
    }
  } else if (u == cSingleByteMetaMax) {
    const uint8_t metaMax = CSingleByteMetaMaxToNative::Lookup();
    if (metaMax == 0x20) {
      sink.StoreBlank();
    } else {
      sink.StoreUnit(metaMax);
    }
  } else if (u == cMetaMax) {
    PutWide(CMetaMaxToNative::Lookup(), state);
  } else {
    PutWide(CatalogToWide(CRuntimeCatalog::UnicodeToCatalog(u)), state);
  }
}

void CNativeEncoder::PutUxs(const CUxsDecoded& decoded, CPipelineState& state) {
  const uint8_t* b = decoded.character.bytes;
  switch (decoded.kind) {
    case EUxsClass::Ascii:  // 0x7F is an ordinary character in UXS
      if (b[0] == 0x20) {
        sink.StoreBlank();
      } else {
        sink.StoreUnit(b[0]);
      }
      return;
    case EUxsClass::LineDrawing:
      // The decoder assigns this kind only to 0x80 to 0x8A, which keeps the index within the
      // eleven entries.
      PutWide(CatalogToWide(CRuntimeCatalog::UnicodeToCatalog(sLineDrawingToUnicode[b[0] - 0x80])), state);
      return;
    case EUxsClass::CodeFeature:
      PutWide(CatalogToWide(CRuntimeCatalog::UnicodeToCatalog(sU_CodeFeature_Offset + b[0])), state);
      return;
    case EUxsClass::UtftBmp:
    case EUxsClass::Utft:
      PutWide(CatalogToWide(CRuntimeCatalog::UnicodeToCatalog(UtftValue(b))), state);
      return;
    case EUxsClass::HighAscii:
    case EUxsClass::Dbcs: {
      const CDbcs_Converter& native = *decoded.character.converter->NativeConverter();
      const uint16_t point = decoded.kind == EUxsClass::HighAscii
                                 ? native.RepertoirePoint(b[0])
                                 : native.PairToRepertoire(CDbcs_Pair{b[2], b[3], &native});
      // With a shared repertoire the point is used directly, without the detour through the
      // catalogue.
      if (native.Repertoire() == mTarget.Repertoire()) {
        PutWide(mTarget.RepertoireToWideCharacter(point), state);
      } else {
        PutWide(CatalogToWide(native.Repertoire()->PointToCatalog(point)), state);
      }
      return;
    }
  }
}
