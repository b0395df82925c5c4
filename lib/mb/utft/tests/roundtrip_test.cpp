// Every code of every code page: native -> UTF-16 -> native and native ->
// UXS -> native through the library, checked against this machine's own
// converters (glibc iconv, ICU).
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mb/utft/tests/UxsTestLibrary.h"

namespace uxs_test {
namespace {

// Zero can stand for "no character" because the codes tested start at 0x80, and U+0000 is not
// expected for any of them.
constexpr uint32_t cNone = 0;

// One code as the reference reads it: one BMP code point, else cNone.
class Reference {
 public:
  // The test holds its reference through a pointer to this base class, so the destructor has to be
  // virtual for the converter handles to be closed.
  virtual ~Reference() = default;
  virtual uint32_t Decode(const Bytes& code) = 0;
  // Returns the native code, or no bytes when the reference cannot encode the character.
  virtual Bytes Encode(uint16_t u) = 0;
};

// Reads and writes through two iconv descriptors, one for each direction, which the object owns.
// Naming the byte order, UTF-16LE, keeps a byte order mark out of the output; the units are then
// read as native uint16_t, which supposes a little-endian machine.
class IconvReference : public Reference {
 public:
  explicit IconvReference(const char* charset)
      : mToUnicode(iconv_open("UTF-16LE", charset)), mFromUnicode(iconv_open(charset, "UTF-16LE")) {
    EXPECT_NE(mToUnicode, reinterpret_cast<iconv_t>(-1)) << charset;
  }
  ~IconvReference() override {
    iconv_close(mToUnicode);
    iconv_close(mFromUnicode);
  }
  uint32_t Decode(const Bytes& code) override {
    uint16_t out[4];
    const size_t n = Run(mToUnicode, code.data(), code.size(), reinterpret_cast<char*>(out), sizeof out);
    // Two bytes are exactly one unit. A failure, two characters or a surrogate pair give another
    // length and so cNone; a lone surrogate is turned down by the range check.
    return n == 2 && (out[0] < 0xD800 || out[0] > 0xDFFF) ? out[0] : cNone;
  }
  Bytes Encode(uint16_t u) override {
    char out[8];
    const size_t n = Run(mFromUnicode, &u, 2, out, sizeof out);
    return n == static_cast<size_t>(-1) ? Bytes{} : Bytes(out, out + n);
  }

