// Memory streams: fixed arrays cut writes to their room, growable ones grow by their rules.
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "al_1/stream.h"

namespace {

// Exercises memory streams through the public stream calls: a test opens a stream over a caller's
// array or over one that grows, writes, reads or seeks, and compares the outcome with the bytes
// held. The helper asks an open stream for its start and length and copies the bytes out, so it
// has to run before sclose; a null start counts as empty text. The fixed-array tests pin the cut
// at the capacity, the growing ones pin that no byte is lost, and the last test pins which streams
// the property calls refuse.
std::string contents(Stream *s) {
    void *start = nullptr;
    long length = 0;
    EXPECT_EQ(0, getByteArrayProperties(s, &start, &length));
    return start ? std::string(static_cast<char *>(start), static_cast<size_t>(length)) : std::string();
}

TEST(MemoryStream, FixedArrayWritesAreCutToTheRoom) {
    char memory[8] = {};
    Stream *s = sopenFixedByteArray(memory, sizeof memory, "w");
    EXPECT_EQ(1, isFixedByteArray(s));
    EXPECT_EQ(5, swrite_blok("hello", 5, s));
    // What fits is stored; the caller still learns that the write was not complete.
    EXPECT_EQ(-1, swrite_blok("world", 5, s));
    EXPECT_TRUE(s->flags & SF_ERROR);
    // The array is full by now, 5 bytes of "hello" and the 3 of "world" that fit, so even one byte
    // more is refused.
    EXPECT_EQ(-1, swrite_blok("!", 1, s));
    EXPECT_EQ("hellowor", contents(s));
    EXPECT_EQ(-1, sseek(s, -1, 0));
    EXPECT_EQ(-1, sseek(s, 9, 0));  // beyond the capacity
    EXPECT_EQ(8, sseek(s, 8, 0));
    sclose(s);
    EXPECT_EQ(std::string("hellowor"), std::string(memory, 8));
}

TEST(MemoryStream, FixedArrayReadsToTheEnd) {
    char memory[] = "abc";
    // The length 3 leaves the literal's NUL outside the stream, so the end comes right after 'c'.
    Stream *s = sopenFixedByteArray(memory, 3, "r");
    char buf[8];
    EXPECT_EQ(3, sread_blok(buf, sizeof buf, s));
    EXPECT_EQ(0, sread_blok(buf, 1, s));
    EXPECT_TRUE(s->flags & SF_EOF);
    EXPECT_EQ(1, sseek(s, 1, 0));
    EXPECT_EQ('b', sgetc(s));
    sclose(s);
}

TEST(MemoryStream, VariableArrayGrowsAndKeepsItsData) {
    Stream *s = sopenVariableByteArray("w+", 16, 0);
    EXPECT_EQ(0, isFixedByteArray(s));
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        std::string piece = std::to_string(i) + ",";
        swrite_blok(piece.data(), static_cast<long>(piece.size()), s);
        expected += piece;
    }
    EXPECT_EQ(expected, contents(s));
    // Writing left the position at the end; without this seek the read below would not start at
    // "0,1,".
    EXPECT_EQ(0, sseek(s, 0, 0));
    char first[5];
    EXPECT_EQ(4, sread_blok(first, 4, s));
    EXPECT_EQ("0,1,", std::string(first, 4));
    EXPECT_EQ(20000, sseek(s, 20000, 0));  // a growable array extends to the seek
    sclose(s);
}

TEST(MemoryStream, GrowthKeepsDataForEverySizing) {
    struct Case {
        long initial, step, piece, pieces;
    } cases[] = {
        {0, 0, 10, 1}, {100, 0, 150, 3}, {100, 64, 150, 40}, {1, 0, 4097, 5}, {16, 7, 1, 5000}, {0, 0, 70000, 2},
    };
    for (const Case &c : cases) {
        Stream *s = sopenVariableByteArray("w", c.initial, c.step);
        std::string expected;
        for (long i = 0; i < c.pieces; ++i) {
            // Neighbouring pieces get different letters, so a block lost or misplaced while
            // growing shows up in the comparison.
            std::string piece(static_cast<size_t>(c.piece), static_cast<char>('a' + i % 26));
            ASSERT_EQ(c.piece, swrite_blok(piece.data(), c.piece, s));
            expected += piece;
        }
        EXPECT_EQ(expected, contents(s)) << c.initial << "/" << c.step << "/" << c.piece;
        sclose(s);
    }
}

TEST(MemoryStream, PropertiesOnlyForMemoryStreams) {
    Stream *s = sopenVariableByteArray("w", 0, 0);
    EXPECT_EQ(0, setVariableByteArrayProperties(s, 128));
    EXPECT_EQ("", contents(s));
    sclose(s);
    char memory[4];
    Stream *fixed = sopenFixedByteArray(memory, 4, "w");
    EXPECT_EQ(-1, setVariableByteArrayProperties(fixed, 128));
    sclose(fixed);
    Stream *other = sdopen(0, "r");
    EXPECT_EQ(0, isFixedByteArray(other));
    EXPECT_EQ(-1, getByteArrayProperties(other, nullptr, nullptr));
    EXPECT_EQ(-1, setVariableByteArrayProperties(other, 1));
    other->handle = STREAM_NO_FD;  // keep standard input open
    sclose(other);
    EXPECT_EQ(nullptr, sopenVariableByteArray("bad", 0, 0));
    EXPECT_EQ(nullptr, sopenFixedByteArray(nullptr, 4, "r"));
}

}  // namespace
