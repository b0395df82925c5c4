// Generated constant tables the repertoire records are built from.
#ifndef ZAMO_MB_UTFT_RUNTIMEREPERTOIRE_REPERTOIREDATA_H
#define ZAMO_MB_UTFT_RUNTIMEREPERTOIRE_REPERTOIREDATA_H

#include <cstdint>

// The arrays are declared without a size, so code that includes them can't use sizeof for bounds;
// the Latin1 window size is a separate constant beside its tables.
extern const uint16_t cLatin1_RepertoireToCatalog[];
extern const uint16_t cLatin1_WindowSize;
extern const uint16_t cLatin1_CatalogToRepertoire[];
extern const uint8_t cCodePage1252_RepertoireToNative[];
extern const uint8_t cCodePage1252_NativeToRepertoire[];
extern const uint16_t cNonIso_RepertoireToCatalog[];
extern const uint16_t cNonIsoAlternative_RepertoireToCatalog[];

#endif
