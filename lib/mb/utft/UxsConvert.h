// Public interface of libUxsConvert: the settings record, result codes, flag
// bits, handler types and the 73 exported functions (all extern "C", looked up
// by name). The library links nothing of zamo; this header includes only libc.
#ifndef ZAMO_MB_UTFT_UXSCONVERT_H
#define ZAMO_MB_UTFT_UXSCONVERT_H

#include <stdarg.h>
#include <stdint.h>

#if defined(UXSCONVERT_BUILD) && defined(_WIN32)
#define UXSCONVERT_API __declspec(dllexport)
#elif defined(UXSCONVERT_BUILD)
#define UXSCONVERT_API __attribute__((visibility("default")))
#else
#define UXSCONVERT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Seven signed 32-bit integers passed by pointer to every conversion.
// -1 as inputLength or maxCharacters means no limit (taken as unsigned).
// The three out fields are written by every call, whatever its result.
typedef struct UxsConversionSettings {
  int32_t inputLength;          // in: input units available
  int32_t maxCharacters;        // in: most characters to convert
  int32_t outputCapacity;       // in: room in the output, in output units
  int32_t flags;                // in: UXS_CONVERT_* bits
  int32_t inputUsed;            // out: input units consumed
  int32_t charactersConverted;  // out: characters taken, less held-back blanks
  int32_t outputUsed;           // out: units of all characters, fitted or not, no NUL
} UxsConversionSettings;

// Flag bits of UxsConversionSettings::flags (bits 9-31 are unused).
enum {
  UXS_CONVERT_BYTE_ORDER_MASK = 0x003,  // UTF-16 bytes: 1 big, 2 little, 0/3 machine order
  UXS_CONVERT_BIG_ENDIAN = 0x001,
  UXS_CONVERT_LITTLE_ENDIAN = 0x002,
  UXS_CONVERT_NUL_ENDS_INPUT = 0x004,   // a NUL input character ends the input
  UXS_CONVERT_NO_TERMINATOR = 0x008,    // no terminating NUL is written
  UXS_CONVERT_HOLD_BLANKS = 0x010,      // blanks held back; trailing blanks dropped
  UXS_CONVERT_PAD_BLANKS = 0x020,       // fill the room left with blanks, no NUL
  UXS_CONVERT_MODIFIED_UTF8 = 0x040,    // U+0000 as C0 80, supplementary as surrogates
  UXS_CONVERT_NO_LINE_DRAWING = 0x080,  // box drawing in Unicode input stays Unicode
  UXS_CONVERT_NO_REORDERING = 0x100     // no canonical ordering of combining characters
};

// Result of every conversion: >= 0 output units written (equal to outputUsed),
// or one of these. Precedence: error before too small before replaced.
typedef int UxsConversionResult;
enum {
  UXS_CONVERSION_ERROR = -1,    // faulty input sequence; reported through the error handler
  UXS_OUTPUT_TOO_SMALL = -2,    // outputUsed tells the capacity needed (without the NUL)
  UXS_CHARACTERS_REPLACED = -3  // converted, characters without an equivalent replaced
};

// One UXS character as 32 bits: a single byte as its value, a four-byte
// character 9B b1 b2 b3 as 0x9B<<24 | b1<<16 | b2<<8 | b3.
typedef uint32_t UxsWideChar;

// Position of an entry of the converter catalogue: 0-28; 29 means not found.
typedef unsigned char UxsConverterIndex;

// Handlers installed by the program (null: the library's defaults).
typedef void (*UxsConversionErrorHandler)(const char* functionName, const char* format, va_list arguments);
typedef uint8_t (*UxsSingleByteMetaMaxHandler)(void);  // single-byte meta max, native or UXS
typedef uint16_t (*UxsMetaMaxToNativeHandler)(void);   // native wide character (lead<<8 | trail)
typedef uint32_t (*UxsMetaMaxToUxsHandler)(void);      // a UxsWideChar
typedef int (*UxsUtftModeHandler)(void);               // non-zero: UTF-T mode on

// Caller-allocated state of a pull-style conversion of UXS text. The library
// keeps the whole iteration in it and no pointer into itself, so a copy taken
// between calls is a second iterator (while no reordering buffer is held).
// 96 bytes, 8-byte aligned: room for the 64-bit pointers of the state.
typedef struct UxsIteratorUxsToUtf16 {
  uint64_t reserved[12];
} UxsIteratorUxsToUtf16;
typedef struct UxsIteratorUxsToUtf32 {
  uint64_t reserved[12];
} UxsIteratorUxsToUtf32;

// --- Conversions (input, output, settings) ---------------------------------
UXSCONVERT_API int UxsConvertNativeToUtf8(const unsigned char* input, unsigned char* output,
                                          UxsConversionSettings* settings);
UXSCONVERT_API int UxsConvertNativeToUtf16(const unsigned char* input, uint16_t* output,
                                           UxsConversionSettings* settings);
