// The protocol reader: element bytes, unchecked tags, optional values, parameter lists,
// and broken input (cut requests, impossible counts).
#include <gtest/gtest.h>

#include "protocol_fixture.h"

using namespace std::string_literals;

// Four bytes follow each tag, highest first, in two's complement: FF FF FF FE is -2, and 80 00 00
// 00 is the smallest 32-bit value. The x in place of an i changes nothing.
TEST_F(ProtocolTest, ReadsIntegersWhateverTheirTag) {
    feed("i\0\0\0\3x\xFF\xFF\xFF\xFEi\x80\0\0\0"s);
    EXPECT_EQ(app_->ReadInteger(), 3);
    EXPECT_EQ(app_->ReadInteger(), -2);
    EXPECT_EQ(app_->ReadInteger(), INT32_MIN);
}

// A dash stands alone with no element behind it, and the caller's variable keeps its 42. After any
// other marker an integer element must follow.
TEST_F(ProtocolTest, OptionalIntegerIsAbsentOnlyForDash) {
    feed("-+i\0\0\0\7*i\0\0\0\x08"s);
    std::int32_t value = 42;
    EXPECT_FALSE(app_->ReadOptionalInteger(value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(app_->ReadOptionalInteger(value));
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(app_->ReadOptionalInteger(value));
    EXPECT_EQ(value, 8);
}

// The count is in UTF-16 units, so 3 means six bytes. Text ends at a zero unit, yet the units
// behind it are still read; otherwise the B would be taken for the next element.
TEST_F(ProtocolTest, ReadsStrings) {
    struct Case {
        const char *name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"empty", "si\0\0\0\0"s, ""},
        {"ascii", "si\0\0\0\3\0Q\0V\0E"s, "QVE"},
        {"wrong tags", "xx\0\0\0\1\0a"s, "a"},
        {"ends at a NUL unit", "si\0\0\0\3\0A\0\0\0B"s, "A"},
    };
    for (const Case &c : cases) {
        feed(c.bytes + ";");
        EXPECT_EQ(app_->ReadString(), c.text) << c.name;
        EXPECT_EQ(app_->ReadChar(), ';') << c.name << ": the whole element is consumed";
    }
}

// ReadString gives no text for a failed conversion either, so the separate flag is what tells the
// caller that the value was absent.
TEST_F(ProtocolTest, OptionalStringReadsWholeElementAfterAnyMarker) {
    feed("-*si\0\0\0\1\0z"s);
    bool absent = false;
    EXPECT_EQ(app_->ReadOptionalString(&absent), std::nullopt);
    EXPECT_TRUE(absent);
    EXPECT_EQ(app_->ReadOptionalString(&absent), "z");
    EXPECT_FALSE(absent);
}

// Each entry is a colon, the number, a comma and an optional value; the dot ends the list. Entry 1
// was sent last and stands at the front, so request order means walking from the back. A dash
// becomes a null value pointer.
TEST_F(ProtocolTest, ParameterListHoldsNewestFirst) {
    feed(":i\0\0\0\0,+si\0\0\0\1\0x:i\0\0\0\1,-.;"s);
    Application::ParameterValueList list = app_->ReadListOfParameterValues();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().number, 1);
    EXPECT_EQ(list.front().value, nullptr);
    EXPECT_EQ(list.back().number, 0);
    ASSERT_NE(list.back().value, nullptr);
    EXPECT_EQ(*list.back().value, "x");
    EXPECT_EQ(app_->ReadChar(), ';');
}

// The ending byte is consumed with the list, here the comma, so the semicolon is next.
TEST_F(ProtocolTest, AnyByteButColonEndsParameterList) {
    feed(",;"s);
    EXPECT_TRUE(app_->ReadListOfParameterValues().empty());
    EXPECT_EQ(app_->ReadChar(), ';');
}

// The first two counts are negative as 32-bit integers. The last, 0x20000000, gives 2147483648 at
// four bytes a unit, one more than a 32-bit integer holds. One unit fewer is accepted, as the next
// test shows.
TEST_F(ProtocolTest, ImpossibleStringCountsAreProtocolErrors) {
    for (std::string count : {"\xFF\xFF\xFF\xFF"s, "\x80\0\0\0"s, "\x7F\xFF\xFF\xFF"s, "\x20\0\0\0"s}) {
        feed("si"s + count + "\0a"s);
        EXPECT_THROW(app_->ReadString(), Application::ApiException);
    }
}

