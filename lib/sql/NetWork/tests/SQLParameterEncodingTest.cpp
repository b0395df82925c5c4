// Parameter values in their wire form, and the values that cannot travel.
#include <gtest/gtest.h>

#include <string>

#include "sql/Exception/SQLException.h"
#include "sql/NetWork/SQLNetAgentClient.h"
#include "sql/NetWork/tests/SQLScriptedDriver.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/ValueStore/SQLValueStore.h"

namespace {

// Checks the bytes BindParam leaves in the statement's record. The statement is prepared but never
// attached or executed, so nothing here depends on an exchange.
class ParameterEncodingTest : public ::testing::Test {
protected:
    ParameterEncodingTest() {
        plan.AppendToken(SQLNWTRSTable);
        id = SQLNetAgentClient::Instance()->Prepare(0, &plan);
    }
    // The bind data after binding the parameter, without its leading parameter id item.
    Bytes encoded(const SQLParameter &parameter) {
        SQLNetAgentClient::Instance()->BindParam(id, &parameter);
        Bytes all = BytesOf(SQLNetAgentClient::Instance()->Record(id)->bindData);
        // The parameter id is an integer item of 5 bytes, one for its kind and four for the
        // number; the value follows it.
        Bytes value(all.begin() + 5, all.end());
        // Break empties the bind data. Without it the next value would be appended, and the fixed
        // offset of 5 would show the earlier parameter again.
        SQLNetAgentClient::Instance()->Break(id);
        return value;
    }

