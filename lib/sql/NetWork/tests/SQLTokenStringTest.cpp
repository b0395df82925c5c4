// The wire bytes of every item type, the growth rule, in-place writes, the trace and the
// format conversion of token strings.
#include "sql/NetWork/SQLTokenString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "al_1/float_forms.h"
#include "sql/Logger/tests/SQLTraceCapture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The result is a copy in unsigned bytes: it compares directly with the hex lists and stays valid
// when the token string later grows or changes.
Bytes bytesOf(const SQLTokenString &ts) {
    const char *p;
    int len;
    ts.GetString(p, len);
    return Bytes(reinterpret_cast<const unsigned char *>(p), reinterpret_cast<const unsigned char *>(p) + len);
}

// The string holds the given bytes as received content, to be read from offset 0. Construction
// does not check them, which the trace and death tests rely on when they pass unknown types and
// cut items.
SQLTokenString fromBytes(const Bytes &bytes) {
    return SQLTokenString(reinterpret_cast<const char *>(bytes.data()), static_cast<int>(bytes.size()));
}

// append is run on a fresh string, so expected is the complete content and not just its tail.
struct AppendCase {
    const char *name;
    std::function<void(SQLTokenString &)> append;
    Bytes expected;
};

TEST(SQLTokenStringTest, AppendsEachItemInItsWireForm) {
    const char abc[] = "abc";
    // An item is a type byte and then its value, high byte first: -2 in four bytes is FF FF FF FE,
    // and token 308 is 01 34. Memory has a two-byte length before its contents, which may be null
    // when the length is 0. Booleans use the one-byte integer item; types, join types and date
    // fields are written as tokens.
    const AppendCase cases[] = {
        {"bs4 -2", [](SQLTokenString &t) { t.AppendBs4(-2); }, {0x03, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"token RSTable", [](SQLTokenString &t) { t.AppendToken(SQLNWTRSTable); }, {0x07, 0x01, 0x34}},
        {"memory abc", [&](SQLTokenString &t) { t.AppendMemory(abc, 3); }, {0x06, 0x00, 0x03, 0x61, 0x62, 0x63}},
        {"memory empty", [](SQLTokenString &t) { t.AppendMemory(nullptr, 0); }, {0x06, 0x00, 0x00}},
        {"double 1.0", [](SQLTokenString &t) { t.AppendDouble(1.0); }, {0x05, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"bs1 -1", [](SQLTokenString &t) { t.AppendBs1(-1); }, {0x01, 0xFF}},
        {"bs2 -2", [](SQLTokenString &t) { t.AppendBs2(-2); }, {0x02, 0xFF, 0xFE}},
        {"bs8 0x0102030405060708",
         [](SQLTokenString &t) { t.AppendBs8(0x0102030405060708LL); },
         {0x04, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"bool true", [](SQLTokenString &t) { t.AppendBool(true); }, {0x01, 0x01}},
        {"bool false", [](SQLTokenString &t) { t.AppendBool(false); }, {0x01, 0x00}},
        {"type STRING", [](SQLTokenString &t) { t.AppendType(JSQL_STRING); }, {0x07, 0x00, 101}},
        {"type INTEGER", [](SQLTokenString &t) { t.AppendType(JSQL_INTEGER); }, {0x07, 0x00, 102}},
        {"type RAW", [](SQLTokenString &t) { t.AppendType(JSQL_RAW); }, {0x07, 0x00, 108}},
        {"join full", [](SQLTokenString &t) { t.AppendJoinType(SQL_FULL_OUTER_JOIN); }, {0x07, 0x00, 123}},
        {"field second", [](SQLTokenString &t) { t.AppendDateTimeField(SQL_DTF_SECOND); }, {0x07, 0x00, 135}},
    };
    for (const AppendCase &c : cases) {
        SQLTokenString ts;
        c.append(ts);
        EXPECT_EQ(bytesOf(ts), c.expected) << c.name;
    }
}

// The values are negative or wide on purpose, so that a lost sign or a dropped high byte shows.
// Items have to be read in the order they were written, with the getter that matches each.
TEST(SQLTokenStringTest, ReadsBackWhatWasWritten) {
    SQLTokenString ts;
    ts.AppendBs1(-7);
    ts.AppendBs2(-30000);
    ts.AppendBs4(-2000000000);
    ts.AppendBs8(-9000000000000000000LL);
    ts.AppendDouble(-0.125);
    ts.AppendMemory("xyz", 3);
    ts.AppendType(JSQL_INTERVAL_SECONDS);
    ts.AppendJoinType(SQL_LEFT_OUTER_JOIN);
    ts.AppendDateTimeField(SQL_DTF_MONTH);
    ts.AppendBool(true);
    EXPECT_EQ(ts.GetBs1(), -7);
    EXPECT_EQ(ts.GetBs2(), -30000);
    EXPECT_EQ(ts.GetBs4(), -2000000000);
    EXPECT_EQ(ts.GetBs8(), -9000000000000000000LL);
    EXPECT_EQ(ts.GetDouble(), -0.125);
    const char *p;
    unsigned short len;
    ts.GetMemory(p, len);
    // Memory has no terminating NUL, so the string must be built from pointer and length.
    EXPECT_EQ(std::string(p, len), "xyz");
    EXPECT_EQ(ts.GetType(), JSQL_INTERVAL_SECONDS);
    EXPECT_EQ(ts.GetJoinType(), SQL_LEFT_OUTER_JOIN);
    EXPECT_EQ(ts.GetDateTimeField(), SQL_DTF_MONTH);
    EXPECT_TRUE(ts.GetBool());
    // Being at the end shows that the getters together consumed exactly what was written.
    EXPECT_TRUE(ts.AtEnd());
}

TEST(SQLTokenStringTest, ReadsSignedValuesAndEmptyMemory) {
    // These bytes are written by hand instead of appended, so a mistake made alike in writing and
    // reading cannot cancel itself out.
    SQLTokenString bs2 = fromBytes({0x02, 0xFF, 0xFE});
    EXPECT_EQ(bs2.GetBs2(), -2);
    SQLTokenString bs1 = fromBytes({0x01, 0xFF});
    EXPECT_EQ(bs1.GetBs1(), -1);
    SQLTokenString memory = fromBytes({0x06, 0x00, 0x00});
    const char *p;
    // Starts at 99 so that the zero below can only come from GetMemory.
    unsigned short len = 99;
    memory.GetMemory(p, len);
    EXPECT_EQ(len, 0);
    // An empty memory item still takes three bytes: the type and the two-byte length.
    EXPECT_EQ(memory.GetReadOffset(), 3);
}

TEST(SQLTokenStringTest, PeekTokenDoesNotConsume) {
    SQLTokenString ts;
    ts.AppendToken(SQLNWTResultSet);
    EXPECT_EQ(ts.PeekToken(), SQLNWTResultSet);
    EXPECT_EQ(ts.PeekToken(), SQLNWTResultSet);
    EXPECT_EQ(ts.GetReadOffset(), 0);
    EXPECT_EQ(ts.GetToken(), SQLNWTResultSet);
    EXPECT_EQ(ts.GetReadOffset(), 3);
}

TEST(SQLTokenStringTest, PutBs4OverwritesAWholeItemInPlace) {
    SQLTokenString ts = fromBytes({0x07, 0x00, 0x01, 0x03, 0, 0, 0, 0, 0x07, 0x00, 0x12});
    // The offset is that of the item's type byte. The four-byte item spans offsets 3 to 7, between
    // two tokens that must stay as they are.
    ts.PutBs4(42, 3);
    EXPECT_EQ(bytesOf(ts), (Bytes{0x07, 0x00, 0x01, 0x03, 0, 0, 0, 0x2A, 0x07, 0x00, 0x12}));
    EXPECT_EQ(ts.Length(), 11);
    // A two-byte integer is as long as a token, three bytes, so it can replace the first one. The
    // type byte changes from 07 to 02, which shows that the whole item is written and not only its
    // value.
    ts.PutBs2(-2, 0);
    EXPECT_EQ(bytesOf(ts), (Bytes{0x02, 0xFF, 0xFE, 0x03, 0, 0, 0, 0x2A, 0x07, 0x00, 0x12}));
}

TEST(SQLTokenStringTest, GrowsByTheRuleOfItsExamples) {
    SQLTokenString ts;
    // Six tokens take 18 of the initial 20 bytes. The seventh needs 21 and forces the first
    // growth.
    for (int i = 0; i < 6; ++i) ts.AppendToken(SQLNWTRSTable);
    EXPECT_EQ(ts.Capacity(), 20);
    ts.AppendToken(SQLNWTRSTable);
    EXPECT_EQ(ts.Capacity(), 62);
    Bytes expected;
    for (int i = 0; i < 7; ++i) expected.insert(expected.end(), {0x07, 0x01, 0x34});
    // Growth must carry over the earlier items as well as make room for the new one.
    EXPECT_EQ(bytesOf(ts), expected);

    // from is the starting capacity, filled the number of bytes already in use, and to the
    // capacity expected after append.
    struct Growth {
        int from;
        int filled;
        std::function<void(SQLTokenString &)> append;
        int to;
    };
    // The item takes 999 bytes with its type and length, and AppendMemory asks for one more.
    std::string memory996(996, 'm');  // room for 1000
    const Growth growths[] = {
        {62, 62, [](SQLTokenString &t) { t.AppendToken(SQLNWTNull); }, 116},
        {116, 116, [](SQLTokenString &t) { t.AppendToken(SQLNWTNull); }, 185},
        {1000, 1000, [](SQLTokenString &t) { t.AppendBs4(1); }, 1334},
        {10000, 10000, [](SQLTokenString &t) { t.AppendBs8(1); }, 13034},
        {20, 0, [&](SQLTokenString &t) { t.AppendMemory(memory996.data(), 996); }, 1325},
    };
    for (const Growth &g : growths) {
        SQLTokenString grown(g.from);
        std::string filler(g.filled, 'f');
        // In the first four rows this fills the string to its capacity, so even a three-byte token
        // has to grow it. The last row stays empty, and a single item exceeds the capacity by
        // itself.
        grown.SetString(filler.data(), g.filled);
        g.append(grown);
        EXPECT_EQ(grown.Capacity(), g.to) << "from " << g.from;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytesOf(grown).data()), g.filled), filler);
    }
}

