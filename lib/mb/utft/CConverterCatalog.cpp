// The converter catalogue: 29 code page names, the current converter, and the
// exported questions about it.
#include <cstring>

#include "mb/utft/CDbcs_Converter.h"
#include "mb/utft/CDoubleByteConverters.h"
#include "mb/utft/CSingleByteConverters.h"
#include "mb/utft/UxsConvert.h"

namespace {

// Maps code page names to converter objects and keeps track of which one is current. A caller
// turns a name into an index with UxsFindConverter and passes it to UxsSetCurrentConverterIndex,
// which updates both the index kept here and the pointer in CDbcs_Converter. Later questions read
// one or the other, so the two must always change together. Several names may share one object, as
// BIG5 and CP950 do, so an index identifies a name while a pointer does not.
struct TConverterRecord {
  const char* name;
  const CDbcs_Converter* converter;
};

// Entry 0 first; entries 1-28 sorted by name as unsigned bytes (binary search).
const TConverterRecord sConverterRecords[] = {
    {"ISO88591", &sIso88591_Converter},
    {"BIG5", &CTraditionalChinese_Converter::cSingleton},
    {"CP1250", &sSingleByteCodePage1250_Converter},
    {"CP1251", &sSingleByteCodePage1251_Converter},
    {"CP1252", &sSingleByteCodePage1252_Converter},
    {"CP1253", &sSingleByteCodePage1253_Converter},
    {"CP1254", &sSingleByteCodePage1254_Converter},
    {"CP1255", &sSingleByteCodePage1255_Converter},
    {"CP1256", &sSingleByteCodePage1256_Converter},
    {"CP1257", &sSingleByteCodePage1257_Converter},
    {"CP1361", &CJohab_Converter::cSingleton},
    {"CP874", &sSingleByteCodePage874_Converter},
    {"CP932", &CCodePage932_Converter::cSingleton},
    {"CP936", &CSimplifiedChinese_Converter::cSingleton},
    {"CP949", &CKorean_Converter::cSingleton},
    {"CP950", &CTraditionalChinese_Converter::cSingleton},
    {"GB2312", &CSimplifiedChinese_Converter::cSingleton},
    {"ISO88592", &sIso88592_Converter},
    {"ISO88595", &sIso88595_Converter},
    {"ISO88596", &sIso88596_Converter},
    {"ISO88597", &sIso88597_Converter},
    {"ISO88598", &sIso88598_Converter},
    {"ISO88599", &sIso88599_Converter},
    {"ISO8859B", &sIso885911_Converter},
    {"ISO8859D", &sIso885913_Converter},
    {"JOHAB", &CJohab_Converter::cSingleton},
    {"KANJIEUC", &CKanjiEuc_Converter::cSingleton},
    {"SHIFTJIS", &CShiftJis_Converter::cSingleton},
    {"WANSUNG", &CKorean_Converter::cSingleton},
};
// One past the last valid index, and therefore also the "not found" answer of UxsFindConverter.
constexpr UxsConverterIndex cConverterCount = sizeof(sConverterRecords) / sizeof(sConverterRecords[0]);
static_assert(cConverterCount == 29);

// Zero matches the load-time value of CDbcs_Converter::sCurrentConverter, the ISO8859-1 object of
// entry 0.
UxsConverterIndex sCurrentConverterIndex = 0;

const CDbcs_Converter& EntryConverter(UxsConverterIndex index) {
  return *sConverterRecords[index < cConverterCount ? index : 0].converter;
}

// A code page converter copies the repertoire pointer of its ISO 8859 converter, so a collating
// point set while CP1252 is current also shows under ISO88591.
CRuntimeRepertoire& CurrentRepertoire() {
  // Repertoire records are the library's own mutable data (the collating point).
  return const_cast<CRuntimeRepertoire&>(*CDbcs_Converter::sCurrentConverter->Repertoire());
}

}  // namespace

// Compares object addresses, so with BIG5 current the converter of CP950 also passes.
bool IsCurrentCatalogueConverter(const CDbcs_Converter& converter) {
  return &EntryConverter(sCurrentConverterIndex) == &converter;
}

extern "C" {

UxsConverterIndex UxsGetConverterCount(void) { return cConverterCount; }

UxsConverterIndex UxsFindConverter(const char* name) {
  // Entry 0 stands outside the sorted part and has to be tested on its own. The comparison is
  // exact, so case matters.
  if (std::strcmp(name, sConverterRecords[0].name) == 0) return 0;
  unsigned start = 1;
  unsigned count = cConverterCount - 1;
  while (count != 0) {
    // For "CP1252" the probes are entries 15 (CP950), 8 (CP1256) and 4, which matches.
    const unsigned middle = start + count / 2;
    const int order = std::strcmp(sConverterRecords[middle].name, name);
    if (order < 0) {
      start = middle + 1;
      // Drops the lower half and the probed entry: from 28 entries starting at 1, a probe at 15
      // leaves 13 starting at 16.
      count = count - count / 2 - 1;
    } else if (order > 0) {
      count = count / 2;
    } else {
      return static_cast<UxsConverterIndex>(middle);
    }
  }
  // Passed on to UxsSetCurrentConverterIndex, this value selects entry 0, so an unknown name falls
  // back to ISO88591.
  return cConverterCount;
}

UxsConverterIndex UxsSetCurrentConverterIndex(UxsConverterIndex index) {
  if (index >= cConverterCount) index = 0;
  const UxsConverterIndex previous = sCurrentConverterIndex;
  sCurrentConverterIndex = index;
  CDbcs_Converter::sCurrentConverter = sConverterRecords[index].converter;
  return previous;
}

UxsConverterIndex UxsGetCurrentConverterIndex(void) { return sCurrentConverterIndex; }

const char* UxsGetConverterName(UxsConverterIndex index) {
  return index < cConverterCount ? sConverterRecords[index].name : "unknown";
}

const char* UxsGetConverterDescription(UxsConverterIndex index) {
  return index < cConverterCount ? sConverterRecords[index].converter->Description() : "unknown";
}

const char* UxsGetCurrentConverterName(void) { return UxsGetConverterName(sCurrentConverterIndex); }

const char* UxsGetCurrentConverterDescription(void) { return CDbcs_Converter::sCurrentConverter->Description(); }

int UxsGetWidthOfAmbiguousEastAsianWidth(void) { return CDbcs_Converter::sCurrentConverter->AmbiguousWidth(); }

int UxsGetEbcdicCCSID(void) { return CDbcs_Converter::sCurrentConverter->EbcdicCcsid(); }

int UxsIsMultibyte(void) { return CDbcs_Converter::sCurrentConverter->Multibyte() != 0 ? 1 : 0; }

int UxsIsHighAsciiCompatible(UxsConverterIndex index) {
  // EntryConverter turns an index out of range into entry 0, so such an index is answered as if
  // ISO88591 had been asked about.
  return CDbcs_Converter::sCurrentConverter->IsHighAsciiCompatible(&EntryConverter(index)) ? 1 : 0;
}

unsigned char UxsSetMaximallyCollatingSingleByteUxsPoint(unsigned char point) {
  CurrentRepertoire().SetMaximallyCollatingPoint(point);
  // Returns the point just given, not the previous one as UxsSetCurrentConverterIndex does.
  return point;
}

unsigned char UxsGetMaximallyCollatingSingleByteUxsPoint(void) { return CurrentRepertoire().MaximallyCollatingPoint(); }

}  // extern "C"
