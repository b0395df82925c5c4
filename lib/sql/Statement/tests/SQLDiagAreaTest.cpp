// Diagnostics area: record order, the answers for missing records and bad buffers,
// truncated messages and the reserved out-of-memory record.
#include "sql/Statement/SQLDiagArea.h"

#include <gtest/gtest.h>

#include "failing_allocator.h"

#include <cstring>
#include <string>

namespace {
// The result of one GetDiagRec call together with all its out-parameters, so that a test can check
// each on its own.
struct Read {
    short result;
    std::string state;
    long native;
    std::string message;
    short textLength;
    int line;
};

// Every out variable starts with a marker ("xxxxx", "unchanged", -7), so one the call leaves
// untouched shows up in the result. bufferLength is passed on unchecked and must not exceed the 64
// bytes of message.
Read read(SQLDiagArea &area, short n, short bufferLength = 64) {
    char state[6] = "xxxxx";
    char message[64] = "unchanged";
    long native = -7;
    short textLength = -7;
    int line = -7;
    const short result = area.GetDiagRec(n, state, &native, message, bufferLength, &textLength, &line);
    return {result, state, native, message, textLength, line};
}
}  // namespace

TEST(SQLDiagArea, EmptyAreaAnswers) {
    SQLDiagArea area;
    struct Case {
        short n;
        short bufferLength;
        short result;
        const char *state;
    };
    // With no records, number 1 gives 100, while 0 and -3 are refused with -1 and 35000. A buffer
    // length of 0 is no error as long as there is no record to deliver.
    const Case cases[] = {{1, 64, 100, "00000"}, {0, 64, -1, "35000"}, {-3, 64, -1, "35000"}, {1, 0, 100, "00000"}};
    for (const auto &c : cases) {
        const Read r = read(area, c.n, c.bufferLength);
        EXPECT_EQ(r.result, c.result) << c.n;
        EXPECT_EQ(r.state, c.state) << c.n;
        EXPECT_EQ(r.native, 0);
        EXPECT_EQ(r.textLength, 0);
        EXPECT_EQ(r.line, 0);
        // A length of 0 leaves the buffer alone, so the marker survives; otherwise an empty string
        // is written over it.
        EXPECT_EQ(r.message, c.bufferLength > 0 ? "" : "unchanged");
    }
}

TEST(SQLDiagArea, NewestRecordFirst) {
    SQLDiagArea area;
    area.CreateDiagRec("42I01", 302, SQLString("A"), 1);
    area.CreateDiagRec("42I02", 302, SQLString("B"), 2);
    area.CreateDiagRec("QP999", 313, SQLString("C"), 0);
    struct Case {
        short n;
        short result;
        const char *state;
        const char *message;
    };
    // Numbers count back from the last record created: of A, B and C, number 1 is C and number 3
    // is A; 4 is past the end.
    const Case cases[] = {{1, 0, "QP999", "C"}, {2, 0, "42I02", "B"}, {3, 0, "42I01", "A"}, {4, 100, "00000", ""}};
    for (const auto &c : cases) {
        const Read r = read(area, c.n);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.message, c.message);
    }
    EXPECT_EQ(read(area, 3).line, 1);
    EXPECT_EQ(read(area, 1).native, 313);
    area.Empty();
    EXPECT_EQ(read(area, 1).result, 100);
}

TEST(SQLDiagArea, MessageIsCutToTheBufferButTheFullLengthIsReported) {
    SQLDiagArea area;
    area.CreateDiagRec("HY010", 0, SQLString(std::string(40, 'm').c_str()), 0);
    const Read r = read(area, 1, 10);
    EXPECT_EQ(r.result, 0);
    // Ten bytes hold nine characters and the terminator.
    EXPECT_EQ(r.message, std::string(9, 'm'));
    EXPECT_EQ(r.textLength, 40);
}

TEST(SQLDiagArea, LengthOfAMessageBeyondTheShortRangeIsItsLargestValue) {
    // 32767 just fits a short, 32768 is the first length that does not, and 70000 would wrap to
    // 4464 if it were simply narrowed to 16 bits.
    for (std::size_t size : {32767u, 32768u, 70000u}) {
        SQLDiagArea area;
        area.CreateDiagRec("HY000", 1, SQLString(std::string(size, 'm').c_str()), 0);
        const Read r = read(area, 1);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.textLength, 32767) << size;
        EXPECT_EQ(r.message, std::string(63, 'm'));
    }
}

// The same length of 0 that the empty area accepts fails here, because a record was found.
TEST(SQLDiagArea, NonPositiveBufferOnAFoundRecordIsAnInvalidCall) {
    SQLDiagArea area;
    area.CreateDiagRec("HY010", 0, SQLString("x"), 0);
    const Read r = read(area, 1, 0);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.state, "HY090");
    EXPECT_EQ(r.message, "unchanged");
}

TEST(SQLDiagArea, NullOutPointersReceiveNothing) {
    SQLDiagArea area;
    area.CreateDiagRec("HY010", 0, SQLString("x"), 0);
    EXPECT_EQ(area.GetDiagRec(1, nullptr, nullptr, nullptr, 10, nullptr, nullptr), 0);
    EXPECT_EQ(area.GetDiagRec(0, nullptr, nullptr, nullptr, 10, nullptr, nullptr), -1);
}

TEST(SQLDiagArea, OutOfMemoryRecordComesFirstAndBlocksFurtherRecords) {
    SQLDiagArea area;
    area.CreateDiagRec("42I01", 302, SQLString("older"), 1);
    // Built before the failure is armed, so that making this string cannot use it up.
    const SQLString noMemory("No more memory");
    zamo_test::FailNextAllocation();
    area.CreateDiagRec("QP501", 501, noMemory, 0);
    EXPECT_TRUE(area.OutOfMemory());
    area.CreateDiagRec("HY010", 0, SQLString("ignored"), 0);

    Read r = read(area, 1);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.state, "QP501");
    EXPECT_EQ(r.native, 501);
    // The state and native code survive without memory, but the message text is lost.
    EXPECT_EQ(r.message, "");
    r = read(area, 2);
    EXPECT_EQ(r.state, "42I01");
    EXPECT_EQ(r.message, "older");
    // Only the reserved record and "older" exist; "ignored" left no third one.
    EXPECT_EQ(read(area, 3).result, 100);

    // Empty also ends the out-of-memory condition, so new records are taken again.
    area.Empty();
    EXPECT_FALSE(area.OutOfMemory());
    area.CreateDiagRec("HY010", 0, SQLString("again"), 0);
    EXPECT_EQ(read(area, 1).message, "again");
}
