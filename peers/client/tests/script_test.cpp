// The command-line client's script lines become the right request bytes.
#include <gtest/gtest.h>

#include "describe_answer.h"
#include "reply_decoder.h"
#include "request_encoder.h"
#include "script.h"

using namespace zamo_client;
using namespace std::string_literals;

// Most expected bytes come from the request encoder, so these cases test how a line is split and
// which arguments result; "reference" and "send" are spelled out byte by byte. Watch the near
// twins: "close" alone ends the input while "close 7" is a request, and an unquoted - is NULL
// while a quoted one is the text "-". Describe and Fetch steps carry their request bytes as well.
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
        {"prepare 2 SELECT a FROM t", ScriptStep::Request, prepareRequest(2, "SELECT a FROM t")},
        {"describe 7", ScriptStep::Describe, describeRequest(7)},
        {"close 7", ScriptStep::Request, closeStatementRequest(7)},
        {"execute 3", ScriptStep::Request, executeRequest(3)},
        {"execute 3 12 - \"a b\" \"-\"", ScriptStep::Request,
         executeRequest(3, {{0, "12"}, {1, std::nullopt}, {2, "a b"}, {3, "-"}})},
        // company and timeout are values before "--" and settings after it.
        {"execute 3 company 5", ScriptStep::Request, executeRequest(3, {{0, "company"}, {1, "5"}})},
        {"execute 3 x -- company 2 timeout 9", ScriptStep::Request, executeRequest(3, {{0, "x"}}, 2, 9)},
        {"execute 3 -- timeout 0", ScriptStep::Request, executeRequest(3, {}, std::nullopt, 0)},
        {"execute 3 \"--\"", ScriptStep::Request, executeRequest(3, {{0, "--"}})},
        {"fetch 4", ScriptStep::Fetch, fetchRequest(4)},
        {"fetch 4 all", ScriptStep::Fetch, fetchRequest(4)},
        {"break 4", ScriptStep::Request, breakRequest(4)},
    };
    for (const Case &c : cases) {
        std::optional<ScriptStep> step = parseScriptLine(c.line);
        // Stops the test on nullopt, since the step is dereferenced next.
        ASSERT_TRUE(step) << c.line;
        EXPECT_EQ(step->kind, c.kind) << c.line;
        EXPECT_EQ(printableBytes(step->bytes), printableBytes(c.bytes)) << c.line;
    }
}

TEST(ScriptLine, SkipsBlankAndCommentLines) {
    for (const char *line : {"", "   ", "# version", "\t# x"}) EXPECT_FALSE(parseScriptLine(line)) << line;
}

// Numbers that do not fit must throw and not wrap: 4294967299 is 2^32 + 3 and would otherwise go
// out as version 3. Hex digits must come in pairs, and an open quote, a missing argument or a
// surplus word is refused as well.
TEST(ScriptLine, RefusesWhatItDoesNotKnow) {
    for (const char *line :
         {"versions", "version x", "version 3 4", "send 5", "send zz", "exit now", "init -p x",
          // beyond 32 bits: refused rather than sent as another number
          "columns", "columns a b", "children t", "reference t 1 2", "children t x", "version 4294967299",
          "version -2147483649", "init -p 4294967296 QVE=/x", "prepare 2", "prepare x SELECT", "describe", "close x",
          "execute", "execute x", "execute 1 -- company", "execute 1 -- rows 5", "execute 1 -- timeout x",
          "execute 1 \"open", "fetch", "fetch 1 some", "fetch 1 all more", "break"})
        EXPECT_THROW(parseScriptLine(line), ScriptError) << line;
}

namespace {

// A byte source over a fixed reply.
class Bytes : public ByteSource {
public:
    explicit Bytes(std::string bytes) : bytes_(std::move(bytes)) {}
    // Gives exactly n bytes or throws; a failed read leaves the position where it was.
    std::string read(std::size_t n) override {
        if (position_ + n > bytes_.size()) throw ProtocolError("short reply");
        std::string out = bytes_.substr(position_, n);
        position_ += n;
        return out;
    }

private:
    std::string bytes_;
    std::size_t position_ = 0;
};

// Puts a zero byte before each character, which is UTF-16BE for ASCII input only. The s suffix
// matters: a string made from plain "\0" would be empty.
std::string utf16(const std::string &ascii) {
    std::string out;
    for (char c : ascii) out += std::string("\0"s) + c;
    return out;
}

// Goes through unsigned so that the shifts also work for negative values; each cast keeps the low
// eight bits. The chain begins with a string, so the characters are appended and not added up as
// numbers.
std::string integer(std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    return "i"s + static_cast<char>(u >> 24) + static_cast<char>(u >> 16) + static_cast<char>(u >> 8) +
           static_cast<char>(u);
}

}  // namespace

// The character count serves as the unit count, which holds because ASCII needs one unit per
// character. str("n") is 's', 'i', 0 0 0 1, 0, 'n'.
std::string str(const std::string &ascii) {
    return "s" + integer(static_cast<std::int32_t>(ascii.size())) + utf16(ascii);
}

TEST(DescribeReply, ReadsColumnsAndParameters) {
    // Each column is a name, a type and a third field, here '-', which is not printed. A length
    // follows '+', and '-' stands for no length: the column "w-" prints as w(-), but the parameter
    // "s-" as plain s. The last parameter has no type at all and prints as '?'.
    Bytes bytes("D!:" + str("name") + ",s+" + integer(30) + ",-:" + str("n") + ",a" + integer(3) + "i,-:" + str("w") +
                ",w-,-.,:i:s-:ts:.;");
    ReplyDecoder decoder(bytes);
    EXPECT_EQ(describeDescribeReply(decoder),
              "D ! columns: \"name\" s(30) \"n\" i[3] \"w\" w(-); parameters: i s ts ?");
}

TEST(DescribeReply, ErrorAndBadShapes) {
    Bytes errorBytes("D?" + str("no") + str("HY010") + integer(0) + ";");
    ReplyDecoder errorDecoder(errorBytes);
    EXPECT_EQ(describeDescribeReply(errorDecoder), "D ? HY010 0 \"no\"");
    // In turn: neither ':' nor '.' after the '!', a column type s without '+' or '-' behind it,
    // the same for a parameter, and a reply that ends before its parameter part.
    for (std::string bad : {"D!x"s, "D!:" + str("a") + ",s,-.,.;", "D!.,:s.;"s, "D!.;"s}) {
        Bytes bytes(bad);
        ReplyDecoder decoder(bytes);
        EXPECT_THROW(describeDescribeReply(decoder), ProtocolError) << printableBytes(bad);
    }
}
