// Init under a memory shortage: the one answer "08001"/501, wherever the shortage hits,
// and the request is still read to its end.
#include <cstdlib>
#include <new>

#include "protocol_fixture.h"

using namespace std::string_literals;

namespace {

// The next allocation of exactly this many bytes fails once; 0 when none is armed.
std::size_t sFailingSize = 0;

}  // namespace

// The replacement pair forwards to malloc and free; the compiler cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void *operator new(std::size_t size) {
    if (sFailingSize != 0 && size == sFailingSize) {
        sFailingSize = 0;
        throw std::bad_alloc();
    }
    if (void *block = std::malloc(size != 0 ? size : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }

TEST_F(ProtocolTest, InitOutOfMemoryWhileReadingOptionsAnswers501) {
    // 1000 UTF-16 units: the UXS buffer of the option text takes 4 * 1000 + 1 bytes.
    std::string units;
    for (int i = 0; i < 1000; ++i) units += "\0A"s;
    feed("i\0\0\0\3,si\0\0\x03\xE8"s + units + ";");
    sFailingSize = 4001;
    EXPECT_NO_THROW(app_->Init());
    sFailingSize = 0;
    std::string text = "Failed to initialize; out of memory";
    std::string expected = "?si"s + std::string(3, '\0') + static_cast<char>(text.size());
    for (char c : text) expected += "\0"s + c;
    expected += "si\0\0\0\5\0\x30\0\x38\0\x30\0\x30\0\x31i\0\0\x01\xF5"s;
    EXPECT_EQ(written(), expected);
    EXPECT_EQ(app_->ReadChar(), ';');
}
