// The pull-style iterators over UXS text: the whole conversion state lives in
// the caller's record; a plain character is taken straight from it, anything
// else rebuilds the pipeline, steps until one unit is ready and stores it back.
#ifndef ZAMO_MB_UTFT_CUXSITERATOR_H
#define ZAMO_MB_UTFT_CUXSITERATOR_H

#include <cstdint>
#include <cstring>

#include "mb/utft/CPipeline.h"
#include "mb/utft/CUxsCodec.h"

// The record's contents (it holds no pointer into itself).
struct CUxsIteratorRecord {
  const unsigned char* cursor;
  CCanonicalOrdering* reordering;  // null while no combining character is pending
  uint32_t left;
  uint32_t budget;
  uint32_t units[2];       // the current item: one or two units
  uint32_t pendingBlanks;  // blanks to deliver before the current units
  uint32_t held;
  uint32_t room;
  uint32_t count;
  uint32_t initialLength;
  uint32_t initialBudget;
  uint32_t initialCapacity;
  // 0 empty, 1 one unit, 2 first of two, 3 second of two. A full word, so that
  // clearing it is never merged with the flag behind it into one store.
  uint32_t unitState;
  bool unitReady;
  bool ended;
  bool inputEnded;
  bool nulEndsInput;
  bool noReordering;
  bool noTerminator;
  bool holdBlanks;
  bool pad;
  bool error;
  bool replaced;
};
static_assert(sizeof(CUxsIteratorRecord) <= sizeof(UxsIteratorUxsToUtf16));
static_assert(sizeof(CUxsIteratorRecord) <= sizeof(UxsIteratorUxsToUtf32));
static_assert(alignof(CUxsIteratorRecord) <= alignof(UxsIteratorUxsToUtf16));
static_assert(alignof(CUxsIteratorRecord) <= alignof(UxsIteratorUxsToUtf32));

// The iterator's sink: holds one item instead of writing to a buffer.
class CSinkListToBuffer_IteratorBuffer {
 public:
  explicit CSinkListToBuffer_IteratorBuffer(CUxsIteratorRecord& record) : r(record) {}

  void StoreBlank() {
    if (r.holdBlanks) {
      ++r.held;
      return;
    }
    const uint32_t blank = 0x20;
    StoreItem(&blank, 1);
  }
  void StoreItem(const uint32_t* units, uint32_t k) {
    for (; r.held != 0; --r.held) {
      ++r.count;
      if (r.room != 0) {
        --r.room;
        ++r.pendingBlanks;
        r.unitReady = true;
      }
    }
    r.count += k;
    if (r.room >= k) {
      r.room -= k;
      r.units[0] = units[0];
      r.units[1] = k == 2 ? units[1] : 0;
      r.unitState = k == 2 ? 2 : 1;
      r.unitReady = true;
    } else {
      r.room = 0;
    }
  }
  uint32_t HeldBlanks() const { return r.held; }

  void End() {
    r.ended = true;
    if (r.pad) {
      r.pendingBlanks += r.room;
      r.unitReady = r.unitReady || r.room != 0;
      r.room = 0;
    } else if (!r.noTerminator) {
      if (r.room != 0) {
        --r.room;
        r.units[0] = 0;
        r.unitState = 1;
        r.unitReady = true;
      }
    }
  }

 private:
  CUxsIteratorRecord& r;
};

// Code points as UTF-16 units (a pair for a supplementary one) or as one UTF-32 unit.
template <bool cUtf32>
class CIteratorEncoder {
 public:
  static constexpr uint32_t cAsciiWidth = 1;
  static constexpr bool cMetaMaxTarget = false;

  explicit CIteratorEncoder(CUxsIteratorRecord& record) : sink(record) {}

  void PutCodePoint(uint32_t v, CPipelineState&) {
    if (v == 0x20) {
      sink.StoreBlank();
    } else if (cUtf32 || v < 0x10000) {
      sink.StoreItem(&v, 1);
    } else {
      const uint32_t pair[2] = {0xD800 | (((v - 0x10000) >> 10) & 0x3FF), 0xDC00 | (v & 0x3FF)};
      sink.StoreItem(pair, 2);
    }
  }

  CSinkListToBuffer_IteratorBuffer sink;
};

// Iterators deliver one unit at a time: no runs.
template <bool cUtf32>
struct CFastRun<CUxsDecoder, CIteratorEncoder<cUtf32>> {
  static bool Run(CUxsDecoder&, CIteratorEncoder<cUtf32>&, CPipelineState&) { return false; }
};

template <bool cUtf32>
class CUxsIterator {
 public:
  using TUnit = std::conditional_t<cUtf32, uint32_t, uint16_t>;
  static constexpr TUnit cEnd = static_cast<TUnit>(~TUnit{0});
  static constexpr const char* cName = cUtf32 ? "UxsConvertUxsToUtf32" : "UxsConvertUxsToUtf16";

  static void Initialize(CUxsIteratorRecord& r, const unsigned char* input, const UxsConversionSettings& s) {
    std::memset(&r, 0, sizeof r);
    r.cursor = input;
    r.initialLength = r.left = static_cast<uint32_t>(s.inputLength);
    r.initialBudget = r.budget = static_cast<uint32_t>(s.maxCharacters);
    r.initialCapacity = r.room = static_cast<uint32_t>(s.outputCapacity);
    r.nulEndsInput = (s.flags & UXS_CONVERT_NUL_ENDS_INPUT) != 0;
    r.noTerminator = (s.flags & UXS_CONVERT_NO_TERMINATOR) != 0;
    r.holdBlanks = (s.flags & UXS_CONVERT_HOLD_BLANKS) != 0;
    r.pad = (s.flags & UXS_CONVERT_PAD_BLANKS) != 0;
    r.noReordering = (s.flags & UXS_CONVERT_NO_REORDERING) != 0;
  }

