// Fast runs of the protocol's two conversions: whole runs of ASCII, UTF-T
// and single-byte characters between UTF-16 bytes and UXS in one loop; and
// of ASCII and the script's single bytes between UTF-8 and classic UXS.
#ifndef ZAMO_MB_UTFT_CFASTRUNS_H
#define ZAMO_MB_UTFT_CFASTRUNS_H

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mb/utft/CPipeline.h"
#include "mb/utft/CUtf16Codec.h"
#include "mb/utft/CUtf8Decoder.h"
#include "mb/utft/CUtf8Encoder.h"
#include "mb/utft/CUxsCodec.h"

// Hands a finished run back to the stages: the decoder past the input it took,
// the budget less its characters, the sink's count, cursor and room.
template <class TDecoder, class TSink, class TUnit>
void CommitRun(TDecoder& decoder, CPipelineState& state, TSink& sink, uint32_t inputUnits, uint32_t characters,
               uint32_t produced, bool write, TUnit* out, uint32_t room) {
  decoder.SkipAscii(inputUnits);
  state.budget -= characters;
  sink.count += produced;
  if (write) {
    sink.cursor = out;
    sink.room = room;
  }
}

// Eight UTF-16 units at a time while all are ASCII other than NUL, U+007F and the held
// blank: each becomes its one UXS byte. Only where the input length is known: a NUL-ended
// input may end inside the sixteen bytes. Returns the index after the last unit taken;
// the caller goes on one unit at a time from there.
inline uint32_t AsciiBlocksFromUtf16Bytes(const unsigned char* in, uint32_t i, uint32_t n, bool bounded, unsigned high,
                                          uint32_t heldBlank, bool write, unsigned char*& out, uint32_t& room) {
#if defined(__SSE2__)
  if (!bounded) return i;
  const __m128i zero = _mm_setzero_si128();
  const __m128i del = _mm_set1_epi16(0x7F);
  const __m128i blank = _mm_set1_epi16(static_cast<short>(heldBlank));
  while (i + 8 <= n && (!write || room >= 8)) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
    // The code units in the lanes: big-endian input has its bytes swapped.
    __m128i u = high == 0 ? _mm_or_si128(_mm_srli_epi16(v, 8), _mm_slli_epi16(v, 8)) : v;
    __m128i ok =
        _mm_andnot_si128(_mm_cmpeq_epi16(u, blank), _mm_and_si128(_mm_cmpgt_epi16(u, zero), _mm_cmplt_epi16(u, del)));
    if (_mm_movemask_epi8(ok) != 0xFFFF) break;
    if (write) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(u, u));
      out += 8;
      room -= 8;
    }
    i += 8;
  }
#else
  (void)in, (void)n, (void)bounded, (void)high, (void)heldBlank, (void)write, (void)out, (void)room;
#endif
  return i;
}

// Up to `count` units at `in`, one at a time, each by a table of the units below U+0100
// (the held blank made 0) while it is below U+0100 and its byte is not 0; written to `out`
// if TWrite. Returns the units taken.
template <bool TWrite>
inline uint32_t TableUnitsFromUtf16Bytes(const unsigned char* in, uint32_t count, unsigned high, const uint8_t* table,
                                         unsigned char* out) {
  const unsigned char* const highs = in + high;
  const unsigned char* const lows = in + (1 - high);
  size_t k = 0;
  for (; k < count; ++k) {
    const uint8_t byte = table[lows[2 * k]];
    if ((highs[2 * k] != 0) | (byte == 0)) break;
    if (TWrite) out[k] = byte;
  }
  return static_cast<uint32_t>(k);
}

// The same for a table, written or not, within the room.
inline uint32_t TableUnitsFromUtf16Bytes(const unsigned char* in, uint32_t count, unsigned high, const uint8_t* table,
                                         bool write, unsigned char*& out, uint32_t& room) {
  if (!write) return TableUnitsFromUtf16Bytes<false>(in, count, high, table, out);
  const uint32_t taken = TableUnitsFromUtf16Bytes<true>(in, count < room ? count : room, high, table, out);
  out += taken;
  room -= taken;
  return taken;
}

// The units the runs take as ASCII (U+0001-U+007E, each its own byte), as such a table.
struct CAsciiUnitTables {
  uint8_t plain[256];
  uint8_t holdingBlanks[256];
};

constexpr CAsciiUnitTables MakeAsciiUnitTables() {
  CAsciiUnitTables tables{};
  for (unsigned c = 1; c < 0x7F; ++c) {
    tables.plain[c] = static_cast<uint8_t>(c);
    tables.holdingBlanks[c] = c == 0x20 ? 0 : static_cast<uint8_t>(c);
  }
  return tables;
}

