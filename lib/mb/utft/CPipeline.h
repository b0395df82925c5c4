// The conversion machine every entry point runs: a decoder pulls one whole
// character from the input, the NUL test and the budget apply, a mapping
// stage (with canonical ordering where needed) hands it to the encoder, and
// the sink stores whole output items into the caller's buffer.
#ifndef ZAMO_MB_UTFT_CPIPELINE_H
#define ZAMO_MB_UTFT_CPIPELINE_H

#include <cstdint>
#include <cstring>

#include "mb/utft/CCanonicalOrdering.h"
#include "mb/utft/UxsConvert.h"

// Marks and counters that every stage of one conversion shares.
struct CPipelineState {
  const char* functionName;  // public name given to the error handler
  uint32_t budget;           // characters still allowed (maxCharacters, unsigned)
  bool nulEndsInput;         // flag bit 2
  bool noReordering;         // flag bit 8
  bool error = false;
  bool replaced = false;
  bool inputEnded = false;  // no further input is read; the reordering buffer drains
  CCanonicalOrderingPointer reordering;

  CPipelineState(const char* name, const UxsConversionSettings& settings)
      : functionName(name),
        budget(static_cast<uint32_t>(settings.maxCharacters)),
        nulEndsInput((settings.flags & UXS_CONVERT_NUL_ENDS_INPUT) != 0),
        noReordering((settings.flags & UXS_CONVERT_NO_REORDERING) != 0) {}
};

// Stores whole items into the caller's buffer; counts on after it is full so
// that outputUsed tells the size needed.
template <typename TUnit>
class CSinkListToBuffer {
 public:
  CSinkListToBuffer(TUnit* output, const UxsConversionSettings& settings)
      : cursor(output),
        room(static_cast<uint32_t>(settings.outputCapacity)),
        noTerminator((settings.flags & UXS_CONVERT_NO_TERMINATOR) != 0),
        holdBlanks((settings.flags & UXS_CONVERT_HOLD_BLANKS) != 0),
        pad((settings.flags & UXS_CONVERT_PAD_BLANKS) != 0) {}

  // The encoder's blank and terminator items (1 or 2 units each).
  void SetForms(const TUnit* blankUnits, uint32_t blankUnitCount, const TUnit* nulUnits, uint32_t nulUnitCount) {
    std::memcpy(blank, blankUnits, blankUnitCount * sizeof(TUnit));
    blankWidth = blankUnitCount;
    std::memcpy(nul, nulUnits, nulUnitCount * sizeof(TUnit));
    nulWidth = nulUnitCount;
  }

  void StoreBlank() {
    if (holdBlanks) {
      ++held;
      return;
    }
    StoreItem(blank, blankWidth);
  }

  void StoreItem(const TUnit* units, uint32_t k) {
    if (held != 0) FlushHeld();
    count += k;
    if (room >= k) {
      // Through a local pointer: byte stores may alias this object's fields.
      TUnit* at = cursor;
      std::memcpy(at, units, k * sizeof(TUnit));
      cursor = at + k;
      room -= k;
    } else {
      room = 0;
    }
  }

  void StoreUnit(TUnit unit) { StoreItem(&unit, 1); }
  uint32_t HeldBlanks() const { return held; }

  // The end of the data: padding or the terminator; held blanks are dropped.
  void End() {
    ended = true;
    if (pad) {
      while (room >= blankWidth) {
        for (uint32_t i = 0; i < blankWidth; ++i) *cursor++ = blank[i];
        room -= blankWidth;
      }
    } else if (!noTerminator) {
      if (room >= nulWidth) {
        for (uint32_t i = 0; i < nulWidth; ++i) *cursor++ = nul[i];
        room -= nulWidth;
      } else {
        room = 0;
      }
    }
  }

  TUnit* cursor;
  uint32_t room;
  uint32_t count = 0;
  uint32_t held = 0;
  bool ended = false;
  const bool noTerminator;
  const bool holdBlanks;
  const bool pad;
  TUnit blank[2] = {};
  uint32_t blankWidth = 1;
  TUnit nul[2] = {};
  uint32_t nulWidth = 1;

 private:
  void FlushHeld() {
    for (; held != 0; --held) {
      count += blankWidth;
      if (room >= blankWidth) {
        for (uint32_t i = 0; i < blankWidth; ++i) *cursor++ = blank[i];
        room -= blankWidth;
      } else {
        room = 0;
      }
    }
  }
};

// The input side of the byte decoders (UXS, native, UTF-8): cursor, bytes
// left, and the ASCII run's view of the input.
struct CByteSource {
  CByteSource(const unsigned char* input, const UxsConversionSettings& settings)
      : cursor(input), left(static_cast<uint32_t>(settings.inputLength)), bounded(settings.inputLength >= 0) {}

  bool AtEnd() const { return left == 0; }
  uint32_t AsciiCapacity() const { return left; }
  uint32_t AsciiAt(uint32_t i) const { return cursor[i] < 0x80 ? cursor[i] : 0x100; }
  void SkipAscii(uint32_t n) {
    cursor += n;
    left -= n;
  }

  const unsigned char* cursor;
  uint32_t left;
  bool bounded;  // the input length is known (not -1, ended by a NUL or the budget)
};

