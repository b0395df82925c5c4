// The protocol writer: exact element bytes, error answers, type letters, row buffering.
#include <gtest/gtest.h>

#include <functional>

#include "al_1/kfx_error_texts.h"
#include "protocol_fixture.h"

using namespace std::string_literals;

// Pins the layout of each element. String counts are in characters, so "Ab;" has count 3 and six
// bytes of text, and text after an embedded NUL is dropped, count included. Reals are the eight
// IEEE 754 bytes, high byte first: -2.5 is C0 04 and six zeros. A date is three integers after
// "d": 2024 is 07 E8, 29 is 1D.
TEST_F(ProtocolTest, WritesExactElementBytes) {
    struct Case {
        const char *name;
        std::function<void(BufferedOutputFile &)> write;
        std::string bytes;
    } cases[] = {
        {"char", [](auto &w) { w.WriteChar('x'); }, "x"},
        {"markers",
         [](auto &w) { w.WriteSuccess(), w.WriteComma(), w.WriteNextInList(), w.WriteEndOfList(), w.WriteAbsent(); },
         "!,:.-"},
        {"integer", [](auto &w) { w.WriteInteger(-2); }, "i\xFF\xFF\xFF\xFE"s},
        {"integer max", [](auto &w) { w.WriteInteger(INT32_MAX); }, "i\x7F\xFF\xFF\xFF"s},
        {"long", [](auto &w) { w.WriteLong(0x0102030405060708); }, "l\1\2\3\4\5\6\7\x08"s},
        {"boolean", [](auto &w) { w.WriteBoolean(true), w.WriteBoolean(false); }, "btbf"},
        {"real 1.0", [](auto &w) { w.WriteReal(1.0); }, "r\x3F\xF0\0\0\0\0\0\0"s},
        {"real -2.5", [](auto &w) { w.WriteReal(-2.5); }, "r\xC0\x04\0\0\0\0\0\0"s},
        {"empty string", [](auto &w) { w.WriteString(""); }, "si\0\0\0\0"s},
        {"string", [](auto &w) { w.WriteString("Ab;"); }, "si\0\0\0\3\0A\0b\0;"s},
        {"string stops at NUL", [](auto &w) { w.WriteString("a\0b"s); }, "si\0\0\0\1\0a"s},
        {"date", [](auto &w) { w.WriteDate(2024, 2, 29); }, "di\0\0\x07\xE8i\0\0\0\2i\0\0\0\x1D"s},
        {"timestamp", [](auto &w) { w.WriteTimestamp(1); }, "ul\0\0\0\0\0\0\0\1"s},
        {"days interval", [](auto &w) { w.WriteDaysInterval(-1); }, "tdi\xFF\xFF\xFF\xFF"s},
        {"seconds interval", [](auto &w) { w.WriteSecondsInterval(60); }, "tsl\0\0\0\0\0\0\0\x3C"s},
        {"raw", [](auto &w) { w.WriteRaw("\0\xFF", 2); }, "wi\0\0\0\2\0\xFF"s},
        {"empty raw", [](auto &w) { w.WriteRaw("", 0); }, "wi\0\0\0\0"s},
    };
    std::size_t before = 0;
    for (const Case &c : cases) {
        c.write(app_->Output());
        std::string all = written();
        // The reply is never reset between cases, so the comparison starts where the previous case
        // ended.
        EXPECT_EQ(all.substr(before), c.bytes) << c.name;
        before = all.size();
    }
}

// Type numbers are single bits. Those without letters, 0 among them, must write nothing rather
// than fail.
TEST_F(ProtocolTest, WritesTypeLettersOfEveryType) {
    struct Case {
        int type;
        const char *letters;
    } cases[] = {{1, "i"},   {2, "s"},   {4, "r"},  {8, "d"},  {16, "u"},  {32, "td"},
                 {64, "ts"}, {256, "w"}, {128, ""}, {512, ""}, {1024, ""}, {0, ""}};
    std::size_t before = 0;
    for (const Case &c : cases) {
        app_->Output().WriteSQLType(c.type);
        std::string all = written();
        // For an empty result, before equals the size of the reply; substr allows that position
        // and gives an empty string.
        EXPECT_EQ(all.substr(before), c.letters) << c.type;
        before = all.size();
    }
}