inline constexpr CAsciiUnitTables cAsciiUnitTables = MakeAsciiUnitTables();

// Classic mode from UTF-16 bytes: every unit below U+0100 by the script's table (the one
// that makes the held blank 0), one byte each, up to the first the stages must see. Where
// the input length is known, eight units at a time (ASCII as it is: the tables keep it);
// else one at a time, a unit read only after the one before it proved to be no NUL.
// Returns the units taken.
inline uint32_t ClassicFromUtf16Bytes(const unsigned char* in, uint32_t n, bool bounded, unsigned high,
                                      uint32_t heldBlank, const uint8_t* table, bool write, unsigned char*& out,
                                      uint32_t& room) {
  uint32_t i = 0;
#if defined(__SSE2__)
  constexpr uint64_t cOnes = 0x0101010101010101ull;
  constexpr uint64_t cHighs = 0x8080808080808080ull;
  const auto hasZeroByte = [](uint64_t w) { return ((w - cOnes) & ~w & cHighs) != 0; };
  const uint64_t blanks = heldBlank == 0x20 ? 0x2020202020202020ull : 0;
  const __m128i zero = _mm_setzero_si128();
  while (bounded && i + 8 <= n && (!write || room >= 8)) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
    // The code units in the lanes: big-endian input has its bytes swapped.
    __m128i u = high == 0 ? _mm_or_si128(_mm_srli_epi16(v, 8), _mm_slli_epi16(v, 8)) : v;
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi16(u, 8), zero)) != 0xFFFF) break;
    uint64_t bytes;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&bytes), _mm_packus_epi16(u, u));
    uint64_t mapped = bytes;
    if ((bytes & cHighs) != 0) {
      mapped = 0;
      for (unsigned k = 0; k < 64; k += 8) mapped |= static_cast<uint64_t>(table[(bytes >> k) & 0xFF]) << k;
    } else if (hasZeroByte(bytes ^ 0x7F7F7F7F7F7F7F7Full) || (blanks != 0 && hasZeroByte(bytes ^ blanks))) {
      break;  // U+007F (the meta max) or a blank to hold, which the table would have made 0
    }
    if (hasZeroByte(mapped)) break;
    if (write) {
      std::memcpy(out, &mapped, 8);
      out += 8;
      room -= 8;
    }
    i += 8;
  }
#else
  (void)bounded;
#endif
  return i + TableUnitsFromUtf16Bytes(in + 2 * i, n - i, high, table, write, out, room);
}

// UTF-16 bytes to UXS: in classic mode the script's single bytes (ASCII among them); else
// ASCII, then UTF-T forms (UTF-T mode), each in a loop of its own.
template <>
struct CFastRun<CUtf16BytesDecoder, CUxsEncoder> {
  static bool Run(CUtf16BytesDecoder& decoder, CUxsEncoder& encoder, CPipelineState& state) {
    auto& sink = encoder.sink;
    const unsigned char* in = decoder.cursor;
    const unsigned high = decoder.HighBytePosition();
    const unsigned low = 1 - high;
    uint32_t n = decoder.left / 2;
    if (n > state.budget) n = state.budget;
    unsigned char* out = sink.cursor;
    uint32_t room = sink.room;
    const bool write = room != 0;
    const uint32_t heldBlank = sink.holdBlanks ? 0x20 : 0x100;
    const bool utft = encoder.UtftMode();
    const CUxsSingleByteTables* tables = utft ? nullptr : encoder.SingleByteTables();
    if (tables != nullptr) {
      const uint32_t taken = ClassicFromUtf16Bytes(
          in, n, decoder.bounded, high, heldBlank,
          sink.holdBlanks ? tables->fromUnicodeHoldingBlanks : tables->fromUnicode, write, out, room);
      if (taken == 0) return false;
      CommitRun(decoder, state, sink, taken, taken, taken, write, out, room);
      return true;
    }
    const uint8_t* const asciiTable = sink.holdBlanks ? cAsciiUnitTables.holdingBlanks : cAsciiUnitTables.plain;
    uint32_t produced = 0;
    uint32_t i = 0;
    for (;;) {
      const uint32_t before = i;
      const uint32_t blockStart = i;
      i = AsciiBlocksFromUtf16Bytes(in, i, n, decoder.bounded, high, heldBlank, write, out, room);
      produced += i - blockStart;
      const uint32_t ascii = TableUnitsFromUtf16Bytes(in + 2 * i, n - i, high, asciiTable, write, out, room);
      produced += ascii;
      i += ascii;
      if (!utft) break;
      const uint32_t first = i;
      const uint32_t limit = write && n - i > room / 4 ? i + room / 4 : n;
      for (; i < limit; ++i) {
        const uint32_t u = static_cast<uint32_t>(in[2 * i + high]) << 8 | in[2 * i + low];
        if (u < 0x80 || !encoder.IsPlainUtft(u)) break;
        if (write) {
          const uint32_t w = u + 0xF0000;
          unsigned char* at = out + 4 * (i - first);
          at[0] = cUxsLead;
          at[1] = static_cast<unsigned char>(0x80 | ((w >> 14) & 0x7F));
          at[2] = static_cast<unsigned char>(0x80 | ((w >> 7) & 0x7F));
          at[3] = static_cast<unsigned char>(0x80 | (w & 0x7F));
        }
      }
      produced += 4 * (i - first);
      if (write) {
        out += 4 * (i - first);
        room -= 4 * (i - first);
      }
      if (i == before || i == n) break;
    }
    if (i == 0) return false;
    CommitRun(decoder, state, sink, i, i, produced, write, out, room);
    return true;
  }
};

