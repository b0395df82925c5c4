// Number, pointer and hex text helpers; enumeration names.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "sql/Common/SQLEnumNames.h"
#include "sql/Common/SQLTextHelpers.h"

// The smallest values are the delicate ones: the magnitude of the 64-bit minimum is
// 9223372036854775808, one more than the type can hold, so negating it in the signed type would
// overflow. The 32-bit minimum has the same problem.
TEST(TextHelpers, DecimalTextOfSignedValues) {
    struct Case {
        int64_t value;
        const char *text;
    };
    const Case cases[] = {{0, "0"},
                          {-45, "-45"},
                          {123456789012345LL, "123456789012345"},
                          {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
                          {std::numeric_limits<int64_t>::max(), "9223372036854775807"}};
    for (const auto &c : cases) EXPECT_STREQ(bs8_to_ascii(c.value).GetString(), c.text);
    EXPECT_STREQ(long_to_ascii(0).GetString(), "0");
    EXPECT_STREQ(long_to_ascii(-45).GetString(), "-45");
    EXPECT_STREQ(long_to_ascii(std::numeric_limits<int32_t>::min()).GetString(), "-2147483648");
}

// Each call has to return a text of its own. If the calls shared one static buffer, both numbers
// in the message could show the same digits and the two pointer texts could compare equal.
TEST(TextHelpers, TwoResultsCanBeUsedInOneMessage) {
    const SQLString message = long_to_ascii(1) + SQLString(" and ") + long_to_ascii(2);
    EXPECT_STREQ(message.GetString(), "1 and 2");
    const SQLString a = ptr_to_ascii(reinterpret_cast<void *>(0x1));
    const SQLString b = ptr_to_ascii(reinterpret_cast<void *>(0x2));
    EXPECT_FALSE(a == b);
}

// A 64-bit pointer takes 16 hex digits, padded with leading zeros, so the texts have equal width
// and a null pointer prints as zeros.
TEST(TextHelpers, PointersAreSixteenLowerCaseDigits) {
    EXPECT_STREQ(ptr_to_ascii(nullptr).GetString(), "0000000000000000");
    EXPECT_STREQ(ptr_to_ascii(reinterpret_cast<void *>(0xabcULL)).GetString(), "0000000000000abc");
    EXPECT_STREQ(ptr_to_ascii(reinterpret_cast<void *>(0xfedcba9876543210ULL)).GetString(), "fedcba9876543210");
}

// Two digits make one byte, the high half first, in either letter case. A last digit without a
// partner fills the high half and leaves the low half zero: "4A3" gives 4A 30.
TEST(TextHelpers, HexStringToRaw) {
    struct Case {
        const char *digits;
        bool ok;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {{"4A3", true, {0x4A, 0x30}},
                          {"4G", false, {0xEE}},
                          {"00fF", true, {0x00, 0xFF}},
                          {"", true, {}},
                          {"a", true, {0xA0}}};
    for (const auto &c : cases) {
        // The fill value reveals writes: after the rejected "4G" the first byte must still be
        // 0xEE, so the valid '4' has not been stored.
        unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        // The count passed is the number of digits, not of bytes.
        const unsigned count = static_cast<unsigned>(std::char_traits<char>::length(c.digits));
        ASSERT_EQ(hexstring_to_raw(c.digits, count, out), c.ok) << c.digits;
        for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(out[i], c.bytes[i]) << c.digits << " " << i;
    }
}

// Each byte gives two digits, so 6000 bytes are cut to 5000 and print as 10000 characters. The cut
// shows in the length alone; no error is raised.
TEST(TextHelpers, RawToHexStringShowsAtMostFiveThousandBytes) {
    const unsigned char bytes[] = {0x00, 0xAB, 0x7F};
    EXPECT_STREQ(raw_to_hexstring(bytes, 3).GetString(), "00AB7F");
    std::vector<unsigned char> large(6000, 0x5C);
    const SQLString text = raw_to_hexstring(large.data(), 6000);
    EXPECT_EQ(text.Length(), 10000u);
    EXPECT_EQ(raw_to_hexstring(bytes, 0).Length(), 0u);
}

TEST(EnumNames, NamesOfEveryValue) {
    EXPECT_STREQ(SQLGetTypeName(JSQL_INTERVAL_DAYS), "INTERVAL DAYS");
    EXPECT_STREQ(SQLGetTypeName(JSQL_ML_STRING), "ML STRING");
    EXPECT_STREQ(SQLGetTypeName(JSQL_BLOB), "BLOB");
    EXPECT_STREQ(SQLGetJoinTypeName(SQL_FULL_OUTER_JOIN), "FULL OUTER JOIN");
    EXPECT_STREQ(SQLGetTrimSpecName(SQL_TRIM_BOTH), "BOTH");
    EXPECT_STREQ(SQLGetDateTimeFieldName(SQL_DTF_SECOND), "SECOND");
    // An unknown date field or truth value gets a placeholder, whereas types, join types and trim
    // specifications stop the process.
    EXPECT_STREQ(SQLGetDateTimeFieldName(static_cast<SQLDateTimeField>(9)), "<?>");
    EXPECT_STREQ(SQLGetTruthValueName(TV_UNKNOWN), "UNKNOWN");
    EXPECT_STREQ(SQLGetTruthValueName(static_cast<SQLTruthValue>(3)), "<?>");
}

// EXPECT_DEATH runs the call in a child process and matches its error output, so the abort does
// not end the test run. JSQL_ARRAY is a declared type, yet it has no name here and stops the
// engine like a value out of range.
TEST(EnumNamesDeathTest, UnexpectedValuesStopTheEngine) {
    EXPECT_DEATH(SQLGetTypeName(JSQL_ARRAY), "Unexpected type 128");
    EXPECT_DEATH(SQLGetJoinTypeName(static_cast<SQLJoinType>(4)), "Unexpected JoinType 4");
    EXPECT_DEATH(SQLGetTrimSpecName(static_cast<SQLTrimSpec>(7)), "Unknown trim spec 7");
}
