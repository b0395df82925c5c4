// The daemon's messages of the SSPI log-on are bounded: lengths, tokens and texts.
#include <gtest/gtest.h>

#include <string>

#include "nw_1/sspi_message.h"

namespace {

TEST(SspiMessage, LengthsAboveTheBoundsAreNoReply) {
    struct Case {
        unsigned char header[4];
        unsigned max_token;
        int type, length;
    } cases[] = {
        {{0, 0, 0, 5}, 0, 0, 5},
        {{0, 0, 0x7f, 0xff}, 0, 0, 32767},   // the largest text
        {{0, 0, 0x80, 0x00}, 0, 0, -1},      // one more
        {{0, 1, 0xff, 0xff}, 70000, 1, -1},  // 65535 is no length either
        {{0, 2, 0, 48}, 48, 2, 48},          // a token of the package's largest size
        {{0, 2, 0, 49}, 48, 2, -1},          // a longer one
        {{0, 9, 0, 49}, 48, 9, 49},          // an unknown type is the caller's to refuse
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        int type = -1;
        EXPECT_EQ(sspi_message_length(c.header, c.max_token, &type), c.length);
        EXPECT_EQ(type, c.type);
    }
}

TEST(SspiMessage, TextsEndAtTheirNulTheirLengthOrTheBuffer) {
    struct Case {
        std::string body;
        const char *text;
    } cases[] = {
        {std::string("ntlm\0junk", 9), "ntlm"},
        {"no terminator", "no terminator"},
        {"", ""},
        {std::string(300, 'a'), nullptr},  // cut to the buffer
    };
    for (const Case &c : cases) {
        char text[256];
        sspi_message_text(reinterpret_cast<const unsigned char *>(c.body.data()), static_cast<int>(c.body.size()), text,
                          sizeof text);
        EXPECT_EQ(std::string(text), c.text ? c.text : std::string(255, 'a'));
    }
}

}  // namespace
