// Decoding of one UTF-8 character with the library's error reports.
#include "mb/utft/CUtf8Decoder.h"

#include "mb/utft/CFormatted.h"
#include "mb/utft/CUtf16Codec.h"

namespace {

// Reads one UTF-8 character per call and checks each byte before asking for the next. Next gathers
// the bytes in a local buffer, so that a failure can pass what was read so far to PipelineError.
// The helpers recognise a continuation byte and join a three-byte form, which modified input uses
// twice for a surrogate pair.
bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }
uint32_t TripletValue(const uint8_t* b) { return (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu); }

}  // namespace

bool CUtf8Decoder::Next(uint32_t& codePoint, CPipelineState& state) {
  uint8_t b[6] = {};
  unsigned n = 0;
  const auto fail = [&](const char* format, unsigned count) {
    PipelineError(state, format, CUtf8_Formatted(b, count).text);
    return false;
  };
  // The next byte of the sequence; at the end of the input the missing byte is dumped as 00.
  const auto take = [&] {
    if (AtEnd()) return false;
    b[n++] = *cursor++;
    --left;
    return true;
  };

  // The result is ignored, so callers must test AtEnd first; at the end b[0] would stay 0 and come
  // out as U+0000.
  take();
  if (b[0] < 0x80) {
    codePoint = b[0];
    return true;
  }
  if (!take()) return fail(cPrematureEnd, 2);
  if (!IsContinuation(b[1])) return fail(cIncorrectlyTerminated, 2);
  if (b[0] >= 0xC0 && b[0] <= 0xDF) {
    if (b[0] == 0xC0 && b[1] == 0x80 && mModified) {
      codePoint = 0;
      return true;
    }
    if (b[0] <= 0xC1) return fail(cIncorrectScalarValue, 2);
    codePoint = (b[0] & 0x1Fu) << 6 | (b[1] & 0x3Fu);
    return true;
  }
  if (!take()) return fail(cPrematureEnd, 3);
  if (!IsContinuation(b[2])) return fail(cIncorrectlyTerminated, 3);
  const bool surrogatePair = mModified && b[0] == 0xED && b[1] >= 0xA0 && b[1] <= 0xAF;
  if (b[0] >= 0xE0 && b[0] <= 0xEF && !surrogatePair) {
    if (b[0] == 0xE0 && b[1] <= 0x9F) return fail(cIncorrectScalarValue, 3);
    // Standard input rejects all surrogates, D800 to DFFF; modified input has already set high
    // ones aside, so only a lone low one is caught here.
    if (b[0] == 0xED && b[1] >= (mModified ? 0xB0 : 0xA0)) return fail(cIncorrectScalarValue, 3);
    codePoint = TripletValue(b);
    return true;
  }
  if (!take()) return fail(cPrematureEnd, 4);
  if (!IsContinuation(b[3])) {
    if (!(surrogatePair && b[3] == 0xED)) return fail(cIncorrectlyTerminated, 4);
  } else if (b[0] >= 0xF0 && b[0] <= 0xF7) {
    if (mModified || (b[0] == 0xF0 && b[1] <= 0x8F) || (b[0] == 0xF4 && b[1] > 0x8F) || b[0] >= 0xF5) {
      return fail(cIncorrectScalarValue, 4);
    }
    codePoint = (b[0] & 0x07u) << 18 | (b[1] & 0x3Fu) << 12 | (b[2] & 0x3Fu) << 6 | (b[3] & 0x3Fu);
    return true;
  }
  if (!take()) return fail(cPrematureEnd, 5);
  if (!(b[3] == 0xED && b[4] >= 0xB0 && b[4] <= 0xBF)) return fail(cIncorrectlyTerminated, 5);
  if (!take()) return fail(cPrematureEnd, 6);
  if (!IsContinuation(b[5])) return fail(cIncorrectlyTerminated, 6);
  // ED A0 BD ED B8 80 gives the halves D83D and DE00, hence U+1F600.
  codePoint = SurrogatePairValue(TripletValue(b), TripletValue(b + 3));
  return true;
}
