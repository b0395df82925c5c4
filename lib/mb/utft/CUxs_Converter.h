// UXS-side converters: give UXS high bytes and four-byte forms their meaning
// through a paired native converter, and write repertoire points as UXS.
#ifndef ZAMO_MB_UTFT_CUXS_CONVERTER_H
#define ZAMO_MB_UTFT_CUXS_CONVERTER_H

#include <atomic>
#include <cstdint>
#include <mutex>

class CDbcs_Converter;
class CUxs_Converter;

// One UXS character: its one or four bytes (unused bytes 0) and the
// UXS-side converter that gives it its meaning (high-ASCII and DBCS only).
struct CUxsCharacter {
  uint8_t bytes[4] = {0, 0, 0, 0};
  const CUxs_Converter* converter = nullptr;
};

// Shortcuts of the fast runs for the single bytes of a script, derived from
// the full rules on first use; 0 sends the character down the full road.
struct CUxsSingleByteTables {
  uint8_t fromUnicode[256];               // U+0000-U+00FF: its classic single UXS byte (U+007F, the meta max, 0)
  uint8_t fromUnicodeHoldingBlanks[256];  // the same with the blank 0, for conversions that hold blanks
  uint16_t toUnicode[256];                // UXS byte: its code point (0 for NUL, LDC, code features, 9B, combining)
};

class CUxs_Converter {
 public:
  CUxs_Converter(const CDbcs_Converter* nativeConverter, const char* description)
      : mNativeConverter(nativeConverter), mDescription(description) {}
  virtual ~CUxs_Converter() = default;

  // Leaves a character with first byte 0 when the point has no UXS form.
  virtual void RepertoireToUxsCharacter(const uint16_t& point, CUxsCharacter& character) const;
  virtual void SetReplacementUxsCharacter(CUxsCharacter& character) const;
  virtual bool IsHighAsciiCompatible(const CDbcs_Converter* other) const;
  virtual const CUxsSingleByteTables* SingleByteTables() const { return nullptr; }

  const CDbcs_Converter* NativeConverter() const { return mNativeConverter; }
  const char* Description() const { return mDescription; }

 private:
  const CDbcs_Converter* mNativeConverter;
  const char* mDescription;
};

class CUxs_Unassigned_Converter : public CUxs_Converter {
 public:
  using CUxs_Converter::CUxs_Converter;
  static const CUxs_Unassigned_Converter cSingleton;
};

// The single bytes of an ISO 8859 script; code page characters the layout
// lacks travel as 9B 9C 9D xx.
class CUxs_Iso8859n_Converter : public CUxs_Converter {
 public:
  CUxs_Iso8859n_Converter(const CDbcs_Converter* nativeConverter, const CDbcs_Converter* codePageConverter,
                          const char* description)
      : CUxs_Converter(nativeConverter, description), mCodePageConverter(codePageConverter) {}

  void RepertoireToUxsCharacter(const uint16_t& point, CUxsCharacter& character) const override;
  bool IsHighAsciiCompatible(const CDbcs_Converter* other) const override;
  const CUxsSingleByteTables* SingleByteTables() const override;

 private:
  const CDbcs_Converter* mCodePageConverter;
  mutable std::once_flag mTablesOnce;
  mutable std::atomic<bool> mTablesReady{false};  // read first: call_once costs a thread-local look-up
  mutable CUxsSingleByteTables mTables{};
};

extern const CUxs_Converter sUxs_NonIso_Converter;
extern const CUxs_Converter sUxs_NonIso_ConverterAlternative;
extern const CUxs_Iso8859n_Converter sUxs_Iso88591_Converter;

#endif
