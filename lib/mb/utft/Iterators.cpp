// The pull-style UXS iterators: not held by the library yet. Initialize
// answers null, so a caller sees the failure before it iterates.
#include "mb/utft/CPipeline.h"

extern "C" {

#define UXS_ITERATOR_UNAVAILABLE(X, TUnit)                                                              \
  X* X##_Initialize(X*, const unsigned char*, const UxsConversionSettings*) { return nullptr; }         \
  int X##_HasNext(X*) { return 0; }                                                                     \
  int X##_SkipCurrent(X*) { return 0; }                                                                 \
  TUnit X##_GetCurrent(X*) { return static_cast<TUnit>(~TUnit{0}); }                                   \
  TUnit X##_GetNext(X*) { return static_cast<TUnit>(~TUnit{0}); }                                      \
  int X##_HasNextInputUnit(X*) { return 0; }                                                            \
  int X##_SkipCurrentInputUnit(X*) { return 0; }                                                        \
  unsigned char X##_GetCurrentInputUnit(X*) { return 0; }                                               \
  unsigned char X##_GetNextInputUnit(X*) { return 0; }                                                  \
  void X##_Reset(X*) {}                                                                                 \
  int X##_Finalize(X*, UxsConversionSettings* settings) { return NotAvailable(settings); }

UXS_ITERATOR_UNAVAILABLE(UxsIteratorUxsToUtf16, uint16_t)
UXS_ITERATOR_UNAVAILABLE(UxsIteratorUxsToUtf32, uint32_t)

#undef UXS_ITERATOR_UNAVAILABLE

}  // extern "C"