TEST(SQLTokenStringTest, MemoryAsksOneByteMoreThanItsItem) {
    std::string sixteen(16, 'x');
    SQLTokenString fits;
    // The item is 3 + 16 = 19 bytes; with the extra byte the request is 20, which just fits.
    fits.AppendMemory(sixteen.data(), 16);
    EXPECT_EQ(fits.Capacity(), 20);
    EXPECT_EQ(fits.Length(), 19);

    std::string seventeen(17, 'x');
    SQLTokenString grows;
    // This item is exactly 20 bytes and would fit, but the request is for 21, so the string grows
    // although its length ends at 20.
    grows.AppendMemory(seventeen.data(), 17);
    EXPECT_GT(grows.Capacity(), 20);
    EXPECT_EQ(grows.Length(), 20);
}

TEST(SQLTokenStringTest, AppendAndPrependTakeTheWholeOtherString) {
    SQLTokenString other;
    other.AppendBs1(1);
    other.AppendBs1(2);
    // Moves the read position past the first item. Appending and prepending must still take both
    // items.
    other.GetBs1();
    SQLTokenString ts;
    ts.AppendToken(SQLNWTNull);
    ts.AppendTokenString(other);
    EXPECT_EQ(bytesOf(ts), (Bytes{0x07, 0x00, 40, 0x01, 1, 0x01, 2}));
    ts.PrependTokenString(other);
    EXPECT_EQ(bytesOf(ts), (Bytes{0x01, 1, 0x01, 2, 0x07, 0x00, 40, 0x01, 1, 0x01, 2}));
    // Source and target are the same string here. Its 11 bytes must survive being moved aside
    // while they are also the source, giving the same content twice.
    ts.PrependTokenString(ts);
    EXPECT_EQ(ts.Length(), 22);
    EXPECT_EQ(bytesOf(ts), (Bytes{0x01, 1, 0x01, 2, 0x07, 0x00, 40, 0x01, 1, 0x01, 2,
                                  0x01, 1, 0x01, 2, 0x07, 0x00, 40, 0x01, 1, 0x01, 2}));
}

