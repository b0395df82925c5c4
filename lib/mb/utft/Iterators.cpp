// The exported iterators over UXS text, UTF-16 units and UTF-32 code points.
#include <new>

#include "mb/utft/CUxsIterator.h"

namespace {

// Exports C functions that walk UXS text one UTF-16 unit, UTF-32 code point or raw input byte at a
// time. The caller owns an opaque iterator object, in whose storage Initialize places a
// CUxsIteratorRecord; the other calls reach that record through Record and leave decoding to
// CUxsIterator. Initialize must therefore come first.
template <typename TIterator>
CUxsIteratorRecord& Record(TIterator* it) {
  // The storage is declared as TIterator but holds a record made by placement new. The cast alone
  // does not give a valid pointer to that new object; std::launder does. The caller's type must be
  // large enough and suitably aligned for the record.
  return *std::launder(reinterpret_cast<CUxsIteratorRecord*>(it));
}

}  // namespace

extern "C" {

// Only Initialize accepts a null iterator. HasNext decodes ahead if needed and then reports
// unitReady. SkipCurrent steps on only when a unit is ready; otherwise it just readies one and
// skips nothing. The input unit calls move cursor and left together and do not touch unitReady.
// They do not test left, so HasNextInputUnit must have returned 1 before them: with left 2,
// SkipCurrentInputUnit leaves 1 and returns 1, and the next call leaves 0 and returns 0.
#define UXS_ITERATOR(X, UTF32)                                                                             \
  X* X##_Initialize(X* it, const unsigned char* input, const UxsConversionSettings* settings) {            \
    if (it == nullptr) return nullptr;                                                                     \
    CUxsIterator<UTF32>::Initialize(*new (it) CUxsIteratorRecord, input, *settings);                       \
    return it;                                                                                             \
  }                                                                                                        \
  int X##_HasNext(X* it) {                                                                                 \
    CUxsIterator<UTF32>::MakeReady(Record(it));                                                            \
    return Record(it).unitReady ? 1 : 0;                                                                   \
  }                                                                                                        \
  int X##_SkipCurrent(X* it) {                                                                             \
    if (Record(it).unitReady) CUxsIterator<UTF32>::Advance(Record(it));                                    \
    CUxsIterator<UTF32>::MakeReady(Record(it));                                                            \
    return Record(it).unitReady ? 1 : 0;                                                                   \
  }                                                                                                        \
  CUxsIterator<UTF32>::TUnit X##_GetCurrent(X* it) { return CUxsIterator<UTF32>::GetCurrent(Record(it)); } \
  CUxsIterator<UTF32>::TUnit X##_GetNext(X* it) { return CUxsIterator<UTF32>::GetNext(Record(it)); }       \
  int X##_HasNextInputUnit(X* it) { return Record(it).left != 0 ? 1 : 0; }                                 \
  int X##_SkipCurrentInputUnit(X* it) {                                                                    \
    ++Record(it).cursor;                                                                                   \
    return --Record(it).left != 0 ? 1 : 0;                                                                 \
  }                                                                                                        \
  unsigned char X##_GetCurrentInputUnit(X* it) { return *Record(it).cursor; }                              \
  unsigned char X##_GetNextInputUnit(X* it) {                                                              \
    --Record(it).left;                                                                                     \
    return *Record(it).cursor++;                                                                           \
  }                                                                                                        \
  void X##_Reset(X* it) { CUxsIterator<UTF32>::Reset(Record(it)); }                                        \
  int X##_Finalize(X* it, UxsConversionSettings* settings) {                                               \
    return CUxsIterator<UTF32>::Finalize(Record(it), settings);                                            \
  }

// The first argument is both the iterator type and the prefix of the exported names, as in
// UxsIteratorUxsToUtf16_HasNext, so renaming the type renames the functions. The flag selects the
// unit type that GetCurrent and GetNext return.
UXS_ITERATOR(UxsIteratorUxsToUtf16, false)
UXS_ITERATOR(UxsIteratorUxsToUtf32, true)

#undef UXS_ITERATOR

}  // extern "C"
