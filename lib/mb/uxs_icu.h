// ICU as this program uses it: ICU's C headers (functions under their versioned names),
// the binding that loads ICU at run time, and the ICU character iterator over UXS text.
#pragma once

// The program's wrappers carry ICU's versioned names; they stay out of the dynamic symbol
// table so that ICU's own calls between its functions never reach them.
#ifdef _WIN32
#define U_EXPORT  // a static library exports nothing on Windows
#else
#define U_EXPORT __attribute__((visibility("hidden")))
#endif
#define U_SHOW_CPLUSPLUS_API 0
#include <unicode/uchar.h>
#include <unicode/uclean.h>
#include <unicode/uiter.h>
#include <unicode/ucol.h>
#include <unicode/unorm.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>
#include <unicode/uvernum.h>

#include "mb/utft/UxsConvert.h"

// The libraries by logical name, and the sonames that the system loader knows them by.
#define UXS_ICU_COMMON_LIBRARY "icuuc"
#ifdef _WIN32
// ICU's Windows DLLs name the library "icuin" (icuin72.dll); icudt<major>.dll comes with them.
#define UXS_ICU_I18N_LIBRARY "icuin"
#else
#define UXS_ICU_I18N_LIBRARY "icui18n"
#endif

// Number of ICU functions bound.
constexpr int UXS_ICU_BOUND_FUNCTIONS = 23;

extern "C" {

// Binds ICU once; any failure is logged and ends the process with status 1.
void initialize_icuwrappers(void);

// Fills iter with the adapter over a UXS-to-UTF-16 iterator (the caller's, initialised
// before and finalised after use), or with no-operation functions when it is null.
void uiter_setUxsIteratorUxsToUtf16(UCharIterator *iter, UxsIteratorUxsToUtf16 *uxs);

}  // extern "C"

namespace uxs {

// True once ICU is bound.
bool icuBound();

}  // namespace uxs
