// Hexadecimal text, decimal text of integers, substring positions and the dynamic buffer.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "al_1/dynbuf.h"
#include "al_1/text_utils.h"

namespace {

// Checks the conversions between bytes, hexadecimal and decimal text, the substring search, and
// the growing buffer with its line reader. The conversion tests compare the return value as well
// as the output, since the end pointers and result codes are part of what callers use. The buffer
// tests first force a growth by adding one byte too many, then read lines from a fixed memory
// stream into a buffer that starts small. A line is stored with its own NUL, which counts in the
// buffer's size.
TEST(TextUtils, HexToRaw) {
    struct {
        const char *hex;
        int digits;
        int result;
        std::string bytes;
    } cases[] = {
        {"1aF", 3, 1, std::string("\x1a\xf0", 2)},
        {"00FF7e", 6, 1, std::string("\x00\xff\x7e", 3)},
        {"12G4", 4, 0, std::string("\x12", 1)},
        {"1", 1, 1, std::string("\x10", 1)},
        {"", 0, 1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hex);
        unsigned char out[8] = {};
        EXPECT_EQ(hex_to_raw(out, c.hex, c.digits), c.result);
        // Also compared after a failure: "12G4" returns 0 but has already stored 0x12. An odd
        // digit at the end fills the high half of its byte, so "1aF" gives 1a f0.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out), c.bytes.size()), c.bytes);
    }
}

TEST(TextUtils, RawToHexWritesNoTerminator) {
    const unsigned char bytes[] = {0x00, 0x1a, 0xff};
    char out[8];
    // The filler makes a terminator visible: position 6 must still hold '#'.
    memset(out, '#', sizeof out);
    char *end = raw_to_hex(out, bytes, 3);
    EXPECT_EQ(end, out + 6);
    EXPECT_EQ(std::string(out, 7), "001AFF#");
}

TEST(TextUtils, Ltos) {
    struct {
        long value;
        const char *text;
    } cases[] = {{0, "0"},
                 {7, "7"},
                 {-42, "-42"},
                 {INT_MIN, "-2147483648"},
                 {INT_MAX, "2147483647"},
                 {LONG_MIN, "-9223372036854775808"},
                 {LONG_MAX, "9223372036854775807"}};
    for (const auto &c : cases) {
        // The longest text is that of LONG_MIN, 20 characters and the NUL.
        char out[24];
        char *end = ltos(c.value, out);
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(end, out + strlen(c.text));
    }
}

TEST(TextUtils, Positions) {
    // Positions count from 1, and 0 means not found, which is also the answer for an empty search
    // text. Matches may overlap: the last "aa" in "aaaa" starts at 3.
    struct {
        const char *string, *text;
        int first, last;
    } cases[] = {
        {"abcabc", "bc", 2, 5}, {"abcabc", "", 0, 0}, {"", "a", 0, 0},
        {"abcabc", "x", 0, 0},  {"aaaa", "aa", 1, 3}, {"abc", "abc", 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.string << " / " << c.text);
        EXPECT_EQ(pos(c.string, c.text), c.first);
        EXPECT_EQ(rpos(c.string, c.text), c.last);
    }
}

TEST(Dynbuf, GrowsByTheCapacityRule) {
    EXPECT_EQ(dynbuf_create(0), nullptr);
    EXPECT_EQ(dynbuf_create(-5), nullptr);
    struct {
        int capacity, grown;
    } cases[] = {{10, 48}, {90, 152}, {1, 13}};
    for (const auto &c : cases) {
        dynbuf *buf = dynbuf_create(c.capacity);
        ASSERT_NE(buf, nullptr);
        // The loop runs up to and including the capacity, so its last byte is the first that does
        // not fit and makes the buffer grow.
        for (int i = 0; i <= c.capacity; ++i) ASSERT_EQ(dynbuf_add(buf, 'a' + i % 26), 0);
        EXPECT_EQ(buf->capacity, c.grown);
        EXPECT_EQ(dynbuf_get_size(buf), c.capacity + 1);
        EXPECT_EQ(dynbuf_get_buf(buf)[c.capacity], 'a' + c.capacity % 26);
        dynbuf_reset(buf);
        EXPECT_EQ(dynbuf_get_size(buf), 0);
        dynbuf_destroy(buf);
    }
}

// The reset comes first, so the string holds this line alone; its length is taken from the buffer
// because the NUL belongs to it.
std::string read_line(Stream *f, dynbuf *buf, int &result) {
    dynbuf_reset(buf);
    result = dynbuf_sgets(f, buf);
    return std::string(dynbuf_get_buf(buf), dynbuf_get_size(buf));
}

TEST(Dynbuf, LineReader) {
    // A line ends at \n or \r\n, while a lone \r is data. The last line has no line end and still
    // counts as read; only the call after it returns -1.
    char text[] = "a\r\nb\rc\n\nlast";
    Stream *f = sopenFixedByteArray(text, sizeof text - 1, "r");
    dynbuf *buf = dynbuf_create(2);
    int result;
    EXPECT_EQ(read_line(f, buf, result), std::string("a\0", 2));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(read_line(f, buf, result), std::string("b\rc\0", 4));
    EXPECT_EQ(read_line(f, buf, result), std::string("\0", 1));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(read_line(f, buf, result), std::string("last\0", 5));
    EXPECT_EQ(result, 0);
    read_line(f, buf, result);
    EXPECT_EQ(result, -1);
    sclose(f);
    dynbuf_destroy(buf);
}

TEST(Dynbuf, LineReaderAppendsWithoutReset) {
    char text[] = "x\ny\n";
    Stream *f = sopenFixedByteArray(text, sizeof text - 1, "r");
    dynbuf *buf = dynbuf_create(4);
    EXPECT_EQ(dynbuf_sgets(f, buf), 0);
    EXPECT_EQ(dynbuf_sgets(f, buf), 0);
    // Without a reset the second line goes behind the first one's NUL, giving two separate C
    // strings in one buffer.
    EXPECT_EQ(std::string(dynbuf_get_buf(buf), dynbuf_get_size(buf)), std::string("x\0y\0", 4));
    EXPECT_EQ(dynbuf_sgets(f, buf), -1);
    sclose(f);
    dynbuf_destroy(buf);
}

}  // namespace