TEST(SQLTokenStringTest, SetStringResetAndEmptyCopies) {
    SQLTokenString ts;
    std::string big(100, 'q');
    // The offset is set before there is any content, to show that SetString replaces the bytes and
    // leaves the read position alone.
    ts.SetReadOffset(2);
    ts.SetString(big.data(), 100);
    EXPECT_EQ(ts.Length(), 100);
    EXPECT_GE(ts.Capacity(), 100);
    EXPECT_EQ(ts.GetReadOffset(), 2);
    ts.Reset();
    EXPECT_EQ(ts.Length(), 0);
    // Holds after Reset although the read offset was 2 before it.
    EXPECT_TRUE(ts.AtEnd());

    // A copy of no received bytes may still be appended to.
    SQLTokenString empty(nullptr, 0);
    // There is no buffer capacity to begin with, so the append below has to grow from zero.
    EXPECT_EQ(empty.Capacity(), 0);
    empty.AppendToken(SQLNWTNull);
    EXPECT_EQ(bytesOf(empty), (Bytes{0x07, 0x00, 40}));
}

// Captures only what Log writes while packet tracing is switched on, so the result can be compared
// as a whole.
std::string traceOf(const Bytes &bytes) {
    SQLTokenString ts = fromBytes(bytes);
    return SQLCapturedTrace(SQLLogger::CommunicationPackets, [&] { ts.Log(); });
}