UXSCONVERT_API int UxsConvertNativeToUtf16Bytes(const unsigned char* input, unsigned char* output,
                                                UxsConversionSettings* settings);
UXSCONVERT_API int UxsConvertNativeToUxs(const unsigned char* input, unsigned char* output,
                                         UxsConversionSettings* settings);
UXSCONVERT_API int UxsConvertUxsToUtf8(const unsigned char* input, unsigned char* output,
                                       UxsConversionSettings* settings);
UXSCONVERT_API int UxsConvertUxsToUtf16(const unsigned char* input, uint16_t* output, UxsConversionSettings* settings);
UXSCONVERT_API int UxsConvertUxsToUtf16Bytes(const unsigned char* input, unsigned char* output,
                                             UxsConversionSettings* settings);
UXSCONVERT_API int UxsConvertUxsToNative(const unsigned char* input, unsigned char* output,
                                         UxsConversionSettings* settings);
UXSCONVERT_API int UxsConvertUtf8ToUtf16(const unsigned char* input, uint16_t* output, UxsConversionSettings* settings);
UXSCONVERT_API int UxsConvertUtf8ToUtf16Bytes(const unsigned char* input, unsigned char* output,
                                              UxsConversionSettings* settings);
UXSCONVERT_API int UxsConvertUtf8ToNative(const unsigned char* input, unsigned char* output,
                                          UxsConversionSettings* settings);
UXSCONVERT_API int UxsConvertUtf8ToUxs(const unsigned char* input, unsigned char* output,
                                       UxsConversionSettings* settings);
UXSCONVERT_API int UxsConvertUtf16ToUtf8(const uint16_t* input, unsigned char* output, UxsConversionSettings* settings);
UXSCONVERT_API int UxsConvertUtf16ToNative(const uint16_t* input, unsigned char* output,
                                           UxsConversionSettings* settings);
UXSCONVERT_API int UxsConvertUtf16ToUxs(const uint16_t* input, unsigned char* output, UxsConversionSettings* settings);
UXSCONVERT_API int UxsConvertUtf16BytesToUtf8(const unsigned char* input, unsigned char* output,
                                              UxsConversionSettings* settings);
UXSCONVERT_API int UxsConvertUtf16BytesToNative(const unsigned char* input, unsigned char* output,
                                                UxsConversionSettings* settings);
UXSCONVERT_API int UxsConvertUtf16BytesToUxs(const unsigned char* input, unsigned char* output,
                                             UxsConversionSettings* settings);

// --- Iterators over UXS text ------------------------------------------------
UXSCONVERT_API UxsIteratorUxsToUtf16* UxsIteratorUxsToUtf16_Initialize(UxsIteratorUxsToUtf16* it,
                                                                       const unsigned char* input,
                                                                       const UxsConversionSettings* settings);
UXSCONVERT_API int UxsIteratorUxsToUtf16_HasNext(UxsIteratorUxsToUtf16* it);
UXSCONVERT_API int UxsIteratorUxsToUtf16_SkipCurrent(UxsIteratorUxsToUtf16* it);
UXSCONVERT_API uint16_t UxsIteratorUxsToUtf16_GetCurrent(UxsIteratorUxsToUtf16* it);
UXSCONVERT_API uint16_t UxsIteratorUxsToUtf16_GetNext(UxsIteratorUxsToUtf16* it);
UXSCONVERT_API int UxsIteratorUxsToUtf16_HasNextInputUnit(UxsIteratorUxsToUtf16* it);
UXSCONVERT_API int UxsIteratorUxsToUtf16_SkipCurrentInputUnit(UxsIteratorUxsToUtf16* it);
UXSCONVERT_API unsigned char UxsIteratorUxsToUtf16_GetCurrentInputUnit(UxsIteratorUxsToUtf16* it);
UXSCONVERT_API unsigned char UxsIteratorUxsToUtf16_GetNextInputUnit(UxsIteratorUxsToUtf16* it);
UXSCONVERT_API void UxsIteratorUxsToUtf16_Reset(UxsIteratorUxsToUtf16* it);
UXSCONVERT_API int UxsIteratorUxsToUtf16_Finalize(UxsIteratorUxsToUtf16* it, UxsConversionSettings* settings);

UXSCONVERT_API UxsIteratorUxsToUtf32* UxsIteratorUxsToUtf32_Initialize(UxsIteratorUxsToUtf32* it,
                                                                       const unsigned char* input,
                                                                       const UxsConversionSettings* settings);
