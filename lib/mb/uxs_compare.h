// Comparison, case conversion and character classes of UXS text: by ICU in UTF-T mode,
// by the single-byte tables and the current locale's weights in classic mode.
#pragma once

#include <cstdint>

#include "mb/uxs.h"

extern "C" {

// --- Comparison (negative, 0 or positive; lengths in bytes, -1 up to the terminator) ----
int UxsStringNNCmpWithPadding(const unsigned char *a, const unsigned char *b, int la, int lb);
int UxsStringNNEqualWithPadding(const unsigned char *a, const unsigned char *b, unsigned la, unsigned lb);
// Eight bytes that order texts as UxsStringNNCmpWithPadding does, as far as they reach:
// texts whose prefixes differ compare in the prefixes' order; equal prefixes decide nothing.
// Always 0 in UTF-T mode.
uint64_t UxsPaddedSortPrefix(const unsigned char *s, int length);
int UxsStringNNCmp(const unsigned char *a, const unsigned char *b, int la, int lb, int mb);
int UxsStringNNICmp(const unsigned char *a, const unsigned char *b, int la, int lb, int mb);
int UxsStringNCmp(const unsigned char *a, const unsigned char *b, int n, int mb);
int UxsStringCmp(const unsigned char *a, const unsigned char *b, int mb);
int UxsStringICmp(const unsigned char *a, const unsigned char *b, int mb);
int UxsStringNEqual(const unsigned char *a, const unsigned char *b, int n);

uint32_t UxsWcWeight(UxsWideChar c);
// The weights of count characters, as UxsWcWeight gives them one by one.
void UxsWcWeights(const UxsWideChar *characters, uint32_t *weights, int count);
int UXSwc_charcmp(UxsWideChar a, UxsWideChar b);
int UxsMbsNCmp(const unsigned char *a, const unsigned char *b, int n);
int _UxsMbsStrncmp(const unsigned char *a, const unsigned char *b, int n);
int _UxsMbsStrcmp(const unsigned char *a, const unsigned char *b, int la, int lb, char nocase);
int MbStrCmp(const unsigned char *a, const unsigned char *b, int la, int lb, char nocase);
int ICUStringNNCmp(const unsigned char *a, const unsigned char *b, int la, int lb, char nocase, char padding);
int UxsInitCollator(void);

// --- Case and classes ------------------------------------------------------------------
int UxsStringConvertCase(unsigned char *s, int len, int upper);
int ICUUxsStringConvertCase(unsigned char *s, int len, int upper);
int UxsIsLower(const unsigned char *p);
int UxsIsUpper(const unsigned char *p);
int ICUIsLower(const unsigned char *p);
int ICUIsUpper(const unsigned char *p);
int ICUIsSpace(const unsigned char *p);
int UxsWCIsSpace(UxsWideChar c);
UxsWideChar _UXSwc_tolower(UxsWideChar c);
UxsWideChar _UXSwc_toupper(UxsWideChar c);
void UXSwcsstrip(UxsWideChar *w);

}  // extern "C"
