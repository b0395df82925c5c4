// Operations of the native converter family and the single-byte objects.
#include "mb/utft/CDbcs_Converter.h"

#include "mb/utft/CUxs_Converter.h"

// Supplies the single-byte behaviour of the native converters and builds their objects. A byte or
// pair is first turned into a repertoire point, and the repertoire then answers questions about
// combining; the way back turns a point into a native wide character. Converters that do not
// override the two UXS getters borrow the answers of the ISO8859-1 object. The objects are defined
// in dependency order, since a code page converter copies a finished ISO 8859 one.
const CUxs_Converter* const& CDbcs_Converter::GetSingleByteUxs_Converter() const {
  return sIso88591_Converter.GetSingleByteUxs_Converter();
}

const CUxs_Converter* const& CDbcs_Converter::GetNonIsoUxs_Converter() const {
  return sIso88591_Converter.GetNonIsoUxs_Converter();
}

bool CIso8859n_Converter::IsCombining(uint8_t byte) const {
  // RepertoirePoint is virtual, so a code page converter looks the byte up in its own table here;
  // that table starts at 0x80, so the byte must not be lower.
  return mHasCombining != 0 && mRepertoire->IsCombining(RepertoirePoint(byte));
}

uint8_t CIso8859n_Converter::CombiningClass(uint8_t byte) const {
  return mRepertoire->RepertoireToCombiningClass(RepertoirePoint(byte));
}

bool CIso8859n_Converter::PairIsCombining(const CDbcs_Pair& pair) const {
  return mHasCombining != 0 && mRepertoire->IsCombining(PairToRepertoire(pair));
}

uint8_t CIso8859n_Converter::PairToCombiningClass(const CDbcs_Pair& pair) const {
  return mRepertoire->RepertoireToCombiningClass(PairToRepertoire(pair));
}

uint16_t CIso8859n_Converter::RepertoireToWideCharacter(const uint16_t& point) const {
  if (point > 127) return point != cNoPoint ? cNotInCodePage : cNoNativeForm;
  if (point < 31) return cNoNativeForm;  // 0x80-0x9E would be C1 controls or UXS LDC bytes
  // Point 31 becomes 0x9F and point 127 becomes 0xFF.
  return static_cast<uint16_t>(point + 128);
}

bool CIso8859n_Converter::IsHighAsciiCompatible(const CDbcs_Converter* other) const {
  return other == this || mUxsConverter->IsHighAsciiCompatible(other);
}

uint16_t CSingleByteCodePage_Converter::RepertoireToWideCharacter(const uint16_t& point) const {
  // Must come before the masking below, which would turn the marker into an ordinary low byte.
  if (point == cNoPoint) return cNoNativeForm;
  // A low byte of 0x80 or more is already the native byte: point 0x0193 gives 0x93 without the
  // table. Lower values are looked up.
  if ((point & 0xFF) >= 0x80) return point & 0xFF;
  return mCodePage->repertoireToNative[point & 0xFF];
}

// One translation unit, so that each code page converter is built after the
// ISO 8859 converter whose fields it copies.
const CDbcs_Converter* CDbcs_Converter::sCurrentConverter = &sIso88591_Converter;

const CIso8859n_Converter sIso88591_Converter(&sUxs_Iso88591_Converter, &sUxs_NonIso_Converter,
                                              &sRuntimeRepertoire_Latin1, false, "ISO8859-1: Latin1");
const CIso8859n_Converter sNonIso_Converter(&sUxs_NonIso_Converter, &sUxs_NonIso_Converter, &sRuntimeRepertoire_NonIso,
                                            false, "non-ISO");
const CIso8859n_Converter sNonIso_ConverterAlternative(&sUxs_NonIso_ConverterAlternative,
                                                       &sUxs_NonIso_ConverterAlternative,
                                                       &sRuntimeRepertoire_NonIsoAlternative, false,
                                                       "non-ISO Alternative");
// Takes over the UXS converters, repertoire, width and CCSID of sIso88591_Converter, which must
// already be constructed; only the description and the byte tables differ.
const CSingleByteCodePage_Converter sSingleByteCodePage1252_Converter(sIso88591_Converter,
                                                                      "CP1252 to ISO8859-1: Latin1",
                                                                      &sRuntimeSingleByteCodePage1252_Latin1);
const CUnassigned_Converter CUnassigned_Converter::cSingleton(&CUxs_Unassigned_Converter::cSingleton, "Unassigned",
                                                              &sRuntimeRepertoire_Latin1);
