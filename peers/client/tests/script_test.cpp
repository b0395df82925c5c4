// The command-line client's script lines become the right request bytes.
#include <gtest/gtest.h>

#include "reply_decoder.h"
#include "request_encoder.h"
#include "script.h"

using namespace zamo_client;
using namespace std::string_literals;

TEST(ScriptLine, BuildsRequests) {
    struct Case {
        std::string line;
        ScriptStep::Kind kind;
        std::string bytes;
    } cases[] = {
        {"version", ScriptStep::Request, getVersionRequest(3)},
        {"  version 4", ScriptStep::Request, getVersionRequest(4)},
        {"version -2147483648", ScriptStep::Request, getVersionRequest(INT32_MIN)},
        {"init QVE=/x; QVE_HOSTNAME='a b'", ScriptStep::Request, initRequest("QVE=/x; QVE_HOSTNAME='a b'")},
        {"init -p 2 QVE=/x", ScriptStep::Request, initRequest("QVE=/x", 2)},
        {"init", ScriptStep::Request, initRequest("")},
        {"exit", ScriptStep::Request, exitRequest()},
        {"columns pxcus010", ScriptStep::Request, rdiRequest('T', "pxcus010")},
        {"children pxcus010 17", ScriptStep::Request, rdiRequest('C', "pxcus010", 17)},
        {"reference pxord400 4", ScriptStep::Request, "RRsi\0\0\0\x08\0p\0x\0o\0r\0d\0\x34\0\x30\0\x30,i\0\0\0\x04;"s},
        {"send 56 69 00", ScriptStep::Send, "Vi\0"s},
        {"read", ScriptStep::Read, ""},
        {"close\r", ScriptStep::Close, ""},
    };
    for (const Case &c : cases) {
        std::optional<ScriptStep> step = parseScriptLine(c.line);
        ASSERT_TRUE(step) << c.line;
        EXPECT_EQ(step->kind, c.kind) << c.line;
        EXPECT_EQ(printableBytes(step->bytes), printableBytes(c.bytes)) << c.line;
    }
}

TEST(ScriptLine, SkipsBlankAndCommentLines) {
    for (const char *line : {"", "   ", "# version", "\t# x"}) EXPECT_FALSE(parseScriptLine(line)) << line;
}

TEST(ScriptLine, RefusesWhatItDoesNotKnow) {
    for (const char *line : {"versions", "version x", "version 3 4", "send 5", "send zz", "exit now", "init -p x",
                             // beyond 32 bits: refused rather than sent as another number
                             "columns", "columns a b", "children t", "reference t 1 2", "children t x",
                             "version 4294967299", "version -2147483649", "init -p 4294967296 QVE=/x"})
        EXPECT_THROW(parseScriptLine(line), ScriptError) << line;
}
