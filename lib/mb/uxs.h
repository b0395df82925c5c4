// UXS text: the multibyte string form, one character as a wide value, the installation's
// character-set mode and the reporting of character-set errors.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "mb/utft/UxsConvert.h"

// Lead byte of a four-byte UXS character; its three further bytes are all non-zero.
constexpr unsigned char UXS_LEAD_BYTE = 0x9B;

// Character-set modes; 0 means not yet determined and is never returned.
enum UxsMode { UXS_MODE_UNKNOWN = 0, UXS_MODE_CLASSIC = 1, UXS_MODE_UTFT = 2 };

// Flags of an error report.
enum UxsErrorFlags { UXS_ERROR_FATAL = 1, UXS_ERROR_WARNING = 2 };

// Number of message formats of uxs_error.
constexpr int UXS_ERROR_COUNT = 54;

typedef void (*UxsErrorHandler)(int flags, const char *message);

extern "C" {

// --- Mode --------------------------------------------------------------------
int UxsGetMode(void);
int UxsSetMode(int mode);
int UxsGetQveMode(void);
int UxsGetZeroWidthFactor(void);
const char *UxsGetInstallLocale(void);
const char *UxsSetInstallLocale(const char *name);
// The converter index of the install locale from the locale table (0 when it is not there).
unsigned char UxsGetInstallConverter(void);
// The mode when it is determined, else 0; never reads the mode file.
int UxsModeIfKnown(void);
// The converter library's UTF-T mode handler: 1 in UTF-T mode, 0 in classic mode and
// while the mode is not yet known.
int DefaultUtftModeHandler(void);

// The mode as last determined or set (0 until then); read through uxs::mode().
extern int gUxsMode;

// --- Multibyte and wide strings -------------------------------------------------
UxsWideChar UXSmbs2wc(const unsigned char *s);
const unsigned char *UXSmbnext(const unsigned char *s);
int UXSmblen(const unsigned char *s);
int UXSmblen_n(const unsigned char *s, int n);
int UXSmbs2wcs(UxsWideChar *out, const unsigned char *s);
int UXSmbs2wcs_n(UxsWideChar *out, const unsigned char *s, int n);
int UXSmbs_n2wcs_n(UxsWideChar *out, const unsigned char *s, int nbytes, int cap);
int UXSwc2mbs(unsigned char *out, UxsWideChar c);
int UXSwcs2mbs(unsigned char *out, const UxsWideChar *w);
int UXSwcs_n2mbs(unsigned char *out, const UxsWideChar *w, int n);
int UXSwcs2mbs_n(unsigned char *out, const UxsWideChar *w, int cap);
int UXSwcs_n2mbs_n(unsigned char *out, const UxsWideChar *w, int n, int cap);
int UXSwclen(const UxsWideChar *w);
UxsWideChar *UXSwcscpy(UxsWideChar *out, const UxsWideChar *w);
int UXSwcs_bytes(const UxsWideChar *w);
const UxsWideChar *UXSstrchr_wc(const UxsWideChar *w, UxsWideChar c);
const unsigned char *UxsStringChr(const unsigned char *s, const unsigned char *c);
const unsigned char *UXSstrchr_mb(const unsigned char *s, const unsigned char *c);
const unsigned char *UXSstrchr_ch(const unsigned char *s, UxsWideChar c);
int UXSisvalidwc(UxsWideChar c);
int UXSmbs_index_off(const unsigned char *s, int len, int n);
int UxsIsASCII(const unsigned char *s, int n);
void UxsStringSet(unsigned char *buffer, int len, const unsigned char *c);

// --- Errors ----------------------------------------------------------------------
extern int uxs_errno;
void uxs_error(const char *function, int flags, int code, ...);
void uxs_verror(const char *function, int flags, int code, va_list arguments);
const char *UXSerrorstr(int code);
UxsErrorHandler uxs_set_error_handler(UxsErrorHandler handler);
void uxs_save_error_handler(void);
void uxs_restore_error_handler(void);
void uxs_set_default_error_locale_name(const char *name);
void UXSenablewarnings(int on);
void UXSsilent(int on);

}  // extern "C"

namespace uxs {
// UxsGetMode without a call once the mode is known: comparisons ask it for every value.
inline int mode() {
    int known = gUxsMode;
    return known != UXS_MODE_UNKNOWN ? known : UxsGetMode();
}
}  // namespace uxs
