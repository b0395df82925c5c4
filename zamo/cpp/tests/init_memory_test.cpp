// Init under a memory shortage: the one answer "08001"/501, wherever the shortage hits,
// and the request is still read to its end.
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