// Whether the `left` bytes at `in` start with the UTF-T form of a Basic Multilingual Plane
// character that a run may take as it stands (no surrogate, no 0, not the held blank), and
// its value. Each byte is tested before the next is read: a NUL-ended input may end at any.
// The bytes are held as words: a byte kept on the stack and read back wider stalls.
inline bool PlainUtftAt(const unsigned char* in, uint32_t left, uint32_t heldBlank, uint32_t& u) {
  if (left < 4 || in[0] != cUxsLead) return false;
  const uint32_t second = in[1];
  if (second - 0xBCu > 3u) return false;
  const uint32_t third = in[2];
  if (third == 0) return false;
  const uint32_t fourth = in[3];
  if (fourth == 0) return false;
  u = (((second & 0x7F) << 14) | ((third & 0x7F) << 7) | (fourth & 0x7F)) - 0xF0000;
  return u != 0 && u - 0xD800u >= 0x800u && u != heldBlank;
}

// UXS to UTF-16 bytes.
template <>
struct CFastRun<CUxsDecoder, CUtf16BytesEncoder> {
  static bool Run(CUxsDecoder& decoder, CUtf16BytesEncoder& encoder, CPipelineState& state) {
    auto& sink = encoder.sink;
    const unsigned char* in = decoder.cursor;
    const unsigned char* const start = in;
    uint32_t left = decoder.left;
    uint32_t budget = state.budget;
    const unsigned high = encoder.HighBytePosition();
    unsigned char* out = sink.cursor;
    uint32_t room = sink.room;
    const bool write = room != 0;
    const uint32_t heldBlank = sink.holdBlanks ? 0x20 : 0x100;
    const CUxsSingleByteTables* tables = nullptr;  // fetched at the first byte that needs them
    uint32_t produced = 0;
    // Eight ASCII bytes at a time (no NUL, no high bit, no blank to hold),
    // only where the input length is known: a NUL-ended input may end inside
    // the eight bytes.
    constexpr uint64_t cOnes = 0x0101010101010101ull;
    constexpr uint64_t cHighs = 0x8080808080808080ull;
    const auto hasZeroByte = [](uint64_t w) { return ((w - cOnes) & ~w & cHighs) != 0; };
    while (decoder.bounded && left >= 8 && budget >= 8 && (!write || room >= 16)) {
      uint64_t w;
      std::memcpy(&w, in, 8);
      if ((w & cHighs) != 0 || hasZeroByte(w) || (heldBlank == 0x20 && hasZeroByte(w ^ (cOnes * 0x20)))) break;
      if (write) {
        for (unsigned k = 0; k < 8; ++k) {
          out[2 * k + high] = 0;
          out[2 * k + 1 - high] = in[k];
        }
        out += 16;
        room -= 16;
      }
      produced += 16;
      in += 8;
      left -= 8;
      budget -= 8;
    }
    while (left != 0 && budget != 0) {
      // Single bytes (ASCII and the script's high bytes) by one table.
      if (tables == nullptr &&
          (tables = CDbcs_Converter::sCurrentConverter->GetSingleByteUxs_Converter()->SingleByteTables()) == nullptr)
        break;
      uint32_t limit = left < budget ? left : budget;
      if (write && limit > room / 2) limit = room / 2;
      uint32_t k = 0;
      for (; k < limit; ++k) {
        const uint32_t u = tables->toUnicode[in[k]];
        if (u == 0 || u == heldBlank) break;
        if (write) {
          out[2 * k + high] = static_cast<unsigned char>(u >> 8);
          out[2 * k + 1 - high] = static_cast<unsigned char>(u);
        }
      }
      if (k != 0) {
        if (write) {
          out += 2 * k;
          room -= 2 * k;
        }
        produced += 2 * k;
        in += k;
        left -= k;
        budget -= k;
        continue;
      }
      // UTF-T characters of the Basic Multilingual Plane.
      uint32_t taken = 0;
      uint32_t u;
      while (budget != 0 && PlainUtftAt(in, left, heldBlank, u)) {
        if (write) {
          if (room < 2) break;
          out[high] = static_cast<unsigned char>(u >> 8);
          out[1 - high] = static_cast<unsigned char>(u);
          out += 2;
          room -= 2;
        }
        produced += 2;
        in += 4;
        left -= 4;
        --budget;
        ++taken;
      }
      if (taken == 0) break;
    }
    if (in == start) return false;
    decoder.SkipAscii(static_cast<uint32_t>(in - start));
    state.budget = budget;
    sink.count += produced;
    if (write) {
      sink.cursor = out;
      sink.room = room;
    }
    return true;
  }
};

