// Character data behind the native converters: the catalogue of Unicode
// characters, the per-script runtime repertoires (point <-> catalogue index)
// and the tables of the Windows single-byte code pages.
#ifndef ZAMO_MB_UTFT_RUNTIMEREPERTOIRE_CRUNTIMEREPERTOIRE_H
#define ZAMO_MB_UTFT_RUNTIMEREPERTOIRE_CRUNTIMEREPERTOIRE_H

#include <cstdint>

inline constexpr uint16_t cNoPoint = 0xFFFF;
inline constexpr uint16_t cNoCatalogIndex = 0xFFFF;

// Every character any repertoire holds, once. Unicode 0 means "none".
class CRuntimeCatalog {
 public:
  static const uint16_t sCatalogToUnicode[];
  static const uint32_t sCatalogSize;
  static const uint16_t sUnicodeToCatalogOffsets[4096];
  static const uint16_t sUnicodeToCatalog[];
  static const uint32_t sUnicodeToCatalogSize;

  static uint16_t UnicodeToCatalog(uint32_t u) {
    if (u > 0xFFFF) return cNoCatalogIndex;
    return sUnicodeToCatalog[sUnicodeToCatalogOffsets[u >> 4] + (u & 0xF)];
  }
  static uint32_t CatalogToUnicode(uint16_t index) { return index == cNoCatalogIndex ? 0 : sCatalogToUnicode[index]; }
};

class CRuntimeRepertoire {
 public:
  struct TRepertoirePointRange {
    uint16_t first;
    uint16_t last;
  };
  struct TRepertoirePointCombiningClass {
    uint16_t point;
    uint8_t combiningClass;
  };

  // windowSize 0 (the non-ISO repertoires) gives a window that is never searched.
  CRuntimeRepertoire(const uint16_t* repertoireToCatalog, const uint16_t* catalogToRepertoire, uint16_t windowSize,
                     uint8_t maximallyCollatingPoint, const TRepertoirePointRange* ranges = nullptr,
                     uint8_t rangeCount = 0, const TRepertoirePointCombiningClass* classes = nullptr,
                     uint8_t classCount = 0);
  virtual ~CRuntimeRepertoire() = default;

  uint16_t PointToCatalog(uint16_t point) const {
    return point == cNoPoint ? cNoCatalogIndex : mRepertoireToCatalog[point];
  }
  uint16_t CatalogToPoint(uint16_t index) const {
    if (mCatalogToRepertoire == nullptr || index < mFirst || index > mLast) return cNoPoint;
    return mCatalogToRepertoire[index - mFirst];
  }
  // The Unicode code point of a point, 0 when it holds no character.
  uint32_t PointToUnicode(uint16_t point) const { return CRuntimeCatalog::CatalogToUnicode(PointToCatalog(point)); }
  uint16_t FirstCatalogIndex() const { return mFirst; }
  uint16_t LastCatalogIndex() const { return mLast; }

  bool IsCombining(const uint16_t& point) const;
  uint8_t RepertoireToCombiningClass(const uint16_t& point) const;
  bool HasCombiningCharacters() const { return mRangeCount != 0; }

  uint8_t MaximallyCollatingPoint() const { return mMaximallyCollatingPoint; }
  void SetMaximallyCollatingPoint(uint8_t point) { mMaximallyCollatingPoint = point; }

 private:
  const uint16_t* mRepertoireToCatalog;
  const uint16_t* mCatalogToRepertoire;
  uint16_t mFirst;
  uint16_t mLast;
  uint8_t mMaximallyCollatingPoint;
  const TRepertoirePointRange* mRanges;
  uint8_t mRangeCount;
  const TRepertoirePointCombiningClass* mClasses;
  uint8_t mClassCount;
};

// The type that marks a script with combining marks (Arabic, Hebrew, Thai).
class CRuntimeRepertoireWithCombiningCharacters : public CRuntimeRepertoire {
 public:
  using CRuntimeRepertoire::CRuntimeRepertoire;
};

// A Windows code page beside the ISO layout of its script.
struct CRuntimeSingleByteCodePage {
  const uint8_t* repertoireToNative;  // 128 entries: ISO layout point -> code page byte, 0 none
  const uint8_t* nativeToRepertoire;  // 128 entries: code page byte - 0x80 -> point
};

// The repertoire and code page records, one per script, built at load.
extern CRuntimeRepertoire sRuntimeRepertoire_Latin1;
extern CRuntimeRepertoire sRuntimeRepertoire_Latin2;
extern CRuntimeRepertoire sRuntimeRepertoire_Cyrillic;
extern CRuntimeRepertoireWithCombiningCharacters sRuntimeRepertoire_Arabic;
extern CRuntimeRepertoire sRuntimeRepertoire_Greek;
extern CRuntimeRepertoireWithCombiningCharacters sRuntimeRepertoire_Hebrew;
extern CRuntimeRepertoire sRuntimeRepertoire_Latin5;
extern CRuntimeRepertoireWithCombiningCharacters sRuntimeRepertoire_Thai;
extern CRuntimeRepertoire sRuntimeRepertoire_BalticRim;
extern CRuntimeRepertoire sRuntimeRepertoire_NonIso;
extern CRuntimeRepertoire sRuntimeRepertoire_NonIsoAlternative;
extern CRuntimeRepertoire sRuntimeRepertoire_Japanese;
extern CRuntimeRepertoire sRuntimeRepertoire_Korean;
extern CRuntimeRepertoire sRuntimeRepertoire_Johab;
extern CRuntimeRepertoire sRuntimeRepertoire_SimplifiedChinese;
extern CRuntimeRepertoire sRuntimeRepertoire_TraditionalChinese;
extern const CRuntimeSingleByteCodePage sRuntimeSingleByteCodePage1250_Latin2;
extern const CRuntimeSingleByteCodePage sRuntimeSingleByteCodePage1251_Cyrillic;
extern const CRuntimeSingleByteCodePage sRuntimeSingleByteCodePage1252_Latin1;
extern const CRuntimeSingleByteCodePage sRuntimeSingleByteCodePage1253_Greek;
extern const CRuntimeSingleByteCodePage sRuntimeSingleByteCodePage1254_Latin5;
extern const CRuntimeSingleByteCodePage sRuntimeSingleByteCodePage1255_Hebrew;
extern const CRuntimeSingleByteCodePage sRuntimeSingleByteCodePage1256_Arabic;
extern const CRuntimeSingleByteCodePage sRuntimeSingleByteCodePage1257_BalticRim;
extern const CRuntimeSingleByteCodePage sRuntimeSingleByteCodePage874_Thai;

#endif