  // Steps the conversion until a unit is ready or the data has ended.
  static void MakeReady(CUxsIteratorRecord& r) {
    if (r.unitReady || r.ended || TakeDirect(r)) return;
    Convert(r);
  }

  static TUnit GetCurrent(CUxsIteratorRecord& r) {
    MakeReady(r);
    return Current(r);
  }

  static TUnit GetNext(CUxsIteratorRecord& r) {
    MakeReady(r);
    const TUnit unit = Current(r);
    if (r.unitReady) Advance(r);
    return unit;
  }

  // The pipeline rebuilt from the record, stepped until a unit is ready.
  [[gnu::noinline]] static void Convert(CUxsIteratorRecord& r) {
    const UxsConversionSettings settings{
        static_cast<int32_t>(r.left),
        static_cast<int32_t>(r.budget),
        0,
        (r.nulEndsInput ? UXS_CONVERT_NUL_ENDS_INPUT : 0) | (r.noReordering ? UXS_CONVERT_NO_REORDERING : 0),
        0,
        0,
        0};
    CConverterPipeline<CUxsDecoder, CMapUxsToUnicode, CIteratorEncoder<cUtf32>> pipeline(
        cName, settings, UXS_STAGE(CUxsDecoder(r.cursor, settings)), UXS_STAGE(CIteratorEncoder<cUtf32>(r)));
    CPipelineState& state = pipeline.State();
    state.error = r.error;
    state.replaced = r.replaced;
    state.inputEnded = r.inputEnded;
    state.reordering.Adopt(r.reordering);
    while (!r.unitReady && !r.ended) pipeline.Step();
    r.cursor = pipeline.Decoder().cursor;
    r.left = pipeline.Decoder().left;
    r.budget = state.budget;
    r.error = state.error;
    r.replaced = state.replaced;
    r.inputEnded = state.inputEnded;
    r.reordering = state.reordering.Detach();
  }

  static TUnit Current(const CUxsIteratorRecord& r) {
    if (!r.unitReady) return cEnd;
    if (r.pendingBlanks != 0) return 0x20;
    return static_cast<TUnit>(r.unitState == 3 ? r.units[1] : r.units[0]);
  }

  static void Advance(CUxsIteratorRecord& r) {
    if (r.pendingBlanks != 0) {
      --r.pendingBlanks;
      if (r.pendingBlanks == 0 && r.unitState == 0) r.unitReady = false;
    } else if (r.unitState == 2) {
      r.unitState = 3;
    } else {
      r.unitState = 0;
      r.unitReady = false;
    }
  }

  static void Reset(CUxsIteratorRecord& r) {
    ReleaseReordering(r);
    r.cursor -= r.initialLength - r.left;
    r.left = r.initialLength;
    r.budget = r.initialBudget;
    r.room = r.initialCapacity;
    r.held = r.count = r.pendingBlanks = 0;
    r.unitState = 0;
    r.unitReady = r.ended = r.inputEnded = r.error = r.replaced = false;
  }

  static int Finalize(CUxsIteratorRecord& r, UxsConversionSettings* settings) {
    ReleaseReordering(r);
    CPipelineState state("", *settings);
    state.budget = r.budget;
    state.error = r.error;
    state.replaced = r.replaced;
    return FinishConversion(settings, r.left, state, r.held, r.count);
  }

 private:
  // The common character without building the pipeline: nothing pending and
  // an ASCII byte or a UTF-T character that needs no replacement. Anything
  // else (NUL, a held blank, a native or faulty character, too little room)
  // is left to the pipeline, which then makes the same decision.
  static bool TakeDirect(CUxsIteratorRecord& r) {
    if (r.reordering != nullptr || r.held != 0 || r.inputEnded || r.budget == 0 || r.left == 0) return false;
    const unsigned char* p = r.cursor;
    uint32_t v;
    uint32_t width;
    if (p[0] < 0x80) {
      v = p[0];
      if ((v == 0 && r.nulEndsInput) || (v == 0x20 && r.holdBlanks)) return false;
      width = 1;
    } else if (p[0] == cUxsLead && r.left >= 4 && p[1] >= 0xBC && p[2] != 0 && p[3] != 0) {
      v = UtftValue(p);
      if (v == 0 || (v == 0x20 && r.holdBlanks) || IsHighSurrogate(v) || IsLowSurrogate(v)) return false;
      width = 4;
    } else {
      return false;
    }
    const uint32_t k = !cUtf32 && v >= 0x10000 ? 2 : 1;
    if (r.room < k) return false;
    r.cursor = p + width;
    r.left -= width;
    --r.budget;
    r.count += k;
    r.room -= k;
    if (k == 2) {
      r.units[0] = 0xD800 | (((v - 0x10000) >> 10) & 0x3FF);
      r.units[1] = 0xDC00 | (v & 0x3FF);
      r.unitState = 2;
    } else {
      r.units[0] = v;
      r.units[1] = 0;
      r.unitState = 1;
    }
    r.unitReady = true;
    return true;
  }

  static void ReleaseReordering(CUxsIteratorRecord& r) {
    CCanonicalOrderingPointer owner;
    owner.Adopt(r.reordering);
    r.reordering = nullptr;
  }
};

#endif
