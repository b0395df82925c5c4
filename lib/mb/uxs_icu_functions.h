// The 22 ICU functions that the program wraps, as one list per library in binding order:
// X(result type, name, parameter list, argument list). u_init is bound but not wrapped.
#pragma once

// Each expansion of the list applies X to every entry; the wrapper source does so three times, for
// the function pointers, the symbol table and the wrapper bodies. Parameter and argument lists are
// parenthesised so that their commas stay inside one macro argument, and the argument names must
// repeat the parameter names, since a wrapper's body is the pointer followed by that argument
// list. The parameter types must agree with ICU's headers, because the wrapper defines the very
// function declared there. Names stay unversioned here: ICU's renaming macros supply the exported
// name, while pasting after my_ keeps the plain one.
#define UXS_ICU_COMMON_FUNCTIONS(X)                                                                                  \
    X(int8_t, u_charType, (UChar32 c), (c))                                                                          \
    X(int32_t, u_charName, (UChar32 code, UCharNameChoice choice, char *buffer, int32_t length, UErrorCode *status), \
      (code, choice, buffer, length, status))                                                                        \
    X(const char *, u_errorName, (UErrorCode code), (code))                                                          \
    X(int32_t, u_getIntPropertyValue, (UChar32 c, UProperty which), (c, which))                                      \
    X(uint8_t, u_getCombiningClass, (UChar32 c), (c))                                                                \
    X(UBool, u_hasBinaryProperty, (UChar32 c, UProperty which), (c, which))                                          \
    X(UBool, u_isdigit, (UChar32 c), (c))                                                                            \
    X(UBool, u_isWhitespace, (UChar32 c), (c))                                                                       \
    X(int32_t, u_strToLower,                                                                                         \
      (UChar * dest, int32_t capacity, const UChar *src, int32_t length, const char *loc, UErrorCode *status),       \
      (dest, capacity, src, length, loc, status))                                                                    \
    X(int32_t, u_strToUpper,                                                                                         \
      (UChar * dest, int32_t capacity, const UChar *src, int32_t length, const char *loc, UErrorCode *status),       \
      (dest, capacity, src, length, loc, status))                                                                    \
    X(char *, u_strToUTF8,                                                                                           \
      (char *dest, int32_t capacity, int32_t *destLength, const UChar *src, int32_t length, UErrorCode *status),     \
      (dest, capacity, destLength, src, length, status))                                                             \
    X(void, uiter_setString, (UCharIterator * iter, const UChar *s, int32_t length), (iter, s, length))              \
    X(UChar32, uiter_previous32, (UCharIterator * iter), (iter))                                                     \
    X(UChar32, uiter_current32, (UCharIterator * iter), (iter))                                                      \
    X(UChar32, uiter_next32, (UCharIterator * iter), (iter))                                                         \
    X(int32_t, unorm_normalize,                                                                                      \
      (const UChar *src, int32_t length, UNormalizationMode mode, int32_t options, UChar *result, int32_t capacity,  \
       UErrorCode *status),                                                                                          \
      (src, length, mode, options, result, capacity, status))                                                        \
    X(UNormalizationCheckResult, unorm_quickCheckWithOptions,                                                        \
      (const UChar *src, int32_t length, UNormalizationMode mode, int32_t options, UErrorCode *status),              \
      (src, length, mode, options, status))

// These entries are looked up through the handle of the second library, those above through the
// first. The 17 entries above, the 5 here and u_init make the 23 of UXS_ICU_BOUND_FUNCTIONS, which
// must change with either list. With an entry added but the constant left at 23, one unresolved
// symbol would still pass the check and leave a null pointer to be called; with an entry removed,
// only 22 could be found and binding would end the process. ucol_strcollIter takes iterators such
// as uiter_setUxsIteratorUxsToUtf16 fills, which lets a comparison stop before its strings are
// fully converted.
#define UXS_ICU_I18N_FUNCTIONS(X)                                                                                      \
    X(void, ucol_setStrength, (UCollator * coll, UCollationStrength strength), (coll, strength))                       \
    X(UCollator *, ucol_open, (const char *loc, UErrorCode *status), (loc, status))                                    \
    X(UCollationResult, ucol_strcoll, (const UCollator *coll, const UChar *a, int32_t la, const UChar *b, int32_t lb), \
      (coll, a, la, b, lb))                                                                                            \
    X(UCollationResult, ucol_strcollIter,                                                                              \
      (const UCollator *coll, UCharIterator *a, UCharIterator *b, UErrorCode *status), (coll, a, b, status))           \
    X(void, ucol_setAttribute, (UCollator * coll, UColAttribute attr, UColAttributeValue value, UErrorCode * status),  \
      (coll, attr, value, status))
