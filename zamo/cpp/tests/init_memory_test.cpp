// Init under a memory shortage: the one answer "08001"/501, wherever the shortage hits,
// and the request is still read to its end.
#include "OptionTokenizer.h"
#include "ParameterMap.h"
#include "failing_allocator.h"
#include "protocol_fixture.h"

using namespace std::string_literals;

TEST_F(ProtocolTest, InitOutOfMemoryWhileReadingOptionsAnswers501) {
    // 1000 UTF-16 units: the UXS buffer of the option text takes 4 * 1000 + 1 bytes.
    std::string units;
    for (int i = 0; i < 1000; ++i) units += "\0A"s;
    feed("i\0\0\0\3,si\0\0\x03\xE8"s + units + ";");
    zamo_test::FailAllocationOfSize(4001);
    EXPECT_NO_THROW(app_->Init());
    zamo_test::FailAllocationOfSize(0);
    std::string text = "Failed to initialize; out of memory";
    std::string expected = "?si"s + std::string(3, '\0') + static_cast<char>(text.size());
    for (char c : text) expected += "\0"s + c;
    expected += "si\0\0\0\5\0\x30\0\x38\0\x30\0\x30\0\x31i\0\0\x01\xF5"s;
    EXPECT_EQ(written(), expected);
    EXPECT_EQ(app_->ReadChar(), ';');
}

namespace {
// Option strings made of one piece repeated, the worst cases for a parser that keeps tokens.
std::string repeated(const std::string &piece, std::size_t size) {
    std::string text;
    text.reserve(size);
    while (text.size() + piece.size() <= size) text += piece;
    return text;
}
}  // namespace

TEST(OptionMemory, ParsingAndMaskingHoldLittleBeyondTheText) {
    const std::size_t size = 1 << 20;
    for (const char *piece : {";", "=", "a=b;", "''", "QVE_OSPASSWORD=x;", "k='v''w';"}) {
        const std::string text = repeated(piece, size);
        ParameterMap map(10);
        map.Register("QVE");
        zamo_test::ResetPeakBytes();
        map.SetValuesFromOptionString(text);
        EXPECT_LE(zamo_test::PeakBytes(), 2 * size) << piece;
        zamo_test::ResetPeakBytes();
        const std::string masked = maskConnectionOptions(text);
        EXPECT_LE(zamo_test::PeakBytes(), 3 * size) << piece;
    }
}

TEST_F(ProtocolTest, InitOfALongOptionStringHoldsASmallMultipleOfIt) {
    // 500,000 separators: the request, its conversion and the parse together.
    const std::size_t units = 500000;
    std::string request = "i\0\0\0\3,si"s;
    for (int shift = 24; shift >= 0; shift -= 8) request += static_cast<char>(units >> shift);
    for (std::size_t i = 0; i < units; ++i) request += "\0;"s;
    feed(request + ";");
    zamo_test::ResetPeakBytes();
    app_->Init();
    EXPECT_LE(zamo_test::PeakBytes(), 12 * units);
    EXPECT_EQ(app_->ReadChar(), ';');
}
