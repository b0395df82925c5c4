// Small operations around the current locale: range-limit fills, the meta-max character,
// cleaning text the current converter cannot carry, catalogue queries and hooks.
#pragma once

#include "mb/uxs.h"

// What UXSget_setinfo answers about one converter of the catalogue.
struct UxsSetInfo {
    int number;        // 0
    const char *name;  // the catalogue name
    const char *description;
    int flags;  // 0
};

// The normaliser hook: returns the normalised text (the given one when nothing changes).
typedef unsigned char *(*UxsUniNormalizer)(int form, unsigned char *text);

// The four bytes of the meta-max character.
constexpr unsigned char kUxsMetaMax[4] = {0x9B, 0xBF, 0xFF, 0xF8};

extern "C" {

unsigned char *UxsStringSetUltim(unsigned char *buffer, int len, int kind);
void UXSuxsReplaceMetaMax(unsigned char *s, UxsWideChar replacement);
int UXSuxsmbs_clean(unsigned char *s, int n);
int UXSextmbs_clean(unsigned char *s, int n);
int uxs_find_set(const char *name);
int uxs_find_uxs(UxsWideChar c);
int UXSget_charinfo(UxsWideChar c);
int UXSget_nsets(void);
const UxsSetInfo *UXSget_setinfo(int index);
int UXSenum_charset(void *anything);
int UXSenum_charset_n(int index, void *anything);
int UXSbidi_locale(void);
int UXSisBIDI_wc(void);
int UXSisBIDI_wcs(void);
unsigned char *UxsUniNormalize(int form, unsigned char *text);
void UxsUniNormalizeSetCallback(UxsUniNormalizer normalizer);
unsigned char *UxsUniNormalizeNOP(int form, unsigned char *text);

}  // extern "C"
