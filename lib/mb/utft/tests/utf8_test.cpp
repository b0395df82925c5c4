// UTF-8 input, standard and modified: characters, faulty sequences with
// their dumps, and the two ways a NUL can end the input.
#include "UxsTestLibrary.h"

namespace uxs_test {
namespace {

constexpr int32_t cModified = UXS_CONVERT_MODIFIED_UTF8;
// With this flag the ending NUL is consumed, so 41 00 42 uses 2 bytes. Under cModified alone a
// zero byte also ends the input but stays unread, so the same bytes use 1, and C0 80 is an
// ordinary character. With both flags C0 80 ends the input and is consumed: 41 C0 80 42 uses 3.
constexpr int32_t cNul = UXS_CONVERT_NUL_ENDS_INPUT;

// Of the call, just the flags vary by row; length, budget and capacity are fixed in the test. The
// result counts UTF-16 units, so a supplementary character adds 2 to it.
struct Utf8Case {
  const char* name;
  Bytes input;
  int32_t flags;
  int result;
  Units output;  // UTF-16, terminator included
  int32_t inputUsed;
  std::string report;  // "format|dump" of the one report, "" for none
};

class Utf8ToUtf16Test : public UxsTest, public ::testing::WithParamInterface<Utf8Case> {};

TEST_P(Utf8ToUtf16Test, Converts) {
  const Utf8Case& c = GetParam();
  const Outcome o = Convert(UXS(UxsConvertUtf8ToUtf16), c.input, {-2, -1, 16, c.flags});
  EXPECT_EQ(o.result, c.result);
  // An outcome holds its output as 32-bit values, so the expected 16-bit units are widened before
  // the comparison.
  EXPECT_EQ(o.output, Widen(c.output));
  EXPECT_EQ(o.inputUsed, c.inputUsed);
  if (c.report.empty()) {
    EXPECT_TRUE(Reports().empty());
  } else {
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].function, "UxsConvertUtf8ToUtf16");
    const std::string message = Reports()[0].message;
    // The text up to the first ": " repeats the format, which is compared on its own. From
    // "Incorrect scalar value: C080 (UTF-8 U+0000)" this keeps "C080 (UTF-8 U+0000)".
    EXPECT_EQ(Reports()[0].format + "|" + message.substr(message.find(": ") + 2), c.report);
  }
}

// Each prefix ends in the '|' that the test puts between format and dump. They are plain pointers,
// which + cannot join to a literal, hence the std::string in the rows. The first goes with a
// complete sequence whose value is refused, the second with a byte that does not fit the sequence,
// the third with input that ends too soon.
const char* const cScalar = "Incorrect scalar value: %s|";
const char* const cTerminated = "Incorrectly terminated sequence: %s|";
const char* const cPremature = "Premature end of data: %s|";

