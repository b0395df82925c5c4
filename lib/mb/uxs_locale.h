// Character-set locales: the locale file's records, the current locale and its selection,
// which makes the locale's converter current in the converter library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mb/uxs.h"

// Flags of a locale record.
enum UxsLocaleFlags : uint32_t {
    UXS_LOCALE_BIDI = 0x1,         // right-to-left locale
    UXS_LOCALE_SINGLE_BYTE = 0x2,  // the converter is single-byte (current locale only)
};

// Bit of the shared flag when the locale table was found in shared memory.
constexpr int UXS_SHARED_FOUND = 2;

// The limits in the order of the record (and of the locale file's fields 3 to 10).
enum UxsLimit {
    UXS_MB_DB_MIN,
    UXS_MB_DB_MAX,
    UXS_MB_FORMS_MIN,
    UXS_MB_FORMS_MAX,
    UXS_SB_DB_MIN,
    UXS_SB_DB_MAX,
    UXS_SB_FORMS_MIN,
    UXS_SB_FORMS_MAX,
    UXS_LIMIT_COUNT
};

// One locale. A table in shared memory is read by other processes of this build, so the
// layout is fixed: native pointers, then 32-bit fields.
struct UxsLocale {
    UxsLocale *link;
    UxsConverterIndex converter;
    char *name;
    char *nls_name;  // "NULL": none
    char *charset;   // the converter's catalogue name
    int32_t ifactor;
    int32_t efactor;
    uint32_t limits[UXS_LIMIT_COUNT];  // UXS characters
    uint32_t flags;
    int32_t ext_limits[UXS_LIMIT_COUNT];  // native codes as the file gives them
};

static_assert(sizeof(UxsLocale) == 120, "UxsLocale layout changed");
static_assert(offsetof(UxsLocale, ext_limits) == 84, "UxsLocale layout changed");

typedef void *(*UxsAllocFn)(long size);

extern "C" {

// The current locale.
extern UxsLocale locale;
// Non-zero while ISO 8859-1 rules apply to single-byte comparisons.
extern int is_iso88591;

int UXSsetlocale(const char *name, UxsErrorHandler handler);
int UXSinitialize(UxsErrorHandler handler);
int UXSset_default_locale(void);
int UXSreset_default_locale(void);
int UXSread_locales(int store, int verbose);
UxsLocale *UXSfind_locale(const char *name);
int UXSis_shared(void);
int UXSset_shared(int bits);
UxsAllocFn UXSset_alloc(UxsAllocFn function);
void *UXSmalloc(long size);
char *UXSstrsave(const char *text);
// The locale file's name for this release, in a static buffer.
const char *GetUxsLocFilename(void);
// Calls callback with every record of the locale table and data until one returns 0: 0 then,
// else 1 (also without a table).
int UXSenumerate_locales(int (*callback)(UxsLocale *record, void *data), void *data);
// The loop procedure of UXSenumerate_locales: data is its {callback, data}.
int UxsEnumerateLocales_HashLoopExt_Procedure(void *record, void *data);
// Calls fn with every record of the locale table (each a UxsLocale); 1.
int UXSloop_locales(void (*fn)(void *record));
// The loader's storing of the locale table: reads the locale file into process memory
// first (a file that does not read stores nothing), forgets that table and reads the file
// again into the installation's shared memory, where the object directory keeps it for
// other processes. 0, or -1 (no file, a bad file, or no shared memory linked).
int UXSload_in_shared_memory(int verbose);

int UxsGetHighAsciiToleranceMode(void);
int UxsSetHighAsciiToleranceMode(int mode);
int UxsIsHighAsciiExpected(void);
void UxsSetMinMaxValues(void);
uint32_t UXSuxswc2extwc(UxsWideChar c);
UxsWideChar UXSextwc2uxswc(uint32_t e);
int get_ifactor(void);
int get_efactor(void);
void dump_locale(const UxsLocale *record);

}  // extern "C"

namespace uxs {

// Sets the defaults of limits still 0, converting the external limits with the record's
// converter (errors silenced meanwhile).
void checkLocale(UxsLocale &record);
// The factors of a record by the mode: read values in classic mode, 4 x (zero-width + 1) in UTF-T.
int32_t modeFactor(int32_t read_value);
// Bit of the runtime's debug level that traces locale loading.
constexpr int kLocaleDebugBit = 0x100000;
bool localeTraceOn();

}  // namespace uxs
