// The converter catalogue: 29 code page names, the current converter, and the
// exported questions about it.
#include <cstring>

#include "mb/utft/CDbcs_Converter.h"
#include "mb/utft/UxsConvert.h"

namespace {

struct TConverterRecord {
  const char* name;
  const CDbcs_Converter* converter;
};

// Entries whose code page tables are not in the library yet.
const CPendingCodePage_Converter cTraditionalChinese("CP950 / BIG5: Traditional Chinese", 2, 1, 937, 0x5A);
const CPendingCodePage_Converter cCodePage1250("CP1250 to ISO8859-2: Latin2", 1, 0, 37, 0xAF);
const CPendingCodePage_Converter cCodePage1251("CP1251 to ISO8859-5: Cyrillic", 1, 0, 37, 0xCF);
const CPendingCodePage_Converter cCodePage1253("CP1253 to ISO8859-7: Greek", 1, 0, 37, 0xBF);
const CPendingCodePage_Converter cCodePage1254("CP1254 to ISO8859-9: Latin5", 1, 0, 37, 0x5A);
const CPendingCodePage_Converter cCodePage1255("CP1255 to ISO8859-8: Hebrew", 1, 0, 37, 0xFA);
const CPendingCodePage_Converter cCodePage1256("CP1256 to ISO8859-6: Arabic", 1, 0, 37, 0xFF);
const CPendingCodePage_Converter cCodePage1257("CP1257 to ISO8859-13: BalticRim", 1, 0, 37, 0xDD);
const CPendingCodePage_Converter cJohab("CP1361 / Johab: Korean", 2, 1, 933, 0x5A);
const CPendingCodePage_Converter cCodePage874("CP874 to ISO8859-11: Thai", 1, 0, 37, 0xED);
const CPendingCodePage_Converter cCodePage932("CP932 to Kanji EUC: Japanese", 2, 1, 5035, 0x5A);
const CPendingCodePage_Converter cSimplifiedChinese("CP936 / GB2312-80: Simplified Chinese", 2, 1, 935, 0x5A);
const CPendingCodePage_Converter cKorean("CP949 / Wansung: Korean", 2, 1, 933, 0x5A);
const CPendingCodePage_Converter cIso88592("ISO8859-2: Latin2", 1, 0, 37, 0xAF);
const CPendingCodePage_Converter cIso88595("ISO8859-5: Cyrillic", 1, 0, 37, 0xCF);
const CPendingCodePage_Converter cIso88596("ISO8859-6: Arabic", 1, 0, 37, 0xFF);
const CPendingCodePage_Converter cIso88597("ISO8859-7: Greek", 1, 0, 37, 0xBF);
const CPendingCodePage_Converter cIso88598("ISO8859-8: Hebrew", 1, 0, 37, 0xFA);
const CPendingCodePage_Converter cIso88599("ISO8859-9: Latin5", 1, 0, 37, 0x5A);
const CPendingCodePage_Converter cIso885911("ISO8859-11: Thai", 1, 0, 37, 0xED);
const CPendingCodePage_Converter cIso885913("ISO8859-13: BalticRim", 1, 0, 37, 0xDD);
const CPendingCodePage_Converter cKanjiEuc("Kanji EUC: Japanese", 2, 1, 5035, 0x5A);
const CPendingCodePage_Converter cShiftJis("Shift JIS to Kanji EUC: Japanese", 2, 1, 5035, 0x5A);

// Entry 0 first; entries 1-28 sorted by name as unsigned bytes (binary search).
const TConverterRecord sConverterRecords[] = {
    {"ISO88591", &sIso88591_Converter},
    {"BIG5", &cTraditionalChinese},
    {"CP1250", &cCodePage1250},
    {"CP1251", &cCodePage1251},
    {"CP1252", &sSingleByteCodePage1252_Converter},
    {"CP1253", &cCodePage1253},
    {"CP1254", &cCodePage1254},
    {"CP1255", &cCodePage1255},
    {"CP1256", &cCodePage1256},
    {"CP1257", &cCodePage1257},
    {"CP1361", &cJohab},
    {"CP874", &cCodePage874},
    {"CP932", &cCodePage932},
    {"CP936", &cSimplifiedChinese},
    {"CP949", &cKorean},
    {"CP950", &cTraditionalChinese},
    {"GB2312", &cSimplifiedChinese},
    {"ISO88592", &cIso88592},
    {"ISO88595", &cIso88595},
    {"ISO88596", &cIso88596},
    {"ISO88597", &cIso88597},
    {"ISO88598", &cIso88598},
    {"ISO88599", &cIso88599},
    {"ISO8859B", &cIso885911},
    {"ISO8859D", &cIso885913},
    {"JOHAB", &cJohab},
    {"KANJIEUC", &cKanjiEuc},
    {"SHIFTJIS", &cShiftJis},
    {"WANSUNG", &cKorean},
};
constexpr UxsConverterIndex cConverterCount = sizeof(sConverterRecords) / sizeof(sConverterRecords[0]);
static_assert(cConverterCount == 29);

UxsConverterIndex sCurrentConverterIndex = 0;

const CDbcs_Converter& EntryConverter(UxsConverterIndex index) {
  return *sConverterRecords[index < cConverterCount ? index : 0].converter;
}

CRuntimeRepertoire& CurrentRepertoire() {
  // Repertoire records are the library's own mutable data (the collating point).
  return const_cast<CRuntimeRepertoire&>(*CDbcs_Converter::sCurrentConverter->Repertoire());
}

}  // namespace

extern "C" {

UxsConverterIndex UxsGetConverterCount(void) { return cConverterCount; }

UxsConverterIndex UxsFindConverter(const char* name) {
  if (std::strcmp(name, sConverterRecords[0].name) == 0) return 0;
  unsigned start = 1;
  unsigned count = cConverterCount - 1;
  while (count != 0) {
    const unsigned middle = start + count / 2;
    const int order = std::strcmp(sConverterRecords[middle].name, name);
    if (order < 0) {
      start = middle + 1;
      count = count - count / 2 - 1;
    } else if (order > 0) {
      count = count / 2;
    } else {
      return static_cast<UxsConverterIndex>(middle);
    }
  }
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
  return CDbcs_Converter::sCurrentConverter->IsHighAsciiCompatible(&EntryConverter(index)) ? 1 : 0;
}

unsigned char UxsSetMaximallyCollatingSingleByteUxsPoint(unsigned char point) {
  CurrentRepertoire().SetMaximallyCollatingPoint(point);
  return point;
}

unsigned char UxsGetMaximallyCollatingSingleByteUxsPoint(void) { return CurrentRepertoire().MaximallyCollatingPoint(); }

}  // extern "C"
