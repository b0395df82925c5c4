// Native converters: one code page each, mapping native bytes to points of a
// runtime repertoire and back. The catalogue makes one of them current.
#ifndef ZAMO_MB_UTFT_CDBCS_CONVERTER_H
#define ZAMO_MB_UTFT_CDBCS_CONVERTER_H

#include <cstdint>

#include "mb/utft/RuntimeRepertoire/CRuntimeRepertoire.h"

class CDbcs_Converter;
class CUxs_Converter;

// A decoded double-byte character: lead byte, trail byte, and who decoded it.
struct CDbcs_Pair {
  uint8_t lead;
  uint8_t trail;
  const CDbcs_Converter* converter;
};

// Native wide character: 0 no native form, 1 a repertoire character the code
// page lacks (ISO 8859 only), 2-0xFF one byte, above two bytes (high first).
inline constexpr uint16_t cNoNativeForm = 0;
inline constexpr uint16_t cNotInCodePage = 1;

class CDbcs_Converter {
 public:
  CDbcs_Converter(const CUxs_Converter* uxsConverter, const char* description, uint8_t ambiguousWidth,
                  int32_t ebcdicCcsid, uint8_t multibyte, const CRuntimeRepertoire* repertoire)
      : mUxsConverter(uxsConverter),
        mDescription(description),
        mAmbiguousWidth(ambiguousWidth),
        mEbcdicCcsid(ebcdicCcsid),
        mMultibyte(multibyte),
        mRepertoire(repertoire) {}
  virtual ~CDbcs_Converter() = default;

  virtual bool IsLeadByte(uint8_t) const { return false; }
  virtual bool IsSingleByte(uint8_t) const { return true; }
  virtual bool IsCombining(uint8_t) const { return false; }
  virtual uint8_t CombiningClass(uint8_t) const { return 0; }
  virtual uint16_t RepertoirePoint(uint8_t byte) const = 0;
  virtual bool LastUnitIsCorrect(const CDbcs_Pair&) const { return true; }
  virtual bool PairIsCombining(const CDbcs_Pair&) const { return false; }
  virtual uint8_t PairToCombiningClass(const CDbcs_Pair&) const { return 0; }
  virtual uint16_t PairToRepertoire(const CDbcs_Pair& pair) const = 0;
  virtual uint8_t LegacyWidth(const CDbcs_Pair&) const { return 2; }
  virtual uint16_t ReplacementWideCharacter() const { return '?'; }
  virtual uint16_t RepertoireToWideCharacter(const uint16_t& point) const = 0;
  // While a double-byte converter is current, UXS high bytes are ISO 8859-1.
  virtual const CUxs_Converter* const& GetSingleByteUxs_Converter() const;
  virtual const CUxs_Converter* const& GetNonIsoUxs_Converter() const;
  virtual bool IsHighAsciiCompatible(const CDbcs_Converter*) const { return false; }

  const CUxs_Converter* UxsConverter() const { return mUxsConverter; }
  const char* Description() const { return mDescription; }
  uint8_t AmbiguousWidth() const { return mAmbiguousWidth; }
  int32_t EbcdicCcsid() const { return mEbcdicCcsid; }
  uint8_t Multibyte() const { return mMultibyte; }
  const CRuntimeRepertoire* Repertoire() const { return mRepertoire; }

  static const CDbcs_Converter* sCurrentConverter;

 protected:
  const CUxs_Converter* mUxsConverter;
  const char* mDescription;
  uint8_t mAmbiguousWidth;
  int32_t mEbcdicCcsid;
  uint8_t mMultibyte;
  const CRuntimeRepertoire* mRepertoire;
};

// The ISO 8859 layout of a script: bytes 0x80-0xFF are points 0-127.
class CIso8859n_Converter : public CDbcs_Converter {
 public:
  CIso8859n_Converter(const CUxs_Converter* uxsConverter, const CUxs_Converter* nonIsoUxsConverter,
                      const CRuntimeRepertoire* repertoire, bool hasCombining, const char* description)
      : CDbcs_Converter(uxsConverter, description, 1, 37, 0, repertoire),
        mHasCombining(hasCombining ? 1 : 0),
        mNonIsoUxsConverter(nonIsoUxsConverter) {}