const Utf8Case cUtf8Cases[] = {
    {"Mixed",
     {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80},
     0,
     5,
     {0x41, 0xE9, 0x20AC, 0xD83D, 0xDE00, 0},
     10,
     ""},
    {"NoncharacterAccepted", {0xEF, 0xBF, 0xBE}, 0, 1, {0xFFFE, 0}, 3, ""},
    {"LargestScalar", {0xF4, 0x8F, 0xBF, 0xBF}, 0, 2, {0xDBFF, 0xDFFF, 0}, 4, ""},
    {"C080RefusedWithoutModified", {0xC0, 0x80}, 0, -1, {0}, 2, std::string(cScalar) + "C080 (UTF-8 U+0000)"},
    {"C080IsNulWhenModified", {0x41, 0xC0, 0x80, 0x42}, cModified, 3, {0x41, 0, 0x42, 0}, 4, ""},
    {"C080EndsInputWhenModifiedAndNul", {0x41, 0xC0, 0x80, 0x42}, cModified | cNul, 1, {0x41, 0}, 3, ""},
    {"OverlongThree", {0xE0, 0x80, 0x80}, 0, -1, {0}, 3, std::string(cScalar) + "E08080 (UTF-8 U+0000)"},
    {"SurrogateCodePoint", {0xED, 0xA0, 0x80}, 0, -1, {0}, 3, std::string(cScalar) + "EDA080 (UTF-8 U+D800)"},
    {"BeyondTheLargest", {0xF4, 0x90, 0x80, 0x80}, 0, -1, {0}, 4, std::string(cScalar) + "F4908080 (UTF-8 U+110000)"},
    {"StrayContinuation", {0x80, 0x41}, 0, -1, {0}, 2, std::string(cTerminated) + "8041 (UTF-8 U+0001)"},
    {"FiveBytes",
     {0xFF, 0x80, 0x80, 0x80, 0x80},
     0,
     -1,
     {0},
     5,
     std::string(cTerminated) + "FF80808080 (UTF-8 U+?\?\?\?\?\?)"},
    {"BrokenAfterTheLead",
     {0x41, 0xE2, 0x28, 0xA1},
     0,
     -1,
     {0x41, 0},
     3,
     std::string(cTerminated) + "E228 (UTF-8 U+00A8)"},
    {"EndInsideASequence", {0xE2, 0x82}, 0, -1, {0}, 2, std::string(cPremature) + "E28200 (UTF-8 U+2080)"},
    {"LeadAloneAtTheEnd", {0x41, 0xC3}, 0, -1, {0x41, 0}, 2, std::string(cPremature) + "C300 (UTF-8 U+00C0)"},
    {"ModifiedSurrogatePair", {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}, cModified, 2, {0xD83D, 0xDE00, 0}, 6, ""},
    {"ModifiedRefusesFourBytes",
     {0xF0, 0x9F, 0x98, 0x80},
     cModified,
     -1,
     {0},
     4,
     std::string(cScalar) + "F09F9880 (UTF-8 U+01F600)"},
    {"ModifiedLoneLowSurrogate",
     {0xED, 0xB8, 0x80},
     cModified,
     -1,
     {0},
     3,
     std::string(cScalar) + "EDB880 (UTF-8 U+DE00)"},
    {"ModifiedHighWithoutLow",
     {0xED, 0xA0, 0xBD, 0x41},
     cModified,
     -1,
     {0},
     4,
     std::string(cTerminated) + "EDA0BD41 (UTF-8 U+160F41)"},
    {"ModifiedPairBrokenAtTheFifthByte",
     {0xED, 0xA0, 0xBD, 0xED, 0x41},
     cModified,
     -1,
     {0},
     5,
     std::string(cTerminated) + "EDA0BDED41 (UTF-8 U+?\?\?\?\?\?)"},
    {"ModifiedPairBrokenAtTheSixthByte",
     {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x41},
     cModified,
     -1,
     {0},
     6,
     std::string(cTerminated) + "EDA0BDEDB841 (UTF-8 U+01F601)"},
    {"ModifiedPairEndsAfterFiveBytes",
     {0xED, 0xA0, 0xBD, 0xED, 0xB8},
     cModified,
     -1,
     {0},
     5,
     std::string(cPremature) + "EDA0BDEDB800 (UTF-8 U+01F600)"},
    {"FourBytesBeyondF4", {0xF5, 0x80, 0x80, 0x80}, 0, -1, {0}, 4, std::string(cScalar) + "F5808080 (UTF-8 U+140000)"},
    {"OverlongFour", {0xF0, 0x8F, 0xBF, 0xBF}, 0, -1, {0}, 4, std::string(cScalar) + "F08FBFBF (UTF-8 U+00FFFF)"},
    {"OverlongTwo", {0x41, 0xC1, 0xBF}, 0, -1, {0x41, 0}, 3, std::string(cScalar) + "C1BF (UTF-8 U+007F)"},
    {"ModifiedZeroByteEndsUnread", {0x41, 0x00, 0x42}, cModified, 1, {0x41, 0}, 1, ""},
    {"ZeroInsideASequence", {0xE2, 0x00}, 0, -1, {0}, 2, std::string(cTerminated) + "E200 (UTF-8 U+0080)"},
    {"ZeroInsideASequenceModified",
     {0xE2, 0x00},
     cModified,
     -1,
     {0},
     1,
     std::string(cPremature) + "E200 (UTF-8 U+0080)"},
    {"ZeroInsideASequenceWithNulFlag",
     {0xE2, 0x00},
     cNul,
     -1,
     {0},
     2,
     std::string(cTerminated) + "E200 (UTF-8 U+0080)"},
    {"NulByteEndsWithTheFlag", {0x41, 0x00, 0x42}, cNul, 1, {0x41, 0}, 2, ""},
};

