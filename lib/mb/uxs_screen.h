// UXS text on a screen: escape sequences, display widths in columns, positions by column,
// fitting text into columns, right-to-left reversal, mirroring and a diagnostic print.
#pragma once

#include <cstdint>

#include "mb/uxs.h"

// Flags of UXSdisplay.
enum UxsDisplayFlags {
    UXS_DISPLAY_FILL = 0x01,           // fill the columns left with blanks
    UXS_DISPLAY_NO_ESCAPES = 0x20,     // drop escape sequences
    UXS_DISPLAY_NO_FEATURES = 0x40,    // drop the code features (139-154)
    UXS_DISPLAY_NO_LINE_CHARS = 0x80,  // drop the line-drawing characters (128-138)
};

// Flag of UxsWcsScreenPostion: characters missing after the terminator count one column.
constexpr int UXS_SCREEN_COUNT_MISSING = 0x02;

// The one-column line-drawing characters and the zero-width code features.
constexpr unsigned kLdcFirst = 128, kLdcLast = 138;
constexpr unsigned kFeatureFirst = 139, kFeatureLast = 154;

extern "C" {

// 0 not part of an escape sequence, 1 begins one (ESC), 2 continues one.
int UxsEscSequence(UxsWideChar c, int *state, int *count);

int UxsWcWidth(UxsWideChar c);
int UxsMbsWidthN(const unsigned char *s, int n);
int UxsStringDisplayWidth(const unsigned char *s, int len);
int UxsCharDisplayWidth(uint32_t code_point);
int UxsWcStringDisplayWidth(const UxsWideChar *w, int n);
int UxsWcsScreenPostion(const UxsWideChar *w, int n, int *widths, int flags);
int _UXSwcs_strpos(const UxsWideChar *w, int col, int *width);
int UXSwcs_strpos(const UxsWideChar *w, int col);
int UXSmbs_scrpos(const unsigned char *s, int nbytes, int nchars);
int UXSmbs_strpos(const unsigned char *s, int nbytes, int col);

int UXSdisplay(unsigned char *out, const unsigned char *in, int len, int room, int cols, unsigned char **end,
               int overflow, int flags);
unsigned char *UXSreverse_uxsmbs(unsigned char *out, const unsigned char *in, int len);
int UXSmirror(unsigned char *s, int len);
const char *UXSset_mirror_characters(const char *set);
int UXSprintf(int mode, const char *format, ...);

}  // extern "C"
