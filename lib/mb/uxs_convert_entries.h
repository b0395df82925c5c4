// The 69 entry points of libUxsConvert that the program binds, in binding order, as one
// list: X(result type, name, parameter list, argument list).
#pragma once

// Generates one piece of code per library function: whoever expands the list passes a macro as X
// and gets it applied to each entry in turn. uxs_convert_stubs.cpp does so four times, for the
// pointers that start at their stubs, the stub bodies, the rows of the lookup table and the
// forwarders, so a single entry here keeps all four in step. The argument list must repeat the
// parameter names in order, since stubs and forwarders paste it as their call. The 18 conversions,
// two iterators of 11 functions and 29 others make 69, the number UXS_CONVERT_BOUND_ENTRIES has to
// match.
#define UXS_CONVERT_ENTRIES(X)                                                                                         \
    X(int, UxsConvertUtf8ToUtf16, (const unsigned char *i, uint16_t *o, UxsConversionSettings *s), (i, o, s))          \
    X(int, UxsConvertUtf8ToUtf16Bytes, (const unsigned char *i, unsigned char *o, UxsConversionSettings *s),           \
      (i, o, s))                                                                                                       \
    X(int, UxsConvertUtf8ToNative, (const unsigned char *i, unsigned char *o, UxsConversionSettings *s), (i, o, s))    \
    X(int, UxsConvertUtf8ToUxs, (const unsigned char *i, unsigned char *o, UxsConversionSettings *s), (i, o, s))       \
    X(int, UxsConvertUtf16ToUtf8, (const uint16_t *i, unsigned char *o, UxsConversionSettings *s), (i, o, s))          \
    X(int, UxsConvertUtf16BytesToUtf8, (const unsigned char *i, unsigned char *o, UxsConversionSettings *s),           \
      (i, o, s))                                                                                                       \
    X(int, UxsConvertUtf16ToNative, (const uint16_t *i, unsigned char *o, UxsConversionSettings *s), (i, o, s))        \
    X(int, UxsConvertUtf16BytesToNative, (const unsigned char *i, unsigned char *o, UxsConversionSettings *s),         \
      (i, o, s))                                                                                                       \
    X(int, UxsConvertUtf16ToUxs, (const uint16_t *i, unsigned char *o, UxsConversionSettings *s), (i, o, s))           \
    X(int, UxsConvertUtf16BytesToUxs, (const unsigned char *i, unsigned char *o, UxsConversionSettings *s), (i, o, s)) \
    X(int, UxsConvertNativeToUtf8, (const unsigned char *i, unsigned char *o, UxsConversionSettings *s), (i, o, s))    \
    X(int, UxsConvertNativeToUtf16, (const unsigned char *i, uint16_t *o, UxsConversionSettings *s), (i, o, s))        \
    X(int, UxsConvertNativeToUtf16Bytes, (const unsigned char *i, unsigned char *o, UxsConversionSettings *s),         \
      (i, o, s))                                                                                                       \
    X(int, UxsConvertNativeToUxs, (const unsigned char *i, unsigned char *o, UxsConversionSettings *s), (i, o, s))     \
    X(int, UxsConvertUxsToUtf8, (const unsigned char *i, unsigned char *o, UxsConversionSettings *s), (i, o, s))       \
    X(int, UxsConvertUxsToUtf16, (const unsigned char *i, uint16_t *o, UxsConversionSettings *s), (i, o, s))           \
    X(int, UxsConvertUxsToUtf16Bytes, (const unsigned char *i, unsigned char *o, UxsConversionSettings *s), (i, o, s)) \
    X(int, UxsConvertUxsToNative, (const unsigned char *i, unsigned char *o, UxsConversionSettings *s), (i, o, s))     \
    UXS_CONVERT_ITERATOR_ENTRIES(X, UxsIteratorUxsToUtf16, uint16_t)                                                   \
    UXS_CONVERT_ITERATOR_ENTRIES(X, UxsIteratorUxsToUtf32, uint32_t)                                                   \
    X(UxsConverterIndex, UxsGetConverterCount, (void), ())                                                             \
    X(UxsConverterIndex, UxsFindConverter, (const char *name), (name))                                                 \
    X(UxsConverterIndex, UxsSetCurrentConverterIndex, (UxsConverterIndex index), (index))                              \
    X(UxsConverterIndex, UxsGetCurrentConverterIndex, (void), ())                                                      \
    X(const char *, UxsGetConverterName, (UxsConverterIndex index), (index))                                           \
    X(const char *, UxsGetConverterDescription, (UxsConverterIndex index), (index))                                    \
    X(const char *, UxsGetCurrentConverterName, (void), ())                                                            \
    X(const char *, UxsGetCurrentConverterDescription, (void), ())                                                     \
    X(int, UxsGetWidthOfAmbiguousEastAsianWidth, (void), ())                                                           \
    X(int, UxsGetEbcdicCCSID, (void), ())                                                                              \
    X(int, UxsIsMultibyte, (void), ())                                                                                 \
    X(int, UxsIsHighAsciiCompatible, (UxsConverterIndex index), (index))                                               \
    X(unsigned char, UxsSetMaximallyCollatingSingleByteUxsPoint, (unsigned char point), (point))                       \
    X(unsigned char, UxsGetMaximallyCollatingSingleByteUxsPoint, (void), ())                                           \
    X(UxsSingleByteMetaMaxHandler, UxsSetSingleByteMetaMaxToNativeHandler, (UxsSingleByteMetaMaxHandler h), (h))       \
    X(UxsSingleByteMetaMaxHandler, UxsGetSingleByteMetaMaxToNativeHandler, (void), ())                                 \
    X(UxsMetaMaxToNativeHandler, UxsSetMetaMaxToNativeHandler, (UxsMetaMaxToNativeHandler h), (h))                     \
    X(UxsMetaMaxToNativeHandler, UxsGetMetaMaxToNativeHandler, (void), ())                                             \
    X(UxsSingleByteMetaMaxHandler, UxsSetSingleByteMetaMaxToUxsHandler, (UxsSingleByteMetaMaxHandler h), (h))          \
    X(UxsSingleByteMetaMaxHandler, UxsGetSingleByteMetaMaxToUxsHandler, (void), ())                                    \
    X(UxsMetaMaxToUxsHandler, UxsSetMetaMaxToUxsHandler, (UxsMetaMaxToUxsHandler h), (h))                              \
    X(UxsMetaMaxToUxsHandler, UxsGetMetaMaxToUxsHandler, (void), ())                                                   \
    X(UxsConversionErrorHandler, UxsSetConversionErrorHandler, (UxsConversionErrorHandler h), (h))                     \
    X(UxsConversionErrorHandler, UxsGetConversionErrorHandler, (void), ())                                             \
    X(UxsUtftModeHandler, UxsSetUtftModeHandler, (UxsUtftModeHandler h), (h))                                          \
    X(UxsUtftModeHandler, UxsGetUtftModeHandler, (void), ())                                                           \
    X(int, UxsCleanNative, (unsigned char *text, int count), (text, count))                                            \
    X(int, UxsWcLegacyWidth, (UxsWideChar c), (c))                                                                     \
    X(int, UxsFindUxs, (UxsWideChar c, UxsConverterIndex hint), (c, hint))

// The eleven functions of one UXS iterator, with its output unit type.
#define UXS_CONVERT_ITERATOR_ENTRIES(X, It, Unit)                                                                   \
    X(It *, It##_Initialize, (It * it, const unsigned char *input, const UxsConversionSettings *s), (it, input, s)) \
    X(int, It##_HasNext, (It * it), (it))                                                                           \
    X(int, It##_SkipCurrent, (It * it), (it))                                                                       \
    X(Unit, It##_GetCurrent, (It * it), (it))                                                                       \
    X(Unit, It##_GetNext, (It * it), (it))                                                                          \
    X(int, It##_HasNextInputUnit, (It * it), (it))                                                                  \
    X(int, It##_SkipCurrentInputUnit, (It * it), (it))                                                              \
    X(unsigned char, It##_GetCurrentInputUnit, (It * it), (it))                                                     \
    X(unsigned char, It##_GetNextInputUnit, (It * it), (it))                                                        \
    X(void, It##_Reset, (It * it), (it))                                                                            \
    X(int, It##_Finalize, (It * it, UxsConversionSettings * s), (it, s))