// Reports a decoding error once and marks the conversion failed.
void PipelineError(CPipelineState& state, const char* format, const char* dump);

// Writes the three out fields of a finished conversion and gives its result:
// -1 before -2 before -3 before the count (all counts modulo 2^32).
int FinishConversion(UxsConversionSettings* settings, uint32_t inputLeft, const CPipelineState& state,
                     uint32_t heldBlanks, uint32_t count);

// A run of plain characters straight from input to output without the
// per-character stages; it stops at anything the stages must see (NUL, a
// blank to hold, a meta max, a character it does not know, a full buffer)
// and answers false when it took nothing. This generic run knows ASCII;
// pairs of encodings on the main road have their own.
template <class TDecoder, class TEncoder>
bool AsciiFastRun(TDecoder& decoder, TEncoder& encoder, CPipelineState& state) {
  auto& sink = encoder.sink;
  uint32_t n = decoder.AsciiCapacity();
  if (n > state.budget) n = state.budget;
  const bool write = sink.room != 0;
  if (write && n > sink.room / TEncoder::cAsciiWidth) n = sink.room / TEncoder::cAsciiWidth;
  const uint32_t metaMax = TDecoder::cUnicodeInput && TEncoder::cMetaMaxTarget ? 0x7F : 0x100;
  const uint32_t heldBlank = sink.holdBlanks ? 0x20 : 0x100;
  uint32_t i = 0;
  for (; i < n; ++i) {
    const uint32_t c = decoder.AsciiAt(i);
    if (c == 0 || c > 0x7F || c == metaMax || c == heldBlank) break;
    if (write) encoder.WriteAscii(i, c);
  }
  if (i == 0) return false;
  decoder.SkipAscii(i);
  state.budget -= i;
  sink.count += i * TEncoder::cAsciiWidth;
  if (write) {
    sink.cursor += i * TEncoder::cAsciiWidth;
    sink.room -= i * TEncoder::cAsciiWidth;
  }
  return true;
}

template <class TDecoder, class TEncoder>
struct CFastRun {
  static bool Run(TDecoder& decoder, TEncoder& encoder, CPipelineState& state) {
    return AsciiFastRun(decoder, encoder, state);
  }
};

// Makes a stage of a pipeline in place (see the pipeline's constructor).
#define UXS_STAGE(...) [&] { return __VA_ARGS__; }

// One conversion: TDecoder yields characters, TMapping hands them on to TEncoder.
// Decoder: TCharacter, cursor/left, AtEnd(), Next(TCharacter&, state), IsNul(TCharacter),
//          and for the ASCII run AsciiAt(i) (above 0x7F for none) and SkipAscii(n).
// Encoder: sink, PutCodePoint(v, state), and WriteAscii(i, c) for the run.
template <class TDecoder, class TMapping, class TEncoder>
class CConverterPipeline {
 public:
  // The stages are made by the callables, in place: no copy of their fields
  // (a copy right after the byte stores of construction stalls the loads).
  template <class TMakeDecoder, class TMakeEncoder>
  CConverterPipeline(const char* functionName, const UxsConversionSettings& settings, TMakeDecoder makeDecoder,
                     TMakeEncoder makeEncoder, TMapping mapping = {})
      : mState(functionName, settings), mDecoder(makeDecoder()), mEncoder(makeEncoder()), mMapping(mapping) {}

  int Convert(UxsConversionSettings* settings) {
    while (!mEncoder.sink.ended) Step();
    mState.reordering.Release();
    const auto& sink = mEncoder.sink;
    return FinishConversion(settings, mDecoder.left, mState, sink.held, sink.count);
  }

  // One step: the next reordered character; once the input has ended and no
  // reordered character is left, the end of the data; else a data request.
  void Step() {
    if (mState.reordering.IsReady() || (mState.inputEnded && mState.reordering.Holds())) {
      mEncoder.PutCodePoint(mState.reordering.GetNextCharacter(), mState);
    } else if (mState.inputEnded) {
      mEncoder.sink.End();
    } else {
      DataRequest();
    }
  }

  CPipelineState& State() { return mState; }
  TDecoder& Decoder() { return mDecoder; }
  TEncoder& Encoder() { return mEncoder; }

 private:
  void DataRequest() {
    if (mState.budget == 0 || mDecoder.AtEnd()) {
      mState.inputEnded = true;
      return;
    }
    if (!mState.reordering.Holds() && mEncoder.sink.HeldBlanks() == 0 &&
        CFastRun<TDecoder, TEncoder>::Run(mDecoder, mEncoder, mState))
      return;
    typename TDecoder::TCharacter character;
    if (!mDecoder.Next(character, mState) || (mState.nulEndsInput && TDecoder::IsNul(character))) {
      mState.inputEnded = true;
      return;
    }
    --mState.budget;
    mMapping.Deliver(character, mState, mEncoder);
  }

  CPipelineState mState;
  TDecoder mDecoder;
  TEncoder mEncoder;
  TMapping mMapping;
};

// Unicode input: characters go straight to the encoder, never reordered.
struct CMapUnicode {
  template <class TEncoder>
  static void Deliver(uint32_t codePoint, CPipelineState& state, TEncoder& encoder) {
    encoder.PutCodePoint(codePoint, state);
  }
};

#endif