  bool IsCombining(uint8_t byte) const override;
  uint8_t CombiningClass(uint8_t byte) const override;
  // The 128 points are the bytes 80-FF; an ASCII byte is no point of the table.
  uint16_t RepertoirePoint(uint8_t byte) const override {
    return byte >= 0x80 ? static_cast<uint16_t>(byte - 0x80) : cNoPoint;
  }
  bool PairIsCombining(const CDbcs_Pair& pair) const override;
  uint8_t PairToCombiningClass(const CDbcs_Pair& pair) const override;
  // Reads the payload of 9B 9C 9D xx: the pair (9D, xx) is point xx - 0x40; a payload
  // outside 40-BF lies beyond the 128 points and is no character.
  uint16_t PairToRepertoire(const CDbcs_Pair& pair) const override {
    return pair.trail >= 0x40 && pair.trail < 0xC0 ? static_cast<uint16_t>(pair.trail - 0x40) : cNoPoint;
  }
  uint8_t LegacyWidth(const CDbcs_Pair&) const override { return 1; }
  uint16_t RepertoireToWideCharacter(const uint16_t& point) const override;
  const CUxs_Converter* const& GetSingleByteUxs_Converter() const override { return mUxsConverter; }
  const CUxs_Converter* const& GetNonIsoUxs_Converter() const override { return mNonIsoUxsConverter; }
  bool IsHighAsciiCompatible(const CDbcs_Converter* other) const override;

 protected:
  // A code page converter takes every field of its ISO 8859 converter.
  CIso8859n_Converter(const CIso8859n_Converter& iso, const char* description) : CIso8859n_Converter(iso) {
    mDescription = description;
  }
  CIso8859n_Converter(const CIso8859n_Converter&) = default;

  uint8_t mHasCombining;
  const CUxs_Converter* mNonIsoUxsConverter;
};

// A Windows code page over the repertoire of its ISO 8859 companion.
class CSingleByteCodePage_Converter : public CIso8859n_Converter {
 public:
  CSingleByteCodePage_Converter(const CIso8859n_Converter& iso, const char* description,
                                const CRuntimeSingleByteCodePage* codePage)
      : CIso8859n_Converter(iso, description), mCodePage(codePage) {}

  uint16_t RepertoirePoint(uint8_t byte) const override { return mCodePage->nativeToRepertoire[byte - 0x80]; }
  uint16_t RepertoireToWideCharacter(const uint16_t& point) const override;

 private:
  const CRuntimeSingleByteCodePage* mCodePage;
};

// Maps nothing: the meaning of UXS four-byte forms under unassigned selectors.
class CUnassigned_Converter : public CDbcs_Converter {
 public:
  CUnassigned_Converter(const CUxs_Converter* uxsConverter, const char* description,
                        const CRuntimeRepertoire* repertoire, uint8_t ambiguousWidth = 2, uint8_t multibyte = 1,
                        int32_t ebcdicCcsid = 37)
      : CDbcs_Converter(uxsConverter, description, ambiguousWidth, ebcdicCcsid, multibyte, repertoire) {}

  uint16_t RepertoirePoint(uint8_t) const override { return cNoPoint; }
  uint16_t PairToRepertoire(const CDbcs_Pair&) const override { return cNoPoint; }
  uint16_t RepertoireToWideCharacter(const uint16_t&) const override { return cNoNativeForm; }

  static const CUnassigned_Converter cSingleton;
};

extern const CIso8859n_Converter sIso88591_Converter;

// Whether the converter is the catalogue's converter at the current index: only those have
// the complete tables that the fast runs derive their own from.
bool IsCurrentCatalogueConverter(const CDbcs_Converter& converter);
extern const CSingleByteCodePage_Converter sSingleByteCodePage1252_Converter;
extern const CIso8859n_Converter sNonIso_Converter;
extern const CIso8859n_Converter sNonIso_ConverterAlternative;

#endif
