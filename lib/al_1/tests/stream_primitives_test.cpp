// Big-endian fields and strings: byte layouts, round trips, and values cut short by the end.
#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "al_1/stream.h"
#include "stream_test_support.h"

namespace {

using stream_test::CountingStore;
using stream_test::open_counting;

// Pins the byte layout of shorts, 4-byte integers and NUL-terminated strings on a stream, first
// against literal bytes and then by writing and reading back. The helper runs a writer on a
// growing memory stream and copies the bytes out before sclose, while the start address is still
// valid. The reading tests use fixed arrays to place the end of the data inside a value, and there
// the SF_ERROR flag separates a cut value from a real -1. The last two tests send records through
// a 3-byte buffer and through a pipe between two processes.
std::string written(void (*write)(Stream *)) {
    Stream *s = sopenVariableByteArray("w", 0, 0);
    write(s);
    void *start;
    long length;
    getByteArrayProperties(s, &start, &length);
    std::string bytes(static_cast<char *>(start), static_cast<size_t>(length));
    sclose(s);
    return bytes;
}

TEST(StreamPrimitives, WriteLayouts) {
    // A short keeps the low 16 bits: 0x12345 is stored as 0x2345.
    EXPECT_EQ(std::string("\x23\x45", 2), written([](Stream *s) { w_short(s, 0x12345); }));
    EXPECT_EQ(std::string("\xff\xfe", 2), written([](Stream *s) { w_short(s, -2); }));
    EXPECT_EQ(std::string("\x12\x34\x56\x78", 4), written([](Stream *s) { w_bu4(s, 0x12345678); }));
    EXPECT_EQ(std::string("\x00\x01\x00\x00\x00\x02", 6), written([](Stream *s) {
                  w_short(s, 1);
                  w_bu4(s, 2);
              }));
}

TEST(StreamPrimitives, ReadValues) {
    // The same four bytes are read twice, as an unsigned short and as a signed long: ff fe ff fe
    // gives 0xfffe = 65534 for the first two bytes and 0xfffefffe = -65538 for all four.
    struct Case {
        std::string bytes;
        int expected_short;
        int32_t expected_long;
    } cases[] = {
        {std::string("\xff\xfe\xff\xfe", 4), 65534, -65538},
        {std::string("\xff\xff\xff\xfe", 4), 65535, -2},
        {std::string("\x00\x00\x00\x00", 4), 0, 0},
        {std::string("\x7f\xff\xff\xff", 4), 0x7fff, 0x7fffffff},
        {std::string("\x80\x00\x00\x00", 4), 0x8000, INT32_MIN},
    };
    for (const Case &c : cases) {
        std::string copy = c.bytes;
        Stream *s = sopenFixedByteArray(copy.data(), 4, "r");
        EXPECT_EQ(c.expected_short, r_short(s));
        sseek(s, 0, 0);
        EXPECT_EQ(c.expected_long, r_long(s));
        EXPECT_FALSE(s->flags & SF_ERROR);
        sclose(s);
    }
}

TEST(StreamPrimitives, ValueCutShortIsAnErrorNotFillerBytes) {
    char one[] = {0x01};
    Stream *s = sopenFixedByteArray(one, 1, "r");
    // Cleared first, so that ENODATA below can only come from this read.
    errno = 0;
    EXPECT_EQ(-1, r_short(s));  // never 0x01FF
    EXPECT_TRUE(s->flags & SF_ERROR);
    EXPECT_EQ(ENODATA, errno);
    sclose(s);

    char three[] = {0x00, 0x00, 0x01};
    s = sopenFixedByteArray(three, 3, "r");
    EXPECT_EQ(-1, r_long(s));
    EXPECT_TRUE(s->flags & SF_ERROR);
    sclose(s);

    // A value of -1 that is really there leaves the error mark clear.
    char minus_one[] = {'\xff', '\xff', '\xff', '\xff'};
    s = sopenFixedByteArray(minus_one, 4, "r");
    EXPECT_EQ(-1, r_long(s));
    EXPECT_FALSE(s->flags & SF_ERROR);
    sclose(s);
}

TEST(StreamPrimitives, StringsAreBoundedByTheBuffer) {
    std::string bytes =
        std::string("hello\0", 6) + std::string("a much longer string\0", 21) + std::string("z\0", 2) + "unterminated";
    Stream *s = sopenFixedByteArray(bytes.data(), static_cast<long>(bytes.size()), "r");
    char small[6];
    EXPECT_EQ(5, r_string(s, small));
    EXPECT_STREQ("hello", small);
    // Six bytes hold five characters and the NUL. The next read finds "z", which shows that the
    // tail of the long string was consumed.
    EXPECT_EQ(5, r_string(s, small));  // cut to the buffer, the rest read and dropped
    EXPECT_STREQ("a muc", small);
    char big[64];
    EXPECT_EQ(1, r_string_n(s, big, sizeof big));
    EXPECT_STREQ("z", big);
    EXPECT_EQ(-1, r_string(s, big));  // the stream ended before the NUL
    EXPECT_STREQ("unterminated", big);
    EXPECT_EQ(-1, r_string(s, big));
    EXPECT_STREQ("", big);
    sclose(s);
}

TEST(StreamPrimitives, FieldsAcrossBufferBoundaries) {
    // A buffer of 3 bytes makes every field straddle a refill.
    CountingStore store;
    Stream *w = open_counting(store, "w", 3);
    for (uint32_t i = 0; i < 50; ++i) {
        // Multiplying by 0x01010101 and by 257 repeats the byte i, so record 3 holds 03 six times
        // and a field read from the wrong record differs.
        w_bu4(w, i * 0x01010101u);
        w_short(w, static_cast<int>(i * 257));
        // Length 2 includes the literal's NUL, which r_string needs as its end; a record is thus 4
        // + 2 + 2 = 8 bytes.
        swrite_blok("s", 2, w);
    }
    sclose(w);
    EXPECT_EQ(50u * 8, store.data.size());
    // Writing left the shared offset at the end of the data; the reader has to start at the first
    // record.
    store.offset = 0;
    Stream *r = open_counting(store, "r", 3);
    for (uint32_t i = 0; i < 50; ++i) {
        ASSERT_EQ(static_cast<int32_t>(i * 0x01010101u), r_long(r));
        ASSERT_EQ(static_cast<int>(i * 257 & 0xffff), r_short(r));
        char text[4];
        ASSERT_EQ(1, r_string(r, text));
        ASSERT_STREQ("s", text);
    }
    EXPECT_EQ(-1, r_short(r));
    sclose(r);
}

TEST(StreamPrimitives, RoundTripOverAPipe) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    // At 6 bytes a record this makes 120000 bytes, more than a Linux pipe holds by default, so
    // writer and reader have to run side by side.
    constexpr int count = 20000;
    // Streams belong to one thread: the writer is a process of its own.
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        close(fds[0]);
        Stream *out = sdopen(fds[1], "w");
        for (int i = 0; i < count; ++i) {
            w_bu4(out, static_cast<uint32_t>(i * 7919));
            w_short(out, i);
        }
        _exit(sclose(out) == 0 ? 0 : 1);
    }
    // While the parent still held a write end, the pipe would never report its end and the sgetc
    // after the loop would block.
    close(fds[1]);
    Stream *in = sdopen(fds[0], "r");
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(i * 7919, r_long(in));
        ASSERT_EQ(i & 0xffff, r_short(in));
    }
    EXPECT_EQ(-1, sgetc(in));
    EXPECT_TRUE(in->flags & SF_EOF);
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    sclose(in);
}

}  // namespace