    ScriptedDriver driver;
    SQLTokenString plan;
    unsigned id;
};

TEST_F(ParameterEncodingTest, ScalarValuesCarryTheirTypeToken) {
    SQLParameter integer, string, real, date, stamp, raw, null;
    integer.SetType(JSQL_INTEGER, 0, 1);
    integer.BindInteger(-2);
    string.SetType(JSQL_STRING, 10, 1);
    string.BindString(reinterpret_cast<const unsigned char *>("ab"), 2);
    real.SetType(JSQL_REAL, 0, 1);
    real.BindReal(1.0);
    date.SetType(JSQL_DATE, 0, 1);
    date.BindDate(3);
    stamp.SetType(JSQL_TIMESTAMP, 0, 1);
    stamp.BindTimestamp(4);
    raw.SetType(JSQL_RAW, 2, 1);
    raw.BindRaw(reinterpret_cast<const unsigned char *>("\x01\x02"), 2);
    null.SetType(JSQL_INTEGER, 0, 1);
    null.SetNull();
    // An item starts with its kind: 7 is a two-byte token, 3 a four-byte integer with the high
    // byte first. So -2 is token 102 followed by FF FF FF FE.
    EXPECT_EQ(encoded(integer), (Bytes{7, 0, 102, 3, 0xFF, 0xFF, 0xFF, 0xFE}));
    // Kind 6 is a byte string, with its length in two bytes before the data; raw values use the
    // same form under their own token.
    EXPECT_EQ(encoded(string), (Bytes{7, 0, 101, 6, 0, 2, 'a', 'b'}));
    // Kind 5 is an eight-byte IEEE double, high byte first: 1.0 is 3F F0 and six zero bytes.
    EXPECT_EQ(encoded(real), (Bytes{7, 0, 103, 5, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(encoded(date), (Bytes{7, 0, 104, 3, 0, 0, 0, 3}));
    EXPECT_EQ(encoded(stamp), (Bytes{7, 0, 105, 4, 0, 0, 0, 0, 0, 0, 0, 4}));
    EXPECT_EQ(encoded(raw), (Bytes{7, 0, 108, 6, 0, 2, 1, 2}));
    // A null is token 40 alone, so neither its type nor a value travels.
    EXPECT_EQ(encoded(null), (Bytes{7, 0, 40}));
}

TEST_F(ParameterEncodingTest, AnArrayCarriesEveryElementWithItsOwnNullMarker) {
    SQLValueStore array;
    array.SetDimension(3);
    array.Element(0).SetInteger(1);
    array.Element(1).SetInteger(0);
    array.Element(1).SetNull();
    array.Element(2).SetInteger(3);
    SQLParameter parameter;
    parameter.SetType(JSQL_INTEGER, 0, 3);
    parameter.BindVS(&array);
    // Token 0x6E opens an array and a two-byte item gives its count of 3. Each element then has
    // its own token: 0x66, which is 102, before an integer, or 0x28, which is 40, for the null in
    // the middle.
    EXPECT_EQ(encoded(parameter),
              (Bytes{7, 0, 0x6E, 2, 0, 3, 7, 0, 0x66, 3, 0, 0, 0, 1, 7, 0, 0x28, 7, 0, 0x66, 3, 0, 0, 0, 3}));
}

// The element count is a signed 16-bit item: a longer array fails its execution by name and
// leaves no half-written pair.
TEST_F(ParameterEncodingTest, AnArrayPastTheDriversCountIsRefusedByName) {
    // 32767 is the largest count that fits. In sixteen bits 32768 would read as -32768 and 65537
    // as 1, a plausible but wrong count, so both sides of the limit and a wrapped value are tried.
    for (const int n : {32767, 32768, 65537}) {
        SQLValueStore array;
        array.SetDimension(n);
        for (int i = 0; i < n; ++i) array.Element(i).SetInteger(i);
        SQLParameter parameter;
        parameter.SetType(JSQL_INTEGER, 0, n);
        parameter.BindVS(&array);
        if (n <= 32767) {
            const Bytes value = encoded(parameter);
            EXPECT_EQ(Bytes(value.begin(), value.begin() + 6), (Bytes{7, 0, 0x6E, 2, 0x7F, 0xFF}));
            // The array token and the count take 3 bytes each, and each element 8: a 3-byte type
            // token and a 5-byte integer.
            EXPECT_EQ(value.size(), 6u + 8u * static_cast<unsigned>(n));
            continue;
        }
        try {
            SQLNetAgentClient::Instance()->BindParam(id, &parameter);
            // ADD_FAILURE does not leave the function, so the check after the catch and the
            // remaining sizes still run.
            ADD_FAILURE() << n;
        } catch (const SQLException &e) {
            EXPECT_STREQ(e.GetSQLState(), "QP999");
            EXPECT_EQ(e.GetKFXError(), 215);
            EXPECT_EQ(std::string(e.GetMessageText()->GetString()),
                      "The array parameter has " + std::to_string(n) + " elements; a driver takes at most 32767");
        }
        // The refusal must come before the parameter id is left in the buffer, or the next binding
        // would follow an id without a value.
        EXPECT_EQ(SQLNetAgentClient::Instance()->Record(id)->bindData.Length(), 0);
    }
}

TEST_F(ParameterEncodingTest, ValuesWithoutAWireFormAreRefusedWhole) {
    // One byte more than a two-byte length can state.
    std::string big(65536, 'x');
    SQLParameter longString;
    longString.SetType(JSQL_STRING, 65536, 1);
    longString.BindString(reinterpret_cast<const unsigned char *>(big.data()), 65536);
    try {
        SQLNetAgentClient::Instance()->BindParam(id, &longString);
        FAIL() << "no exception";
    } catch (const SQLException &e) {
        // 22001 is the standard SQL state for string data, right truncation; the string is refused
        // and not shortened.
        EXPECT_STREQ(e.GetSQLState(), "22001");
    }
    SQLValueStore ml;
    ml.SetMLString(reinterpret_cast<const unsigned char *>("2_en_"), reinterpret_cast<const unsigned char *>("t"), 1);
    SQLParameter multiLanguage;
    multiLanguage.SetType(JSQL_ML_STRING, 1, 1);
    // The multi-language value is refused for its type, not its size: its text is one byte long.
    multiLanguage.BindVS(&ml);
    try {
        SQLNetAgentClient::Instance()->BindParam(id, &multiLanguage);
        FAIL() << "no exception";
    } catch (const SQLException &e) {
        EXPECT_STREQ(e.GetSQLState(), "QP999");
        EXPECT_EQ(e.GetKFXError(), 215);
    }
    // Neither left a half-written pair behind.
    EXPECT_EQ(SQLNetAgentClient::Instance()->Record(id)->bindCount, 0);
    EXPECT_EQ(SQLNetAgentClient::Instance()->Record(id)->bindData.Length(), 0);
    // A value of exactly 65535 bytes travels.
    SQLParameter longest;
    longest.SetType(JSQL_STRING, 65535, 1);
    longest.BindString(reinterpret_cast<const unsigned char *>(big.data()), 65535);
    // The type token takes 3 bytes, and the string item one for its kind and two for the length
    // 0xFFFF, before the data.
    EXPECT_EQ(encoded(longest).size(), 3u + 3u + 65535u);
}

}  // namespace
