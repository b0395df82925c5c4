// The repertoire and code page records, built from the generated tables at load.
#include "mb/utft/RuntimeRepertoire/CRuntimeRepertoire.h"
#include "mb/utft/RuntimeRepertoire/RepertoireData.h"

namespace {

using TRange = CRuntimeRepertoire::TRepertoirePointRange;
using TClass = CRuntimeRepertoire::TRepertoirePointCombiningClass;

// Combining marks in ISO layout points (byte - 0x80), with their canonical classes.
const TRange cArabicRanges[] = {{107, 114}};
// Each entry pairs a point with its class: point 107 is byte 0xEB, because 107 + 0x80 = 235. The
// entries ascend and cover exactly the points of the range table above, so both change together.
const TClass cArabicClasses[] = {{107, 27}, {108, 28}, {109, 29}, {110, 30},
                                 {111, 31}, {112, 32}, {113, 33}, {114, 34}};
// Both ends of a range are included, so {79, 79} is a single point. The gaps at 74, 78 and 80 have
// no class entry either.
const TRange cHebrewRanges[] = {{64, 73}, {75, 77}, {79, 79}, {81, 82}};
const TClass cHebrewClasses[] = {{64, 10}, {65, 11}, {66, 12}, {67, 13}, {68, 14}, {69, 15}, {70, 16}, {71, 17},
                                 {72, 18}, {73, 19}, {75, 20}, {76, 21}, {77, 22}, {79, 23}, {81, 24}, {82, 25}};
const TRange cThaiRanges[] = {{88, 90}, {104, 107}};
// Points 88 and 89 share class 103, so canonical ordering keeps them as they came, while point 90
// with class 9 sorts ahead of them.
const TClass cThaiClasses[] = {{88, 103}, {89, 103}, {90, 9}, {104, 107}, {105, 107}, {106, 107}, {107, 107}};

// Takes the length from the array type, so a plain pointer does not compile. The result is a
// uint8_t, which limits a table to 255 entries.
template <typename T, unsigned N>
constexpr uint8_t Count(const T (&)[N]) {
  return N;
}

}  // namespace

// Token pasting derives every table name from the one argument: Latin1 yields
// sRuntimeRepertoire_Latin1 over the three cLatin1_ tables. A new script needs its tables named to
// this pattern.
#define ZAMO_REPERTOIRE(name, collating)                                                                     \
  CRuntimeRepertoire sRuntimeRepertoire_##name(c##name##_RepertoireToCatalog, c##name##_CatalogToRepertoire, \
                                               c##name##_WindowSize, collating)
// The range and class tables are pasted without an underscore, as in cArabicRanges, and must be
// defined above the use so that Count sees their array types.
#define ZAMO_REPERTOIRE_WITH_COMBINING(name, collating)                                                               \
  CRuntimeRepertoireWithCombiningCharacters sRuntimeRepertoire_##name(                                                \
      c##name##_RepertoireToCatalog, c##name##_CatalogToRepertoire, c##name##_WindowSize, collating, c##name##Ranges, \
      Count(c##name##Ranges), c##name##Classes, Count(c##name##Classes))

ZAMO_REPERTOIRE(Latin1, 0x5A);
ZAMO_REPERTOIRE(Latin2, 0xAF);
ZAMO_REPERTOIRE(Cyrillic, 0xCF);
ZAMO_REPERTOIRE_WITH_COMBINING(Arabic, 0xFF);
ZAMO_REPERTOIRE(Greek, 0xBF);
ZAMO_REPERTOIRE_WITH_COMBINING(Hebrew, 0xFA);
ZAMO_REPERTOIRE(Latin5, 0x5A);
ZAMO_REPERTOIRE_WITH_COMBINING(Thai, 0xED);
ZAMO_REPERTOIRE(BalticRim, 0xDD);
ZAMO_REPERTOIRE(Japanese, 0x5A);
ZAMO_REPERTOIRE(Korean, 0x5A);
ZAMO_REPERTOIRE(Johab, 0x5A);
ZAMO_REPERTOIRE(SimplifiedChinese, 0x5A);
ZAMO_REPERTOIRE(TraditionalChinese, 0x5A);

// The non-ISO repertoires have no window: they only ever decode.
CRuntimeRepertoire sRuntimeRepertoire_NonIso(cNonIso_RepertoireToCatalog, nullptr, 0, 0x5A);
CRuntimeRepertoire sRuntimeRepertoire_NonIsoAlternative(cNonIsoAlternative_RepertoireToCatalog, nullptr, 0, 0x5A);

// The number alone selects the tables; the name only completes the variable's name, so the
// compiler does not check that the two belong together.
#define ZAMO_CODE_PAGE(number, name)                                               \
  const CRuntimeSingleByteCodePage sRuntimeSingleByteCodePage##number##_##name {   \
    cCodePage##number##_RepertoireToNative, cCodePage##number##_NativeToRepertoire \
  }

ZAMO_CODE_PAGE(1250, Latin2);
ZAMO_CODE_PAGE(1251, Cyrillic);
ZAMO_CODE_PAGE(1252, Latin1);
ZAMO_CODE_PAGE(1253, Greek);
ZAMO_CODE_PAGE(1254, Latin5);
ZAMO_CODE_PAGE(1255, Hebrew);
ZAMO_CODE_PAGE(1256, Arabic);
ZAMO_CODE_PAGE(1257, BalticRim);
ZAMO_CODE_PAGE(874, Thai);