INSTANTIATE_TEST_SUITE_P(Utf8, Utf8ToUtf16Test, ::testing::ValuesIn(cUtf8Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UxsTest, Utf8ToOtherTargets) {
  // Flag 1 asks for big-endian and flag 2, below, for little-endian output; the terminator is a
  // whole unit of two zero bytes in both.
  const Outcome bytes = Convert(UXS(UxsConvertUtf8ToUtf16Bytes), Bytes{0x41, 0xC3, 0xA9}, {-2, -1, 16, 1});
  EXPECT_EQ(bytes.output, (std::vector<uint32_t>{0x00, 0x41, 0x00, 0xE9, 0x00, 0x00}));
  const Outcome little = Convert(UXS(UxsConvertUtf8ToUtf16Bytes), Bytes{0x41, 0xC3, 0xA9}, {-2, -1, 16, 2});
  EXPECT_EQ(little.output, (std::vector<uint32_t>{0x41, 0x00, 0xE9, 0x00, 0x00, 0x00}));
  // The four bytes of one supplementary character yield a single '?', and the next character is
  // converted as usual. The one replacement is enough to turn the result into -3.
  const Outcome native =
      Convert(UXS(UxsConvertUtf8ToNative), Bytes{0xF0, 0x9F, 0x98, 0x80, 0xC3, 0xA9}, {-2, -1, 16, 0});
  EXPECT_EQ(native.result, -3);
  EXPECT_EQ(native.output, (std::vector<uint32_t>{'?', 0xE9, 0}));
  // The first zero in this output is the character read from C0 80 and the last is the terminator;
  // the count of 3 characters tells them apart.
  const Outcome uxs = Convert(UXS(UxsConvertUtf8ToUxs), Bytes{0x41, 0xC0, 0x80, 0x42}, {-2, -1, 16, cModified});
  EXPECT_EQ(uxs.output, (std::vector<uint32_t>{0x41, 0x00, 0x42, 0}));
  EXPECT_EQ(uxs.charactersConverted, 3);
  const Outcome ended =
      Convert(UXS(UxsConvertUtf8ToUxs), Bytes{0x41, 0xC0, 0x80, 0x42}, {-2, -1, 16, cModified | cNul});
  EXPECT_EQ(ended.output, (std::vector<uint32_t>{0x41, 0}));
  const Outcome ldc = Convert(UXS(UxsConvertUtf8ToUxs), Bytes{0xE2, 0x94, 0x80, 0xEF, 0xBF, 0xBD}, {-2, -1, 16, 0});
  EXPECT_EQ(ldc.output, (std::vector<uint32_t>{0x88, '?', 0}));
}

// Unicode input is never reordered: marks of classes 230 then 220 stay as they came.
TEST_F(UxsTest, Utf8MarksKeepTheirOrderWithOrWithoutFlagBit8) {
  // Canonical order would put U+0316 (class 220) before U+0301 (class 230), so a reordering step
  // would show in either run. In UXS the text takes 1 + 4 + 4 bytes; the last two bytes of 9B BC
  // 86 81 hold U+0301 as (0x06 << 7) + 0x01.
  for (int32_t flags : {0, int32_t{UXS_CONVERT_NO_REORDERING}}) {
    const Outcome units = Convert(UXS(UxsConvertUtf8ToUtf16), Bytes{0x61, 0xCC, 0x81, 0xCC, 0x96}, {-2, -1, 16, flags});
    EXPECT_EQ(units.output, Widen(Units{0x61, 0x301, 0x316, 0}));
    EXPECT_EQ(units.result, 3);
    const Outcome uxs = Convert(UXS(UxsConvertUtf8ToUxs), Bytes{0x61, 0xCC, 0x81, 0xCC, 0x96}, {-2, -1, 16, flags});
    EXPECT_EQ(uxs.output, (std::vector<uint32_t>{0x61, 0x9B, 0xBC, 0x86, 0x81, 0x9B, 0xBC, 0x86, 0x96, 0}));
  }
}

}  // namespace
}  // namespace uxs_test