// UTF-8 to UXS: in classic mode one- and two-byte sequences below U+0100 by the
// script's table, one UXS byte each; in UTF-T mode ASCII and the UTF-T forms of the
// Basic Multilingual Plane.
template <>
struct CFastRun<CUtf8Decoder, CUxsEncoder> {
  static bool Run(CUtf8Decoder& decoder, CUxsEncoder& encoder, CPipelineState& state) {
    if (encoder.UtftMode()) return RunUtft(decoder, encoder, state);
    const CUxsSingleByteTables* tables = encoder.SingleByteTables();
    if (tables == nullptr) return AsciiFastRun(decoder, encoder, state);
    // ASCII by the plain loop first, the rest by the table.
    const bool ascii = AsciiFastRun(decoder, encoder, state);
    auto& sink = encoder.sink;
    const unsigned char* in = decoder.cursor;
    uint32_t left = decoder.left;
    uint32_t n = state.budget;
    const bool write = sink.room != 0;
    if (write && n > sink.room) n = sink.room;
    const uint32_t heldBlank = sink.holdBlanks ? 0x20 : 0x100;
    uint32_t i = 0;
    unsigned char* out = sink.cursor;
    // A byte is read only while the one before it was no NUL, so an input
    // ended by a NUL is never read past.
    for (; i < n && left != 0; ++i) {
      uint32_t u = in[0];
      unsigned width = 1;
      if (u >= 0x80) {
        if ((u & 0xFE) != 0xC2 || left < 2 || (in[1] & 0xC0) != 0x80) break;
        u = (u & 0x1F) << 6 | (in[1] & 0x3F);
        width = 2;
      }
      const uint8_t byte = tables->fromUnicode[u];
      if (byte == 0 || byte == heldBlank) break;
      if (write) out[i] = byte;
      in += width;
      left -= width;
    }
    if (i == 0) return ascii;
    CommitRun(decoder, state, sink, decoder.left - left, i, i, write, out + i, sink.room - i);
    return true;
  }

