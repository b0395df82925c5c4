// The native fast run: per converter, what each byte 0x80-0xFF is, derived
// from the converter's own answers the first time a thread meets it.
#include "mb/utft/CNativeFastRun.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// For bytes 0x80-0xFF: the code point of a plain single-byte character, or
// cLead for a lead byte, or 0 for the stages (invalid, unmapped, combining).
constexpr uint32_t cLead = 0x110000;

struct CHighByteTable {
  const CDbcs_Converter* converter = nullptr;
  uint32_t meaning[128];
};

const CHighByteTable& HighBytes(const CDbcs_Converter& converter) {
  thread_local CHighByteTable table;
  if (table.converter != &converter) {
    for (unsigned i = 0; i < 128; ++i) {
      const uint8_t byte = static_cast<uint8_t>(0x80 + i);
      if (converter.IsLeadByte(byte)) {
        table.meaning[i] = cLead;
      } else if (converter.IsSingleByte(byte) && !converter.IsCombining(byte)) {
        table.meaning[i] = converter.Repertoire()->PointToUnicode(converter.RepertoirePoint(byte));
      } else {
        table.meaning[i] = 0;
      }
    }
    table.converter = &converter;
  }
  return table;
}

// For the pairs of a double-byte converter (lead 0x80-0xFF, trail 0x40-0xFF):
// the code point, 0 for the stages. Filled once per converter and process;
// the converters that can be current are fewer than the slots.
constexpr unsigned cTrailBase = 0x40;
constexpr unsigned cPairSlots = 8;

struct CPairTable {
  std::atomic<const CDbcs_Converter*> converter{nullptr};
  uint16_t meaning[128][256 - cTrailBase];
};

CPairTable sPairTables[cPairSlots];
std::mutex sPairTablesFill;

const CPairTable* Pairs(const CDbcs_Converter& converter) {
  for (const CPairTable& table : sPairTables) {
    const CDbcs_Converter* owner = table.converter.load(std::memory_order_acquire);
    if (owner == &converter) return &table;
    if (owner == nullptr) break;
  }
  std::lock_guard<std::mutex> lock(sPairTablesFill);
  for (CPairTable& table : sPairTables) {
    const CDbcs_Converter* owner = table.converter.load(std::memory_order_relaxed);
    if (owner == &converter) return &table;
    if (owner != nullptr) continue;
    const CRuntimeRepertoire& repertoire = *converter.Repertoire();
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
      for (unsigned trail = cTrailBase; trail <= 0xFF; ++trail) {
        const CDbcs_Pair pair{static_cast<uint8_t>(lead), static_cast<uint8_t>(trail), &converter};
        uint32_t u = 0;
        if (converter.IsLeadByte(pair.lead) && converter.LastUnitIsCorrect(pair) && !converter.PairIsCombining(pair)) {
          u = repertoire.PointToUnicode(converter.PairToRepertoire(pair));
        }
        table.meaning[lead - 0x80][trail - cTrailBase] = u <= 0xFFFF ? static_cast<uint16_t>(u) : 0;
      }
    }
    table.converter.store(&converter, std::memory_order_release);
    return &table;
  }
  return nullptr;  // more converters than slots: the stages decode their pairs
}

// How a character of the run goes into each target: its width in output units (every
// character of the run is in the BMP and not NUL) and its store.
template <class TEncoder>
struct CNativeRunTarget;

template <>
struct CNativeRunTarget<CUtf16BytesEncoder> {
  using TUnit = unsigned char;
  static constexpr uint32_t cMaxWidth = 2;
  static uint32_t Width(uint32_t) { return 2; }
  // One two-byte store: the order is fixed for the whole run.
  static void Put(unsigned char* out, uint32_t u, bool bigEndian) {
    const unsigned char unit[2] = {static_cast<unsigned char>(bigEndian ? u >> 8 : u),
                                   static_cast<unsigned char>(bigEndian ? u : u >> 8)};
    std::memcpy(out, unit, 2);
  }
};