 private:
  // Converts one complete piece of text and returns the number of bytes written, or -1 when the
  // input is invalid, incomplete or too long for the output.
  static size_t Run(iconv_t cd, const void* input, size_t size, char* output, size_t capacity) {
    // Puts the descriptor back into its initial state, so that a failed or unfinished code from
    // the previous call cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(static_cast<const char*>(input));
    char* out = output;
    size_t left = capacity;
    if (iconv(cd, &in, &size, &out, &left) == static_cast<size_t>(-1) || size != 0) return static_cast<size_t>(-1);
    // Stateful converters (code page 1255) hold a letter back for a following mark.
    if (iconv(cd, nullptr, nullptr, &out, &left) == static_cast<size_t>(-1)) return static_cast<size_t>(-1);
    return capacity - left;
  }
  iconv_t mToUnicode;
  iconv_t mFromUnicode;
};

// Does the same through one ICU converter, which serves both directions and is owned by the
// object.
class IcuReference : public Reference {
 public:
  explicit IcuReference(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    mConverter = ucnv_open(name, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << name;
    // By default ICU substitutes a replacement for what it cannot convert and reports success.
    // With the stop callbacks such a code ends in an error status instead, which Decode and Encode
    // turn into "no character".
    ucnv_setToUCallBack(mConverter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(mConverter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  }
  ~IcuReference() override { ucnv_close(mConverter); }
  uint32_t Decode(const Bytes& code) override {
    // The status has to start afresh in every call, because ICU functions do nothing when they are
    // handed a failure status.
    UErrorCode status = U_ZERO_ERROR;
    UChar out[4];
    ucnv_reset(mConverter);
    const int32_t n = ucnv_toUChars(mConverter, out, 4, reinterpret_cast<const char*>(code.data()),
                                    static_cast<int32_t>(code.size()), &status);
    return U_SUCCESS(status) && n == 1 && !U16_IS_SURROGATE(out[0]) ? out[0] : cNone;
  }
  Bytes Encode(uint16_t u) override {
    UErrorCode status = U_ZERO_ERROR;
    char out[8];
    ucnv_reset(mConverter);
    const UChar in[1] = {u};
    const int32_t n = ucnv_fromUChars(mConverter, out, sizeof out, in, 1, &status);
    return U_SUCCESS(status) ? Bytes(out, out + n) : Bytes{};
  }

 private:
  UConverter* mConverter = nullptr;
};

// Kanji EUC: glibc's EUC-JP-MS for the JIS rows 1-84; the rows from 85 on
// (IBM extensions selected by NEC) through code page 932 at the Shift JIS
// code of the same row and cell.
class KanjiEucReference : public Reference {
 public:
  uint32_t Decode(const Bytes& code) override {
    // Needs a code of two bytes. Leads below 0xF5, and bytes outside the grid of 94 rows and
    // cells, go to the EUC converter.
    if (code[0] < 0xF5 || code[0] == 0xFF || code[1] < 0xA1 || code[1] == 0xFF) return mEuc.Decode(code);
    const unsigned row = code[0] - 0xA1;  // 0-based row and cell
    const unsigned cell = code[1] - 0xA1;
    // Shift JIS puts two rows under one lead byte and jumps from 0x9F to 0xE0 after 62 rows. F9 A1
    // is row 88, cell 0: 0x81 + 44 + 0x40 = 0xED, and with the trail 0x40 the code is ED40.
    const unsigned lead = 0x81 + row / 2 + (row >= 62 ? 0x40 : 0);
    // The first row of a pair starts at 0x40 and leaves out 0x7F: cell 62 is 0x7E, cell 63 is
    // 0x80. The second row starts at 0x9F and runs without a gap up to 0xFC.
    const unsigned trail = row % 2 == 0 ? 0x40 + cell + (cell >= 63 ? 1 : 0) : 0x9F + cell;
    return mShiftJis.Decode(Bytes{static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)});
  }
  Bytes Encode(uint16_t u) override { return mEuc.Encode(u); }

 private:
  IconvReference mEuc{"EUC-JP-MS"};
  IcuReference mShiftJis{"windows-31j"};
};

// The canonical singleton a compatibility character folds onto, or u itself.
uint32_t Folded(uint32_t u) {
  UErrorCode status = U_ZERO_ERROR;
  static const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
  UChar decomposition[4];
  const int32_t n = unorm2_getRawDecomposition(nfd, static_cast<UChar32>(u), decomposition, 4, &status);
  // Compatibility ideographs added after U+FA2D (Unicode 3.2 on) stay unfolded and uncatalogued.
  if (n == 1 && (u < 0xFA2E || (u >= 0xFA30 && u <= 0xFA6A)) && u != 0xFA2E && u != 0xFA2F) return decomposition[0];
  return u;
}

enum class ECodes { SingleBytes, Pairs };

// One row of the test: a converter of the library, the reference to hold against it, and the known
// deviations. The order matters: the reference is asked first, then the exclusion may drop its
// character, and an entry in the differences overrides both.
struct TCodePage {
  const char* name;
  const char* reference;
  // True for ICU, false for iconv. The EUC-JP-MS reference is recognised by its name before this
  // is looked at.
  bool icu;
  ECodes codes;
  // Codes where the library knowingly reads otherwise than the reference (cNone: no character).
  std::map<uint16_t, uint32_t> differences;
  // Characters the reference encodes to another code than the library (several codes hold them).
  std::map<uint16_t, uint16_t> encodings;
  // Called without a null check, so every row must supply one. It is asked only about codes for
  // which the reference has a character.
  bool (*excluded)(uint16_t code, uint32_t referenceCharacter);  // the reference's code has no place here
};

bool BelowTheBig5Grid(uint16_t code, uint32_t) { return (code >> 8) < 0x88; }
// The iconv tables give the control characters U+0080 to U+009F for bytes where the library has no
// character, so these must not count as expected.
bool C1Control(uint16_t, uint32_t u) { return u >= 0x80 && u <= 0x9F; }
bool PrivateUse(uint16_t, uint32_t u) { return u >= 0xE000 && u <= 0xF8FF; }
bool NotASyllable(uint16_t, uint32_t u) { return u < 0xAC00 || u > 0xD7A3; }
bool EuroOrPrivateUse(uint16_t code, uint32_t u) { return PrivateUse(code, u) || u == 0x20AC; }
bool OutsideShiftJis(uint16_t code, uint32_t u) { return PrivateUse(code, u) || (code >> 8) >= 0xF0; }
bool OutsideTheJapaneseGrid(uint16_t code, uint32_t u) { return PrivateUse(code, u) || (code >> 8) == 0x8F; }

// Maps consecutive codes to consecutive characters: Range(0xC0, 0xC9, 0x05B0) ends with 0xC9 as
// U+05B9. With cNone the whole stretch has no character. The last code must stay below 0xFFFF, or
// the 16-bit counter would wrap around and the loop would not end.
std::map<uint16_t, uint32_t> Range(uint16_t first, uint16_t last, uint32_t u) {
  std::map<uint16_t, uint32_t> m;
  for (uint16_t c = first; c <= last; ++c) m[c] = u == cNone ? cNone : u + (c - first);
  return m;
}

// Insert keeps an existing key, so where two parts hold the same code the earlier part wins.
std::map<uint16_t, uint32_t> Merge(std::initializer_list<std::map<uint16_t, uint32_t>> parts) {
  std::map<uint16_t, uint32_t> m;
  for (const auto& part : parts) m.insert(part.begin(), part.end());
  return m;
}

const std::map<uint16_t, uint32_t> cEuroAtA4 = {{0xA4, 0x20AC}};

// Builds one row for each of the 29 converters. The differences are written as plain characters
// before folding, since the test folds the expected value after looking it up.
std::vector<TCodePage> CodePages() {
  const auto traditional = Merge({{{0xA1C2, 0x203E},
                                   {0xA3E1, cNone},
                                   {0xA145, 0x2027},
                                   {0xA14E, 0xFE51},
                                   {0xA1E3, 0xFF5E},
                                   {0xA1F2, 0x2295},
                                   {0xA1F3, 0x2299},
                                   {0xA241, 0x2215},
                                   {0xA242, 0xFE68},
                                   {0xA244, 0xFFE5},
                                   {0xA246, 0xFFE0},
                                   {0xA247, 0xFFE1},
                                   {0xF9FE, 0x2593},
                                   {0x9EE5, 0x47B6},
                                   {0x8BF8, 0x9F9C},
                                   {0xC94A, 0x5140},
                                   {0xDDFC, 0x55C0},
                                   {0x8C62, cNone}},
                                  Range(0x8CDB, 0x8CFE, cNone),
                                  Range(0x8D40, 0x8D5F, cNone)});
  // Three codes inside the two empty ranges do have a character. Taking them out of the map hands
  // them back to the reference, which is simpler than splitting the ranges around them.
  auto traditionalDifferences = traditional;
  traditionalDifferences.erase(0x8CDC);
  traditionalDifferences.erase(0x8CE5);
  traditionalDifferences.erase(0x8D41);
  // The lower code, and the code holding the character itself rather than a folded one.
  const std::map<uint16_t, uint16_t> traditionalEncodings = {
      {0x5341, 0xA2CC}, {0x5345, 0xA2CE}, {0x9F9C, 0xC074}, {0x2550, 0xA2A4}, {0x255E, 0xA2A5}, {0x2561, 0xA2A7},
      {0x256A, 0xA2A6}, {0x256D, 0xA27E}, {0x256E, 0xA2A1}, {0x256F, 0xA2A3}, {0x2570, 0xA2A2}};
  const auto arabic =
      Merge({cEuroAtA4, {{0xA2, 0xA2},   {0xA3, 0xA3},   {0xA5, 0xA5},   {0xA6, 0xA6},   {0xA7, 0xA7},   {0xA8, 0xA8},
                         {0xA9, 0xA9},   {0xAB, 0xAB},   {0xAE, 0xE0},   {0xAF, 0xE2},   {0xB0, 0xE7},   {0xB1, 0xE8},
                         {0xB2, 0xE9},   {0xB3, 0xEA},   {0xB4, 0xEB},   {0xB5, 0xEE},   {0xB6, 0xEF},   {0xB7, 0xF4},
                         {0xB8, 0xF9},   {0xB9, 0xFB},   {0xBA, 0xFC},   {0xBC, 0xBC},   {0xBD, 0xBD},   {0xBE, 0xBE},
                         {0xDC, 0x200C}, {0xDD, 0x200D}, {0xDE, 0x200E}, {0xDF, 0x200F}, {0xF4, 0x0679}, {0xF5, 0x067E},
                         {0xF6, 0x0686}, {0xF7, 0x0688}, {0xF8, 0x0691}, {0xF9, 0x0698}, {0xFA, 0x06A9}, {0xFB, 0x06AF},
                         {0xFC, 0x06BA}, {0xFD, 0x06BE}, {0xFE, 0x06C1}, {0xFF, 0x06D2}}});
  // 0xCA lies between the first two ranges and is left to the reference. The ranges run to U+05B9,
  // U+05C3 and U+05F4.
  const auto hebrew = Merge({{{0xA1, 0x20AC}, {0xA4, 0x20AA}, {0xBF, 0xBF}},
                             Range(0xC0, 0xC9, 0x05B0),
                             Range(0xCB, 0xD3, 0x05BB),
                             Range(0xD4, 0xD8, 0x05F0)});
  // Code page 932 past its last IBM code: the NEC codes 0xEEEF-0xEEFC once more.
  std::map<uint16_t, uint32_t> cp932;
  IcuReference windows31j("windows-31j");
  // FC4E takes the character of EEEF, FC4F that of EEF0, and so on to FC5B and EEFC, 14 codes in
  // all. The characters are fetched from ICU rather than listed.
  for (uint16_t c = 0xFC4E; c <= 0xFC5B; ++c) {
    cp932[c] = windows31j.Decode(Bytes{0xEE, static_cast<uint8_t>(0xEF + (c - 0xFC4E))});
  }
  const std::map<uint16_t, uint32_t> korean = {{0xA2E6, cNone}, {0xA2E7, cNone}};
  return {
      {"ISO88591", "ISO-8859-1", false, ECodes::SingleBytes, cEuroAtA4, {}, C1Control},
      {"ISO88592", "ISO-8859-2", false, ECodes::SingleBytes, cEuroAtA4, {}, C1Control},
      {"ISO88595", "ISO-8859-5", false, ECodes::SingleBytes, {{0x9F, 0x20AC}}, {}, C1Control},
      {"ISO88596", "ISO-8859-6", false, ECodes::SingleBytes, arabic, {}, C1Control},
      {"ISO88597",
       "ISO-8859-7",
       false,
       ECodes::SingleBytes,
       {{0xA5, 0xA5}, {0xAA, cNone}, {0xAE, 0xAE}},
       {},
       C1Control},
      {"ISO88598", "ISO-8859-8", false, ECodes::SingleBytes, hebrew, {}, C1Control},
      {"ISO88599", "ISO-8859-9", false, ECodes::SingleBytes, cEuroAtA4, {}, C1Control},
      {"ISO8859B", "ISO-8859-11", false, ECodes::SingleBytes, {{0xDE, 0x20AC}}, {}, C1Control},
      {"ISO8859D", "ISO-8859-13", false, ECodes::SingleBytes, cEuroAtA4, {}, C1Control},
      {"CP1250", "CP1250", false, ECodes::SingleBytes, {}, {}, C1Control},
      {"CP1251", "CP1251", false, ECodes::SingleBytes, {}, {}, C1Control},
      {"CP1252", "CP1252", false, ECodes::SingleBytes, {}, {}, C1Control},
      {"CP1253", "CP1253", false, ECodes::SingleBytes, {}, {}, C1Control},
      {"CP1254", "CP1254", false, ECodes::SingleBytes, {}, {}, C1Control},
      {"CP1255", "CP1255", false, ECodes::SingleBytes, {{0xDF, 0x2017}}, {}, C1Control},
      {"CP1256", "CP1256", false, ECodes::SingleBytes, {}, {}, C1Control},
      {"CP1257", "CP1257", false, ECodes::SingleBytes, {}, {}, C1Control},
      {"CP874", "CP874", false, ECodes::SingleBytes, {}, {}, C1Control},
      {"CP932", "windows-31j", true, ECodes::Pairs, cp932, {}, PrivateUse},
      {"SHIFTJIS", "windows-31j", true, ECodes::Pairs, {}, {}, OutsideShiftJis},
      {"KANJIEUC", "EUC-JP-MS", false, ECodes::Pairs, {}, {}, OutsideTheJapaneseGrid},
      {"CP949", "UHC", false, ECodes::Pairs, korean, {}, PrivateUse},
      {"WANSUNG", "UHC", false, ECodes::Pairs, korean, {}, PrivateUse},
      {"CP1361", "JOHAB", false, ECodes::Pairs, {}, {}, NotASyllable},
      {"JOHAB", "JOHAB", false, ECodes::Pairs, {}, {}, NotASyllable},
      {"CP936", "GBK", false, ECodes::Pairs, {}, {}, EuroOrPrivateUse},
      {"GB2312", "GBK", false, ECodes::Pairs, {}, {}, EuroOrPrivateUse},
      {"BIG5", "ibm-5471", true, ECodes::Pairs, traditionalDifferences, traditionalEncodings, BelowTheBig5Grid},
      {"CP950", "ibm-5471", true, ECodes::Pairs, traditionalDifferences, traditionalEncodings, BelowTheBig5Grid},
  };
}

class UxsRoundTripTest : public UxsTest, public ::testing::WithParamInterface<TCodePage> {};

// The library's reading of one code: its code point, or cNone when the code
// is invalid or holds no character.
uint32_t LibraryDecode(const Bytes& code) {
  uint16_t out[4];
  UxsConversionSettings settings{static_cast<int32_t>(code.size()), -1, 4, UXS_CONVERT_NO_TERMINATOR, 0, 0, 0};
  const int result = UXS(UxsConvertNativeToUtf16)(code.data(), out, &settings);
  return result == 1 ? out[0] : cNone;
}

// Native -> classic UXS -> native: UXS keeps the native code itself.
Bytes ThroughUxs(const Bytes& code) {
  uint8_t uxs[8];
  UxsConversionSettings in{static_cast<int32_t>(code.size()), -1, 8, UXS_CONVERT_NO_TERMINATOR, 0, 0, 0};
  const int n = UXS(UxsConvertNativeToUxs)(code.data(), uxs, &in);
  if (n <= 0) return {};
  uint8_t out[8];
  UxsConversionSettings back{n, -1, 8, UXS_CONVERT_NO_TERMINATOR, 0, 0, 0};
  const int m = UXS(UxsConvertUxsToNative)(uxs, out, &back);
  return m > 0 ? Bytes(out, out + m) : Bytes{};
}

// The way back for one unit; a character that the code page lacks gives an empty code instead of
// its replacement.
Bytes LibraryEncode(uint16_t u) {
  uint8_t out[8];
  const uint16_t in[1] = {u};
  UxsConversionSettings settings{1, -1, 8, UXS_CONVERT_NO_TERMINATOR, 0, 0, 0};
  const int result = UXS(UxsConvertUtf16ToNative)(in, out, &settings);
  return result > 0 ? Bytes(out, out + result) : Bytes{};
}

std::string Hex(const Bytes& b) {
  std::string s;
  // Two digits and the terminating zero that snprintf adds.
  char t[4];
  for (uint8_t x : b) {
    std::snprintf(t, sizeof t, "%02X", x);
    s += t;
  }
  return s.empty() ? "(none)" : s;
}

// Checks each code three ways: its character against the reference, the code written for that
// character, and the code after a detour through UXS. The handlers and the converter are global
// and must be set before the helper functions are used.
TEST_P(UxsRoundTripTest, EveryCodeAgreesWithTheReferenceAndComesBack) {
  const TCodePage& page = GetParam();
  UXS(UxsSetConversionErrorHandler)(nullptr);
  UXS(UxsSetUtftModeHandler)(UtftOff);
  const UxsConverterIndex index = UXS(UxsFindConverter)(page.name);
  ASSERT_LT(index, 29);
  UXS(UxsSetCurrentConverterIndex)(index);
  std::unique_ptr<Reference> reference;
  // Has to come before the test of the icu flag: this row says iconv, but its upper rows need the
  // combined reference.
  if (std::string(page.reference) == "EUC-JP-MS") {
    reference = std::make_unique<KanjiEucReference>();
  } else if (page.icu) {
    reference = std::make_unique<IcuReference>(page.reference);
  } else {
    reference = std::make_unique<IconvReference>(page.reference);
  }

  std::vector<Bytes> codes;
  if (page.codes == ECodes::SingleBytes) {
    for (unsigned b = 0x80; b <= 0xFF; ++b) codes.push_back(Bytes{static_cast<uint8_t>(b)});
  } else {
    // 128 leads and 191 trails make 24448 pairs, valid or not. The invalid ones matter as well:
    // the library must find no character where the reference finds none.
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        codes.push_back(Bytes{static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)});
      }
    }
  }
  int characters = 0;
  int mismatches = 0;
  for (const Bytes& code : codes) {
    // The code as one number, the key of the maps: the bytes A1 C2 become 0xA1C2.
    const uint16_t value = static_cast<uint16_t>(code.size() == 1 ? code[0] : code[0] << 8 | code[1]);
    uint32_t expected = reference->Decode(code);
    if (expected != cNone && page.excluded(value, expected)) expected = cNone;
    // Looked up after the exclusion, so that an entry can bring back a code just dropped. In
    // ISO88595 the reference reads 0x9F as a control character, which is excluded, and the entry
    // then sets U+20AC.
    if (const auto d = page.differences.find(value); d != page.differences.end()) expected = d->second;
    const uint32_t folded = Folded(expected);
    const uint32_t actual = LibraryDecode(code);
    // The counter goes up only on a mismatch. Messages stop after 40, but counting goes on, and
    // the check at the end fails whatever the number.
    if (actual != folded && mismatches++ < 40) {
      ADD_FAILURE() << page.name << " " << Hex(code) << ": library U+" << std::hex << actual << ", reference U+"
                    << expected;
    }
    // A code without a character has nothing to bring back. If the reference did expect one, that
    // has been counted above.
    if (actual == cNone) continue;
    ++characters;
    // Back to native: the code itself, or where several codes hold the
    // character, the one the reference writes for it.
    const Bytes back = LibraryEncode(static_cast<uint16_t>(actual));
    Bytes expectedBack = code;
    // The listed exceptions come first, then the duplicates of the high leads, then the choice of
    // the reference. If the library writes a code that reads as a different character, none of
    // these applies, the expected code stays the original one, and the mismatch is reported.
    if (const auto e = page.encodings.find(static_cast<uint16_t>(actual)); e != page.encodings.end()) {
      expectedBack = Bytes{static_cast<uint8_t>(e->second >> 8), static_cast<uint8_t>(e->second & 0xFF)};
    } else if (code.size() == 2 && code[0] >= 0xFA && back.size() == 2 && back[0] < 0xFA) {
      expectedBack = back;  // an IBM extension code: written as its NEC duplicate
      EXPECT_EQ(LibraryDecode(back), actual) << Hex(code);
    } else if (back != code && LibraryDecode(back) == actual) {
      expectedBack = reference->Encode(static_cast<uint16_t>(actual));
    }
    // Through UXS the code itself comes back; an IBM code of 932 as its NEC duplicate.
    const Bytes throughUxs = ThroughUxs(code);
    // Limited to CP932, where a code with a lead from 0xFA on may return under a lower lead,
    // provided that it still reads as the same character. Elsewhere the bytes must be identical.
    const bool ibmCode = std::string(page.name) == "CP932" && code.size() == 2 && code[0] >= 0xFA;
    const bool uxsKept = ibmCode ? throughUxs.size() == 2 && throughUxs[0] < 0xFA && LibraryDecode(throughUxs) == actual
                                 : throughUxs == code;
    if (!uxsKept && mismatches++ < 40) {
      ADD_FAILURE() << page.name << " " << Hex(code) << " through UXS comes back as " << Hex(throughUxs);
    }
    if (back != expectedBack && mismatches++ < 40) {
      ADD_FAILURE() << page.name << " " << Hex(code) << " U+" << std::hex << actual << " comes back as " << Hex(back)
                    << ", reference " << Hex(expectedBack);
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Guards against an empty success: if neither side could decode anything, there would be no
  // mismatch either.
  EXPECT_GT(characters, 0);
}

// The converter name doubles as the test name, so a single code page can be picked with a test
// filter.
INSTANTIATE_TEST_SUITE_P(CodePages, UxsRoundTripTest, ::testing::ValuesIn(CodePages()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace uxs_test
