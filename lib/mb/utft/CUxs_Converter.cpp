// Operations and objects of the UXS-side converters.
#include "mb/utft/CUxs_Converter.h"

#include <cstring>

#include "mb/utft/CDbcs_Converter.h"
#include "mb/utft/RuntimeRepertoire/CRuntimeRepertoire.h"

// Writes repertoire points of single-byte scripts as UXS characters and builds lookup tables for
// the fast runs. The base class writes nothing for a point and offers a question mark as
// replacement, while the ISO 8859 class asks its native converter for the byte and picks a
// one-byte or a four-byte form. SingleByteTables runs that same conversion over U+0080 to U+00FF
// once per object, so the tables follow the full rules instead of restating them.
void CUxs_Converter::RepertoireToUxsCharacter(const uint16_t&, CUxsCharacter&) const {}

void CUxs_Converter::SetReplacementUxsCharacter(CUxsCharacter& character) const { character.bytes[0] = '?'; }

bool CUxs_Converter::IsHighAsciiCompatible(const CDbcs_Converter*) const { return false; }

void CUxs_Iso8859n_Converter::RepertoireToUxsCharacter(const uint16_t& point, CUxsCharacter& character) const {
  const uint16_t wide = NativeConverter()->RepertoireToWideCharacter(point);
  character.converter = this;
  // The last byte is the point plus 0xC0 modulo 256: point 0x05 gives 0xC5, point 0x45 wraps to
  // 0x05. For cNoNativeForm neither branch runs and the bytes stay as passed in, so the caller
  // must hand over a zeroed character.
  if (wide == cNotInCodePage) {
    character.bytes[0] = 0x9B;
    character.bytes[1] = 0x9C;
    character.bytes[2] = 0x9D;
    character.bytes[3] = static_cast<uint8_t>((point + 0xC0) & 0xFF);
  } else if (wide != cNoNativeForm) {
    character.bytes[0] = static_cast<uint8_t>(wide);
  }
}

bool CUxs_Iso8859n_Converter::IsHighAsciiCompatible(const CDbcs_Converter* other) const {
  return other != nullptr && (other == NativeConverter() || other == mCodePageConverter);
}

const CUxsSingleByteTables* CUxs_Iso8859n_Converter::SingleByteTables() const {
  if (mTablesReady.load(std::memory_order_acquire)) return &mTables;
  // Racing first callers wait here until one has filled the tables; the release store at the end
  // pairs with the acquire load above, so a later caller that skips call_once sees them complete.
  std::call_once(mTablesOnce, [this] {
    const CDbcs_Converter& native = *NativeConverter();
    const CRuntimeRepertoire& repertoire = *native.Repertoire();
    for (unsigned b = 0x01; b < 0x80; ++b) {
      mTables.fromUnicode[b] = b != 0x7F ? static_cast<uint8_t>(b) : 0;
      mTables.toUnicode[b] = static_cast<uint16_t>(b);
    }
    for (unsigned b = 0x80; b < 0x100; ++b) {
      CUxsCharacter character;
      RepertoireToUxsCharacter(repertoire.CatalogToPoint(CRuntimeCatalog::UnicodeToCatalog(b)), character);
      const uint8_t byte = character.bytes[0];
      // A first byte of 0x9B opens a four-byte form, which one table byte cannot hold, so it
      // becomes 0 just like a character without a form.
      mTables.fromUnicode[b] = byte >= 0x9C ? byte : 0;
      const uint8_t uxs = static_cast<uint8_t>(b);
      if (uxs >= 0x9C && !native.IsCombining(uxs)) {
        mTables.toUnicode[b] = static_cast<uint16_t>(repertoire.PointToUnicode(native.RepertoirePoint(uxs)));
      }
    }
    std::memcpy(mTables.fromUnicodeHoldingBlanks, mTables.fromUnicode, sizeof mTables.fromUnicode);
    mTables.fromUnicodeHoldingBlanks[0x20] = 0;
    mTablesReady.store(true, std::memory_order_release);
  });
  return &mTables;
}

// Construction only stores the address of the native converter, so it does not matter which of the
// two objects is initialized first.
const CUxs_Converter sUxs_NonIso_Converter(&sNonIso_Converter, "UXS non-ISO");
const CUxs_Converter sUxs_NonIso_ConverterAlternative(&sNonIso_ConverterAlternative, "UXS non-ISO Alternative");
const CUxs_Unassigned_Converter CUxs_Unassigned_Converter::cSingleton(&CUnassigned_Converter::cSingleton,
                                                                      "Unassigned UXS");
const CUxs_Iso8859n_Converter sUxs_Iso88591_Converter(&sIso88591_Converter, &sSingleByteCodePage1252_Converter,
                                                      "UXS ISO 8859-1");