UXSCONVERT_API int UxsIteratorUxsToUtf32_HasNext(UxsIteratorUxsToUtf32* it);
UXSCONVERT_API int UxsIteratorUxsToUtf32_SkipCurrent(UxsIteratorUxsToUtf32* it);
UXSCONVERT_API uint32_t UxsIteratorUxsToUtf32_GetCurrent(UxsIteratorUxsToUtf32* it);
UXSCONVERT_API uint32_t UxsIteratorUxsToUtf32_GetNext(UxsIteratorUxsToUtf32* it);
UXSCONVERT_API int UxsIteratorUxsToUtf32_HasNextInputUnit(UxsIteratorUxsToUtf32* it);
UXSCONVERT_API int UxsIteratorUxsToUtf32_SkipCurrentInputUnit(UxsIteratorUxsToUtf32* it);
UXSCONVERT_API unsigned char UxsIteratorUxsToUtf32_GetCurrentInputUnit(UxsIteratorUxsToUtf32* it);
UXSCONVERT_API unsigned char UxsIteratorUxsToUtf32_GetNextInputUnit(UxsIteratorUxsToUtf32* it);
UXSCONVERT_API void UxsIteratorUxsToUtf32_Reset(UxsIteratorUxsToUtf32* it);
UXSCONVERT_API int UxsIteratorUxsToUtf32_Finalize(UxsIteratorUxsToUtf32* it, UxsConversionSettings* settings);

// --- Handlers: each setter returns the handler installed before -------------
UXSCONVERT_API UxsConversionErrorHandler UxsSetConversionErrorHandler(UxsConversionErrorHandler h);
UXSCONVERT_API UxsConversionErrorHandler UxsGetConversionErrorHandler(void);
UXSCONVERT_API UxsSingleByteMetaMaxHandler UxsSetSingleByteMetaMaxToNativeHandler(UxsSingleByteMetaMaxHandler h);
UXSCONVERT_API UxsSingleByteMetaMaxHandler UxsGetSingleByteMetaMaxToNativeHandler(void);
UXSCONVERT_API UxsMetaMaxToNativeHandler UxsSetMetaMaxToNativeHandler(UxsMetaMaxToNativeHandler h);
UXSCONVERT_API UxsMetaMaxToNativeHandler UxsGetMetaMaxToNativeHandler(void);
UXSCONVERT_API UxsSingleByteMetaMaxHandler UxsSetSingleByteMetaMaxToUxsHandler(UxsSingleByteMetaMaxHandler h);
UXSCONVERT_API UxsSingleByteMetaMaxHandler UxsGetSingleByteMetaMaxToUxsHandler(void);
UXSCONVERT_API UxsMetaMaxToUxsHandler UxsSetMetaMaxToUxsHandler(UxsMetaMaxToUxsHandler h);
UXSCONVERT_API UxsMetaMaxToUxsHandler UxsGetMetaMaxToUxsHandler(void);
UXSCONVERT_API UxsUtftModeHandler UxsSetUtftModeHandler(UxsUtftModeHandler h);
UXSCONVERT_API UxsUtftModeHandler UxsGetUtftModeHandler(void);

// --- Converter catalogue ------------------------------------------------------
UXSCONVERT_API UxsConverterIndex UxsGetConverterCount(void);
UXSCONVERT_API UxsConverterIndex UxsFindConverter(const char* name);
UXSCONVERT_API UxsConverterIndex UxsSetCurrentConverterIndex(UxsConverterIndex index);
UXSCONVERT_API UxsConverterIndex UxsGetCurrentConverterIndex(void);
UXSCONVERT_API const char* UxsGetConverterName(UxsConverterIndex index);
UXSCONVERT_API const char* UxsGetConverterDescription(UxsConverterIndex index);
UXSCONVERT_API const char* UxsGetCurrentConverterName(void);
UXSCONVERT_API const char* UxsGetCurrentConverterDescription(void);
UXSCONVERT_API int UxsGetWidthOfAmbiguousEastAsianWidth(void);
UXSCONVERT_API int UxsGetEbcdicCCSID(void);
UXSCONVERT_API int UxsIsMultibyte(void);
UXSCONVERT_API int UxsIsHighAsciiCompatible(UxsConverterIndex index);
UXSCONVERT_API unsigned char UxsGetMaximallyCollatingSingleByteUxsPoint(void);
UXSCONVERT_API unsigned char UxsSetMaximallyCollatingSingleByteUxsPoint(unsigned char point);

// --- Text functions -----------------------------------------------------------
// 1-based position of the first byte blanked, 0 when none.
UXSCONVERT_API int UxsCleanNative(unsigned char* text, int count);
// Columns of a UXS character on a legacy display: 1 or 2.
UXSCONVERT_API int UxsWcLegacyWidth(UxsWideChar character);
// Catalogue index (0-28) of a code page that carries the character, -1 for none.
UXSCONVERT_API int UxsFindUxs(UxsWideChar character, UxsConverterIndex hint);

// --- Identification (not bound by the program) --------------------------------
// Null-terminated tables of "@(#)"-prefixed texts.
UXSCONVERT_API const char* const* get_libUxsConvert_ident(void);
UXSCONVERT_API const char* const* get_libUxsConvert_csident(void);
UXSCONVERT_API const char* get_libUxsConvert_versident(void);
UXSCONVERT_API const char* get_libUxsConvert_version(int code);

#ifdef __cplusplus
}
#endif

#endif
