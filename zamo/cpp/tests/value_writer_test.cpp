// Result values and rows on the protocol: every type, NULLs, dates, local time stamps,
// arrays, and rows that are dropped whole when a value fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "protocol_fixture.h"
#include "tz/kelo_time.h"

using namespace std::string_literals;

// Runs the cases against one growing reply. Integers take four bytes, high byte first, so -7 is FF
// FF FF F9. Strings carry a character count and two bytes per character, raw values a byte count
// and the bytes as they are. Day 1 is 1 January of year 1 and day 3652059 is 9999 (27 0F), 12, 31,
// while day 0 is written like NULL, as "-".
TEST_F(ProtocolTest, WritesEachValueTypeExactly) {
    // The sign in this notation counts west of UTC, so -1 lies east: local stamp 1000 becomes 1000
    // + 3600 = 4600 (11 F8). Stamp 0 stays 0 even when local time is asked for.
    kelo_timezone_set("XST-1");  // one hour east of UTC, no daylight time
    struct Case {
        const char *name;
        std::function<void(SQLValueStore &)> set;
        bool localTime;
        // The expected bytes need std::string and the s suffix, since a plain literal would end at
        // its first zero byte.
        std::string bytes;
    } cases[] = {
        {"null integer", [](auto &v) { v.SetInteger(1), v.SetNull(); }, false, "-"},
        {"integer", [](auto &v) { v.SetInteger(-7); }, false, "i\xFF\xFF\xFF\xF9"s},
        {"string", [](auto &v) { v.SetString((const unsigned char *)"ab", 2); }, false, "si\0\0\0\2\0a\0b"s},
        {"empty string", [](auto &v) { v.SetString((const unsigned char *)"", 0); }, false, "si\0\0\0\0"s},
        {"real", [](auto &v) { v.SetReal(1.0); }, false, "r\x3F\xF0\0\0\0\0\0\0"s},
        {"first day", [](auto &v) { v.SetDate(1); }, false, "di\0\0\0\1i\0\0\0\1i\0\0\0\1"s},
        {"last day", [](auto &v) { v.SetDate(3652059); }, false, "di\0\0\x27\x0Fi\0\0\0\x0Ci\0\0\0\x1F"s},
        {"day zero", [](auto &v) { v.SetDate(0); }, false, "-"},
        {"utc stamp", [](auto &v) { v.SetTimestamp(1000); }, false, "ul\0\0\0\0\0\0\x03\xE8"s},
        {"local stamp", [](auto &v) { v.SetTimestamp(1000); }, true, "ul\0\0\0\0\0\0\x11\xF8"s},
        {"local zero stamp", [](auto &v) { v.SetTimestamp(0); }, true, "ul\0\0\0\0\0\0\0\0"s},
        {"days", [](auto &v) { v.SetIntervalDays(2); }, false, "tdi\0\0\0\2"s},
        {"seconds", [](auto &v) { v.SetIntervalSeconds(-1); }, false, "tsl\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s},
        {"raw", [](auto &v) { v.SetRaw((const unsigned char *)"\x01\xFE", 2); }, false, "wi\0\0\0\2\x01\xFE"s},
        {"null array keeps its elements",
         [](auto &v) {
             // Marking the whole array null does not turn it into "-": "a" opens it, ":" precedes
             // each element, the null second element is "-", and "." closes it.
             v.SetDimension(2);
             v.Element(0).SetInteger(1);
             v.Element(1).SetInteger(2), v.Element(1).SetNull();
             v.SetNull();
         },
         false, "a:i\0\0\0\1:-."s},
    };
    std::size_t before = 0;
    for (const Case &c : cases) {
        // A new store for each case keeps a null mark or array elements from leaking into the
        // next.
        SQLValueStore value;
        c.set(value);
        app_->Output().WriteValueStore(value, c.localTime);
        std::string all = written();
        EXPECT_EQ(all.substr(before), c.bytes) << c.name;
        before = all.size();
    }
}

// Day 3652060 is one past the last day that can be written, and negative days are refused although
// day 0 passes as NULL. The last two cases have types for which WriteSQLType writes no letters.
TEST_F(ProtocolTest, ValuesWithoutAWireFormFailAsSQLExceptions) {
    struct Case {
        const char *name;
        std::function<void(SQLValueStore &)> set;
        const char *state, *message;
    } cases[] = {
        {"negative day", [](auto &v) { v.SetDate(-5); }, "42I24", "Invalid date number -5"},
        {"day after 9999", [](auto &v) { v.SetDate(3652060); }, "42I24", "Invalid date number 3652060"},
        {"multi-language",
         [](auto &v) { v.SetMLString((const unsigned char *)"en_US", (const unsigned char *)"x", 1); }, "22000",
         "A value of SQL type 512 cannot be sent to the client"},
        {"blob", [](auto &v) { v.SetBlob((const unsigned char *)"x", 1); }, "22000",
         "A value of SQL type 1024 cannot be sent to the client"},
    };
    for (const Case &c : cases) {
        SQLValueStore value;
        c.set(value);
        try {
            app_->Output().WriteValueStore(value, false);
            ADD_FAILURE() << c.name << " was written";
        } catch (const SQLException &e) {
            EXPECT_STREQ(e.GetSQLState(), c.state) << c.name;
            EXPECT_EQ(e.GetKFXError(), 205) << c.name;
            EXPECT_STREQ(e.GetMessageText()->GetString(), c.message) << c.name;
        }
    }
    // The refusal has to come before the first byte, as no row buffer is active here to take back
    // a type letter.
    EXPECT_EQ(written(), "");
}

// The largest stamp plus 3600 does not fit in 64 bits. The smallest would fit after the shift, yet
// it must be refused as well.
TEST_F(ProtocolTest, LocalStampOutsideTheZoneRangeIsAConversionError) {
    kelo_timezone_set("XST-1");
    for (std::int64_t seconds : {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
        SQLValueStore value;
        value.SetTimestamp(seconds);
        try {
            app_->Output().WriteValueStore(value, true);
            ADD_FAILURE() << seconds << " was written";
        } catch (const SQLException &e) {
            EXPECT_STREQ(e.GetSQLState(), "42I77");
            EXPECT_EQ(e.GetKFXError(), 205);
            // The message names the stamp as it was set, not a shifted value.
            EXPECT_EQ(std::string(e.GetMessageText()->GetString()),
                      "Time stamp value " + std::to_string(seconds) + " cannot be converted from utc to local time");
        }
    }
    EXPECT_EQ(written(), "");
}

TEST_F(ProtocolTest, RowIsWrittenWholeOrNotAtAll) {
    SQLValueStore number, text, badDate;
    number.SetInteger(5);
    text.SetString((const unsigned char *)"x", 1);
    badDate.SetDate(-1);
    const SQLValueStore *good[] = {&number, &text};
    // The good column comes first, so the failure strikes after part of the row has been produced.
    const SQLValueStore *bad[] = {&number, &badDate};
    BufferedOutputFile &w = app_->Output();

    // Buffering starts before the list marker, so that ForgetBuffer can drop the marker together
    // with the columns.
    w.StartBuffering();
    w.WriteNextInList();
    w.WriteRow(good, false);
    w.FlushBuffer();
    EXPECT_EQ(written(), "::i\0\0\0\5:si\0\0\0\1\0x."s);

    w.StartBuffering();
    w.WriteNextInList();
    EXPECT_THROW(w.WriteRow(bad, false), SQLException);
    w.ForgetBuffer();
    EXPECT_EQ(written(), "::i\0\0\0\5:si\0\0\0\1\0x."s);
}