 private:
  // UTF-T mode: ASCII as one byte each, other characters of the Basic Multilingual Plane
  // from their two- and three-byte sequences as four-byte UTF-T forms.
  static bool RunUtft(CUtf8Decoder& decoder, CUxsEncoder& encoder, CPipelineState& state) {
    const bool ascii = AsciiFastRun(decoder, encoder, state);
    auto& sink = encoder.sink;
    const unsigned char* in = decoder.cursor;
    uint32_t left = decoder.left;
    uint32_t budget = state.budget;
    const bool write = sink.room != 0;
    uint32_t room = sink.room;
    const uint32_t heldBlank = sink.holdBlanks ? 0x20 : 0x100;
    unsigned char* out = sink.cursor;
    uint32_t produced = 0;
    uint32_t characters = 0;
    // A byte is read only after the one before it proved to belong to the sequence, so an
    // input ended by a NUL is never read past.
    while (left != 0 && budget != 0) {
      uint32_t u = in[0];
      unsigned width = 1;
      if (u >= 0x80) {
        if (u >= 0xC2 && u <= 0xDF && left >= 2 && (in[1] & 0xC0) == 0x80) {
          u = (u & 0x1F) << 6 | (in[1] & 0x3F);
          width = 2;
        } else if (u >= 0xE0 && u <= 0xEF && left >= 3 && (in[1] & 0xC0) == 0x80 && (in[2] & 0xC0) == 0x80) {
          u = (u & 0x0F) << 12 | (in[1] & 0x3F) << 6 | (in[2] & 0x3F);
          if (u < 0x800) break;  // overlong: the decoder reports it
          width = 3;
        } else {
          break;
        }
        if (!encoder.IsPlainUtft(u)) break;
      } else if (u - 1 >= 0x7E || u == heldBlank) {
        break;
      }
      const unsigned size = width == 1 ? 1 : 4;
      if (write) {
        if (room < size) break;
        if (size == 1) {
          out[0] = static_cast<unsigned char>(u);
        } else {
          const uint32_t w = u + 0xF0000;
          out[0] = cUxsLead;
          out[1] = static_cast<unsigned char>(0x80 | ((w >> 14) & 0x7F));
          out[2] = static_cast<unsigned char>(0x80 | ((w >> 7) & 0x7F));
          out[3] = static_cast<unsigned char>(0x80 | (w & 0x7F));
        }
        out += size;
        room -= size;
      }
      produced += size;
      in += width;
      left -= width;
      --budget;
      ++characters;
    }
    if (characters == 0) return ascii;
    CommitRun(decoder, state, sink, decoder.left - left, characters, produced, write, out, room);
    return true;
  }
};

// The one to three UTF-8 bytes of a code point of the Basic Multilingual Plane.
inline unsigned PutUtf8Bmp(unsigned char* out, uint32_t u) {
  if (u < 0x80) {
    out[0] = static_cast<unsigned char>(u);
    return 1;
  }
  if (u < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
    return 2;
  }
  out[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
  out[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
  return 3;
}

inline unsigned Utf8Width(uint32_t u) { return u < 0x80 ? 1 : u < 0x800 ? 2 : 3; }

// UXS to UTF-8: ASCII and the script's single bytes by one table, and UTF-T characters of
// the Basic Multilingual Plane, each as the one to three bytes of its code point, whole or
// not at all.
template <>
struct CFastRun<CUxsDecoder, CUtf8Encoder> {
  static bool Run(CUxsDecoder& decoder, CUtf8Encoder& encoder, CPipelineState& state) {
    const CUxsSingleByteTables* tables =
        CDbcs_Converter::sCurrentConverter->GetSingleByteUxs_Converter()->SingleByteTables();
    if (tables == nullptr) return AsciiFastRun(decoder, encoder, state);
    // ASCII by the plain loop first, the rest by the table and the UTF-T loop in turn.
    const bool ascii = AsciiFastRun(decoder, encoder, state);
    // Whether it writes is fixed for the whole run: one loop each, with a register to spare.
    const bool taken = encoder.sink.room != 0 ? RunTables<true>(decoder, encoder, state, *tables)
                                              : RunTables<false>(decoder, encoder, state, *tables);
    return taken || ascii;
  }

 private:
  template <bool TWrite>
  static bool RunTables(CUxsDecoder& decoder, CUtf8Encoder& encoder, CPipelineState& state,
                        const CUxsSingleByteTables& tables) {
    auto& sink = encoder.sink;
    const unsigned char* in = decoder.cursor;
    const unsigned char* const start = in;
    uint32_t left = decoder.left;
    uint32_t budget = state.budget;
    constexpr bool write = TWrite;
    uint32_t room = sink.room;
    const uint32_t heldBlank = sink.holdBlanks ? 0x20 : 0x100;
    unsigned char* out = sink.cursor;
    uint32_t produced = 0;
    // One loop for both kinds, which mixed text alternates between: a byte the table knows,
    // else a UTF-T form of the Basic Multilingual Plane (the table gives the lead byte 0).
    while (left != 0 && budget != 0) {
      uint32_t u = tables.toUnicode[in[0]];
      uint32_t size = 1;
      if (u == 0) {
        if (!PlainUtftAt(in, left, heldBlank, u)) break;
        size = 4;
      } else if (u == heldBlank) {
        break;
      }
      const unsigned width = Utf8Width(u);
      if (write) {
        if (room < width) break;
        out += PutUtf8Bmp(out, u);
        room -= width;
      }
      produced += width;
      in += size;
      left -= size;
      --budget;
    }
    if (in == start) return false;
    CommitRun(decoder, state, sink, static_cast<uint32_t>(in - start), state.budget - budget, produced, write, out,
              room);
    return true;
  }
};

#endif