TEST(SQLTokenStringTest, TracesEachItem) {
    SQLTokenString ts;
    ts.AppendToken(SQLNWTPacketForStmt);
    ts.AppendBs1(-1);
    ts.AppendBs2(300);
    ts.AppendBs4(-2);
    ts.AppendBs8(5);
    // Five bytes: a, one backslash, b, a space and the byte 1. The trace doubles the backslash and
    // writes the control byte as \x01, but leaves the space as it is.
    ts.AppendMemory("a\\b \x01", 5);
    // Offset 4 lies inside the second item. Log must still begin at the first item, and must put
    // the read position back when it is done.
    ts.SetReadOffset(4);
    std::string text = SQLCapturedTrace(SQLLogger::CommunicationPackets, [&] { ts.Log(); });
    EXPECT_EQ(text,
              "SQLNWTtoken SQLNWTPacketForStmt SQLNWTbs1 -1 SQLNWTbs2 300 SQLNWTbs4 -2 SQLNWTbs8 5 "
              "SQLNWTmemory 5 'a\\\\b \\x01' \n");
    EXPECT_EQ(ts.GetReadOffset(), 4);
}

TEST(SQLTokenStringTest, TracesUnnamedCodesAndUnknownTypes) {
    // 0x6E is 110, a code without a name; it is reported by number.
    EXPECT_EQ(traceOf({0x07, 0x00, 0x6E}), "SQLNWTtoken Unimplemented Log(SQLNWTToken) 110\n\n");
    // The length of an unknown type cannot be known, so only its type byte is passed over. The
    // next two bytes, 01 05, are then read as a one-byte integer 5.
    EXPECT_EQ(traceOf({0x09, 0x01, 0x05}), "Unimplemented Log(SQLNWTTokenType) 9\nSQLNWTbs1 5 \n");
    // With no trace category switched on, Log writes nothing at all, not even the line end.
    EXPECT_EQ(SQLCapturedTrace(0,
                               [] {
                                   SQLTokenString ts;
                                   ts.AppendBs1(1);
                                   ts.Log();
                               }),
              "");
}

TEST(SQLTokenStringTest, TraceStopsAtAnItemCutByTheEnd) {
    // The second item announces four value bytes and only one is left. The complete item before it
    // is still traced.
    EXPECT_EQ(traceOf({0x01, 0x05, 0x03, 0x00}), "SQLNWTbs1 5 \n");
    // The memory length says 9 but one byte follows, so only the line end appears.
    EXPECT_EQ(traceOf({0x06, 0x00, 0x09, 0x41}), "\n");
}

