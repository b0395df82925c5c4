// The objects of the single-byte scripts beyond Latin-1. One translation
// unit, so that each code page converter is built after the ISO 8859
// converter whose fields it copies.
#include "mb/utft/CSingleByteConverters.h"

// Builds eight sets of three constant objects that refer to one another: an ISO 8859 converter,
// the code page converter made from it, and the UXS converter that is given the addresses of both.
// The ISO object in turn is given the address of its UXS partner, so the links form a ring that
// only pointers can close. Objects of one translation unit are constructed from top to bottom, so
// the three groups have to stay in this order.
const CIso8859n_Converter sIso88592_Converter(&sUxs_Iso88592_Converter, &sUxs_NonIso_Converter,
                                              &sRuntimeRepertoire_Latin2, false, "ISO8859-2: Latin2");
// The UXS object in the first argument is defined further down, so the constructor may keep its
// address but must not read through it.
const CIso8859n_Converter sIso88595_Converter(&sUxs_Iso88595_Converter, &sUxs_NonIso_Converter,
                                              &sRuntimeRepertoire_Cyrillic, false, "ISO8859-5: Cyrillic");
// Arabic differs from the two entries above in two arguments: the alternative non-ISO converter
// and true for the flag. The two vary independently: Hebrew and Thai pass true with the usual
// converter, BalticRim passes false with the alternative one, so neither can be worked out from
// the other.
const CIso8859n_Converter sIso88596_Converter(&sUxs_Iso88596_Converter, &sUxs_NonIso_ConverterAlternative,
                                              &sRuntimeRepertoire_Arabic, true, "ISO8859-6: Arabic");
const CIso8859n_Converter sIso88597_Converter(&sUxs_Iso88597_Converter, &sUxs_NonIso_Converter,
                                              &sRuntimeRepertoire_Greek, false, "ISO8859-7: Greek");
const CIso8859n_Converter sIso88598_Converter(&sUxs_Iso88598_Converter, &sUxs_NonIso_Converter,
                                              &sRuntimeRepertoire_Hebrew, true, "ISO8859-8: Hebrew");
const CIso8859n_Converter sIso88599_Converter(&sUxs_Iso88599_Converter, &sUxs_NonIso_Converter,
                                              &sRuntimeRepertoire_Latin5, false, "ISO8859-9: Latin5");
const CIso8859n_Converter sIso885911_Converter(&sUxs_Iso885911_Converter, &sUxs_NonIso_Converter,
                                               &sRuntimeRepertoire_Thai, true, "ISO8859-11: Thai");
const CIso8859n_Converter sIso885913_Converter(&sUxs_Iso885913_Converter, &sUxs_NonIso_ConverterAlternative,
                                               &sRuntimeRepertoire_BalticRim, false, "ISO8859-13: BalticRim");

// Static storage starts out zeroed, so a code page object moved above its ISO object could copy
// null and zero fields, and the compiler would not object.
const CSingleByteCodePage_Converter sSingleByteCodePage1250_Converter(sIso88592_Converter,
                                                                      "CP1250 to ISO8859-2: Latin2",
                                                                      &sRuntimeSingleByteCodePage1250_Latin2);
const CSingleByteCodePage_Converter sSingleByteCodePage1251_Converter(sIso88595_Converter,
                                                                      "CP1251 to ISO8859-5: Cyrillic",
                                                                      &sRuntimeSingleByteCodePage1251_Cyrillic);
// The order follows the ISO parts, not the code page numbers: 1256 goes with part 6, 1253 with
// part 7, 1255 with part 8 and 1254 with part 9. The ISO object and the last argument must belong
// to the same script; the types are alike for all scripts, so a mix-up still compiles.
const CSingleByteCodePage_Converter sSingleByteCodePage1256_Converter(sIso88596_Converter,
                                                                      "CP1256 to ISO8859-6: Arabic",
                                                                      &sRuntimeSingleByteCodePage1256_Arabic);
const CSingleByteCodePage_Converter sSingleByteCodePage1253_Converter(sIso88597_Converter, "CP1253 to ISO8859-7: Greek",
                                                                      &sRuntimeSingleByteCodePage1253_Greek);
const CSingleByteCodePage_Converter sSingleByteCodePage1255_Converter(sIso88598_Converter,
                                                                      "CP1255 to ISO8859-8: Hebrew",
                                                                      &sRuntimeSingleByteCodePage1255_Hebrew);
const CSingleByteCodePage_Converter sSingleByteCodePage1254_Converter(sIso88599_Converter,
                                                                      "CP1254 to ISO8859-9: Latin5",
                                                                      &sRuntimeSingleByteCodePage1254_Latin5);
const CSingleByteCodePage_Converter sSingleByteCodePage874_Converter(sIso885911_Converter, "CP874 to ISO8859-11: Thai",
                                                                     &sRuntimeSingleByteCodePage874_Thai);
const CSingleByteCodePage_Converter sSingleByteCodePage1257_Converter(sIso885913_Converter,
                                                                      "CP1257 to ISO8859-13: BalticRim",
                                                                      &sRuntimeSingleByteCodePage1257_BalticRim);

// Both objects named here are complete by now. The first must be the ISO object that was given
// this object's address, the second the code page object built from that same ISO object.
const CUxs_Iso8859n_Converter sUxs_Iso88592_Converter(&sIso88592_Converter, &sSingleByteCodePage1250_Converter,
                                                      "UXS ISO 8859-2");
const CUxs_Iso8859n_Converter sUxs_Iso88595_Converter(&sIso88595_Converter, &sSingleByteCodePage1251_Converter,
                                                      "UXS ISO 8859-5");
const CUxs_Iso8859n_Converter sUxs_Iso88596_Converter(&sIso88596_Converter, &sSingleByteCodePage1256_Converter,
                                                      "UXS ISO 8859-6");
const CUxs_Iso8859n_Converter sUxs_Iso88597_Converter(&sIso88597_Converter, &sSingleByteCodePage1253_Converter,
                                                      "UXS ISO 8859-7");
const CUxs_Iso8859n_Converter sUxs_Iso88598_Converter(&sIso88598_Converter, &sSingleByteCodePage1255_Converter,
                                                      "UXS ISO 8859-8");
const CUxs_Iso8859n_Converter sUxs_Iso88599_Converter(&sIso88599_Converter, &sSingleByteCodePage1254_Converter,
                                                      "UXS ISO 8859-9");
const CUxs_Iso8859n_Converter sUxs_Iso885911_Converter(&sIso885911_Converter, &sSingleByteCodePage874_Converter,
                                                       "UXS ISO 8859-11");
// The last set, traced through: sIso885913_Converter took this object's address,
// sSingleByteCodePage1257_Converter was built from sIso885913_Converter, and both are passed here.
// A further script needs the same three entries, one in each group.
const CUxs_Iso8859n_Converter sUxs_Iso885913_Converter(&sIso885913_Converter, &sSingleByteCodePage1257_Converter,
                                                       "UXS ISO 8859-13");