template <>
struct CNativeRunTarget<CUtf16Encoder> {
  using TUnit = uint16_t;
  static constexpr uint32_t cMaxWidth = 1;
  static uint32_t Width(uint32_t) { return 1; }
  static void Put(uint16_t* out, uint32_t u, bool) { *out = static_cast<uint16_t>(u); }
};

template <>
struct CNativeRunTarget<CUtf8Encoder> {
  using TUnit = unsigned char;
  static constexpr uint32_t cMaxWidth = 3;
  static uint32_t Width(uint32_t u) { return u < 0x80 ? 1 : u < 0x800 ? 2 : 3; }
  static void Put(unsigned char* out, uint32_t u, bool) {
    if (u < 0x80) {
      out[0] = static_cast<unsigned char>(u);
    } else if (u < 0x800) {
      out[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
      out[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
    } else {
      out[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
      out[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
      out[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
    }
  }
};

bool BigEndianTarget(const CUtf16BytesEncoder& encoder) { return encoder.HighBytePosition() == 0; }
template <class TEncoder>
bool BigEndianTarget(const TEncoder&) {
  return false;
}

// The run itself, the same for every target.
template <class TEncoder>
bool NativeRun(CNativeDecoder& decoder, TEncoder& encoder, CPipelineState& state) {
  using Target = CNativeRunTarget<TEncoder>;
  const CDbcs_Converter& converter = decoder.Converter();
  if (!IsCurrentCatalogueConverter(converter)) return false;
  const CHighByteTable& table = HighBytes(converter);
  const CPairTable* pairs = nullptr;  // fetched at the first pair
  auto& sink = encoder.sink;
  const bool bigEndian = BigEndianTarget(encoder);
  const unsigned char* in = decoder.cursor;
  const uint32_t left = decoder.left;
  const bool write = sink.room != 0;
  typename Target::TUnit* out = sink.cursor;
  uint32_t room = sink.room;
  const uint32_t heldBlank = sink.holdBlanks ? 0x20 : 0x100;
  uint32_t budget = state.budget;
  uint32_t used = 0;
  uint32_t characters = 0;
  uint32_t produced = 0;
  while (used < left && budget != 0 && (!write || room >= Target::cMaxWidth)) {
    const uint8_t byte = in[used];
    uint32_t u;
    uint32_t length = 1;
    if (byte < 0x80) {
      if (byte == 0 || byte == heldBlank) break;
      u = byte;
    } else {
      u = table.meaning[byte - 0x80];
      if (u == cLead) {
        if (used + 1 >= left || in[used + 1] < cTrailBase) break;
        if (pairs == nullptr && (pairs = Pairs(converter)) == nullptr) break;
        u = pairs->meaning[byte - 0x80][in[used + 1] - cTrailBase];
        length = 2;
      }
      if (u == 0 || u > 0xFFFF) break;
    }
    const uint32_t width = Target::Width(u);
    if (write) {
      Target::Put(out, u, bigEndian);
      out += width;
      room -= width;
    }
    produced += width;
    used += length;
    ++characters;
    --budget;
  }
  if (characters == 0) return false;
  decoder.cursor = in + used;
  decoder.left = left - used;
  state.budget = budget;
  sink.count += produced;
  if (write) {
    sink.cursor = out;
    sink.room = room;
  }
  return true;
}

}  // namespace

bool CFastRun<CNativeDecoder, CUtf16BytesEncoder>::Run(CNativeDecoder& decoder, CUtf16BytesEncoder& encoder,
                                                       CPipelineState& state) {
  return NativeRun(decoder, encoder, state);
}

bool CFastRun<CNativeDecoder, CUtf16Encoder>::Run(CNativeDecoder& decoder, CUtf16Encoder& encoder,
                                                  CPipelineState& state) {
  return NativeRun(decoder, encoder, state);
}

bool CFastRun<CNativeDecoder, CUtf8Encoder>::Run(CNativeDecoder& decoder, CUtf8Encoder& encoder,
                                                 CPipelineState& state) {
  return NativeRun(decoder, encoder, state);
}