TEST(SQLTokenStringTest, ConvertsByteOrderAndMemoryLengthsByDirection) {
    SQLTokenString ts;
    ts.AppendBs1(-1);
    ts.AppendBs2(0x0102);
    ts.AppendBs4(0x01020304);
    ts.AppendToken(SQLNWTResultSet);
    ts.AppendMemory("ab", 2);
    ts.AppendBs8(1);
    ts.AppendDouble(2.5);
    Bytes wire = bytesOf(ts);

    SQLTokenString local = fromBytes(wire);
    // The first argument asks for integers to be swapped; both float forms are equal, so doubles
    // need no change of form. The direction matters for memory, whose length is needed to step
    // over the contents and is 2 on only one side of the swap.
    local.ConvertDataFormat(true, FLOAT_IEEE_BIG, FLOAT_IEEE_BIG, SQLTokenString::Incoming);
    Bytes swapped = bytesOf(local);
    // The first 18 bytes are the five items before the eight-byte integer, and the last is its
    // type byte. Type bytes and memory contents stay put; only values and the memory length, 00 02
    // to 02 00, are reversed.
    EXPECT_EQ(Bytes(swapped.begin(), swapped.begin() + 19),
              (Bytes{0x01, 0xFF, 0x02, 0x02, 0x01, 0x03, 4, 3, 2, 1, 0x07, 200, 0, 0x06, 0x02, 0x00, 'a', 'b', 0x04}));
    // The low byte of the value 1 now comes first.
    EXPECT_EQ(swapped[19], 1);
    local.ConvertDataFormat(true, FLOAT_IEEE_BIG, FLOAT_IEEE_BIG, SQLTokenString::Outgoing);
    // Converting back must restore each byte, the double at the end included.
    EXPECT_EQ(bytesOf(local), wire);

    SQLTokenString doubles;
    doubles.AppendDouble(2.5);
    // Doubles follow the two float forms and not the swap flag, which is false here. 2.5 is 40 04
    // and six zero bytes, so its little-endian form ends in 04 40.
    doubles.ConvertDataFormat(false, FLOAT_IEEE_BIG, FLOAT_IEEE_LITTLE, SQLTokenString::Incoming);
    EXPECT_EQ(bytesOf(doubles), (Bytes{0x05, 0, 0, 0, 0, 0, 0, 0x04, 0x40}));
}

struct AbortCase {
    const char *name;
    std::function<void()> run;
    const char *message;
};

TEST(SQLTokenStringDeathTest, StopsOnValuesOutsideItsMappings) {
    // The tokens are well formed but have no counterpart in the mapping that is asked: 124 comes
    // right after 123, the full outer join. Types such as ML_STRING exist in memory but have no
    // token, so writing them stops as well.
    const AbortCase cases[] = {
        {"ML_STRING type", [] { SQLTokenString().AppendType(JSQL_ML_STRING); }, "Unexpected type 512"},
        {"ARRAY type", [] { SQLTokenString().AppendType(JSQL_ARRAY); }, "Unexpected type 128"},
        {"join type", [] { SQLTokenString().AppendJoinType(static_cast<SQLJoinType>(4)); }, "Unexpected join type 4"},
        {"field", [] { SQLTokenString().AppendDateTimeField(static_cast<SQLDateTimeField>(6)); },
         "Unexpected date time field 6"},
        {"type token",
         [] {
             fromBytes({0x07, 0x00, 110}).GetType();
         },
         "Unexpected token 110"},
        {"join token",
         [] {
             fromBytes({0x07, 0x00, 124}).GetJoinType();
         },
         "Unexpected token 124"},
        {"field token",
         [] {
             fromBytes({0x07, 0x00, 129}).GetDateTimeField();
         },
         "Unexpected token 129"},
        {"convert",
         [] {
             // The first item is complete, and the 8 after it is no item type. Tracing passes over
             // an unknown type, but conversion stops the program there.
             fromBytes({0x01, 0x00, 0x08}).ConvertDataFormat(true, 1, 1, SQLTokenString::Incoming);
         },
         "Unexpected SQLNWTokenType 8"},
    };
    for (const AbortCase &c : cases) {
        // The message names the source file and line. The line number is matched by a pattern, so
        // moving code in that file does not break the test.
        EXPECT_DEATH(c.run(),
                     std::string("lib/sql/NetWork/SQLTokenString, line [0-9]+\\.\nInternal error:\n") + c.message)
            << c.name;
    }
}

}  // namespace