TEST_F(ProtocolTest, ErrorAnswerIsMessageStateCode) {
    app_->Output().WriteError("08004", 514, "Bad");
    // The digits of the state are spelled in hex because a digit right after \0 would be read as
    // part of the octal escape. Code 514 is 2 * 256 + 2, hence the final \2\2.
    EXPECT_EQ(written(), "?si\0\0\0\3\0B\0a\0dsi\0\0\0\5\0\x30\0\x38\0\x30\0\x30\0\x34i\0\0\2\2"s);
}

TEST_F(ProtocolTest, EmptyErrorMessageTakesTheTextOfItsCode) {
    std::string expected = kfxerrorstr(205);
    // With an empty text the comparison below could pass without showing that any text was filled
    // in.
    ASSERT_FALSE(expected.empty());
    app_->Output().WriteError("22000", 205, "", 0);
    app_->Output().WriteError(SQLException("22000", 205, SQLString("")));
    // Only the low byte of the four-byte count is filled in, so this holds for texts shorter than
    // 256 characters.
    std::string one = "?si"s + std::string(3, '\0') + static_cast<char>(expected.size());
    for (char c : expected) one += "\0"s + c;
    one += "si\0\0\0\5\0\x32\0\x32\0\x30\0\x30\0\x30i\0\0\0\xCD"s;
    // Both forms of WriteError must give the same bytes, one after the other.
    EXPECT_EQ(written(), one + one);
}

TEST_F(ProtocolTest, RowBufferHoldsBytesUntilFlushedAndDropsThemWhenForgotten) {
    BufferedOutputFile &w = app_->Output();
    EXPECT_EQ(w.BufferCapacity(), 1024u);
    w.StartBuffering();
    w.WriteBlock(std::string(1500, 'a').data(), 1500);
    EXPECT_EQ(w.BufferedBytes(), 1500u);
    EXPECT_EQ(w.BufferCapacity(), 3072u);  // (1024 + 1500) rounded up to the growth step
    // Forgetting empties the buffer but does not shrink it; the capacity is still 3072 at the end.
    w.ForgetBuffer();
    EXPECT_EQ(w.BufferedBytes(), 0u);
    EXPECT_EQ(written(), "");

    w.StartBuffering();
    w.WriteChar(':');
    w.WriteInteger(1);
    // The stream position counts bytes that stdio still holds, so 0 means the writer has passed
    // nothing on yet.
    EXPECT_EQ(std::ftell(out_), 0);
    w.FlushBuffer();
    w.WriteChar('.');  // after FlushBuffer the writer writes to the reply again
    EXPECT_EQ(written(), ":i\0\0\0\1."s);
    EXPECT_EQ(w.BufferCapacity(), 3072u);  // the buffer keeps its size for later rows
}

// A command whose answer cannot be written whole replaces it: what it wrote since the
// answer began (a row being buffered too) is taken back, the command's echo stays.
TEST_F(ProtocolTest, DiscardedAnswerLeavesTheReplyBeforeIt) {
    BufferedOutputFile &w = app_->Output();
    w.WriteChar('F');
    // Marks the position after "F" as the point DiscardAnswer returns to.
    w.BeginAnswer();
    w.WriteChar(':');
    w.StartBuffering();
    w.WriteInteger(7);
    // Moves the first row into the reply, so the discard has to take back bytes already there as
    // well as the ":" that is still buffered.
    w.FlushBuffer();
    w.StartBuffering();
    w.WriteChar(':');
    EXPECT_THROW(w.WriteString("\x9b"), SQLException);
    w.DiscardAnswer();
    EXPECT_EQ(w.BufferedBytes(), 0u);
    w.WriteChar('?');
    EXPECT_EQ(written(), "F?");
    w.WriteChar('V');
    // The mark must move with each answer: with the old one, the discard would also remove "?V".
    w.BeginAnswer();
    w.WriteChar('!');
    w.DiscardAnswer();
    EXPECT_EQ(written(), "F?V");
}

// On Linux, /dev/full opens normally but fails writes with "no space left".
TEST_F(ProtocolTest, WriteFailureThrowsIOException) {
    std::FILE *full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // The writer is switched over before out_ is closed, so it never holds a closed stream.
    app_->Output().SetOutputFile(full);
    std::fclose(out_);
    out_ = nullptr;
    // One character fits in the stdio buffer, so the error shows up only when Flush pushes it to
    // the device.
    app_->Output().WriteChar('V');
    EXPECT_THROW(app_->Output().Flush(), Application::IOException);
}