TEST_F(ProtocolTest, LargeCountWithShortInputIsEndOfInput) {
    // A count the reader accepts but the input does not hold: end of input, no giant buffer.
    feed("si\x1F\xFF\xFF\xFF\0a\0b"s);
    EXPECT_THROW(app_->ReadString(), Application::IOExceptionEOF);
}

// The element has ten bytes, so the cuts run from 0, no input at all, to 9. They fall inside the
// tags, the count and single UTF-16 units.
TEST_F(ProtocolTest, RequestCutAnywhereIsEndOfInput) {
    const std::string element = "si\0\0\0\2\0A\0B"s;
    for (std::size_t cut = 0; cut < element.size(); ++cut) {
        feed(element.substr(0, cut));
        EXPECT_THROW(app_->ReadString(), Application::IOExceptionEOF) << "cut at " << cut;
    }
}

TEST_F(ProtocolTest, StringsRoundTripThroughWriterAndReader) {
    for (std::string text : {""s, "x"s, "QVE=/home/q; QVE_HOSTNAME='h''s'"s, std::string(3000, 'k')}) {
        // The output file keeps growing through the loop, so the length noted here separates this
        // round's bytes from the earlier ones.
        std::size_t before = written().size();
        app_->Output().WriteString(text);
        feed(written().substr(before));
        EXPECT_EQ(app_->ReadString(), text);
    }
}

TEST_F(ProtocolTest, NonAsciiTextRoundTripsWithUtf16Counts) {
    // U+00E9 and U+20AC have UXS forms in a classic installation; the count is in UTF-16 units.
    struct Case {
        std::string utf16;
        std::int32_t units;
    } cases[] = {
        {"\0\xE9"s, 1},
        {"\0A\x20\xAC\0B"s, 3},
    };
    for (const Case &c : cases) {
        // Only the lowest count byte is filled in, which is enough for the one and three units
        // used here.
        feed("si"s + std::string(3, '\0') + static_cast<char>(c.units) + c.utf16);
        std::optional<std::string> uxs = app_->ReadString();
        ASSERT_TRUE(uxs) << c.units;
        std::size_t before = written().size();
        app_->Output().WriteString(*uxs);
        EXPECT_EQ(written().substr(before), "si"s + std::string(3, '\0') + static_cast<char>(c.units) + c.utf16);
    }
}

// The character is sent as the surrogate pair D83D DE00, so the count is 2 for a single character.
TEST_F(ProtocolTest, TextWithoutUxsFormIsAnsweredAsConversionError) {
    // U+1F600 has no form in a classic installation's UXS: the reader answers the error
    // itself, consumes the whole element and gives the caller no text.
    feed("si\0\0\0\2\xD8\x3D\xDE\x00;"s);
    EXPECT_EQ(app_->ReadString(), std::nullopt);
    EXPECT_EQ(app_->ReadChar(), ';');
    std::string text = "Conversion from utf16 to UXS failed";
    std::string expected = "?si"s + std::string(3, '\0') + static_cast<char>(text.size());
    for (char c : text) expected += "\0"s + c;
    // The answer closes with the state 22000 as a string of five units and the vendor code 0xCD,
    // which is 205.
    expected += "si\0\0\0\5\0\x32\0\x32\0\x30\0\x30\0\x30i\0\0\0\xCD"s;
    EXPECT_EQ(written(), expected);
}

TEST_F(ProtocolTest, TwoFailingParametersGiveOneErrorAnswer) {
    // Both values lack a UXS form: the list is read to its end and the reply holds one answer.
    const std::string bad = "si\0\0\0\2\xD8\x3D\xDE\x00"s;
    feed(":i\0\0\0\0,+"s + bad + ":i\0\0\0\1,+"s + bad + ":i\0\0\0\2,+si\0\0\0\1\0x.;"s);
    bool failed = false;
    Application::ParameterValueList list = app_->ReadListOfParameterValues(&failed);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(app_->ConversionFailed());
    // Failed values still take their place in the list, so a caller must look at the flag before
    // using the entries.
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(app_->ReadChar(), ';');
    std::string all = written();
    // A question mark opens an error answer, and the message contains none, so a second one could
    // only come from another answer.
    EXPECT_EQ(all.find('?'), 0u);
    EXPECT_EQ(all.find('?', 1), std::string::npos) << "a second answer was written";
}
