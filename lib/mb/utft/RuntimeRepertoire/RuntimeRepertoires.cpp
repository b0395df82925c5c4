// The repertoire and code page records, built from the generated tables at load.
#include "mb/utft/RuntimeRepertoire/CRuntimeRepertoire.h"
#include "mb/utft/RuntimeRepertoire/RepertoireData.h"

CRuntimeRepertoire sRuntimeRepertoire_Latin1(cLatin1_RepertoireToCatalog, cLatin1_CatalogToRepertoire,
                                             cLatin1_WindowSize, 0x5A);
CRuntimeRepertoire sRuntimeRepertoire_NonIso(cNonIso_RepertoireToCatalog, nullptr, 0, 0x5A);
CRuntimeRepertoire sRuntimeRepertoire_NonIsoAlternative(cNonIsoAlternative_RepertoireToCatalog, nullptr, 0, 0x5A);

const CRuntimeSingleByteCodePage sRuntimeSingleByteCodePage1252_Latin1{cCodePage1252_RepertoireToNative,
                                                                       cCodePage1252_NativeToRepertoire};
