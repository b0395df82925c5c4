// A context for documents that hold secrets: neither its storage nor the parser's buffers
// keep a copy of a text once they are released.
#include <cstring>
#include <string>
#include <vector>

#include "xml/tests/xml_fixture.h"
#include "xml/xml_internal.h"

namespace {

constexpr const char *kSecret = "PT-4711-sEcReT-proxy";

// Released memory is read where it lies: the allocator keeps its chunks mapped.
__attribute__((no_sanitize_address)) bool holdsSecret(const char *at, std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) bytes += at[i];
    return bytes.find(kSecret) != std::string::npos;
}

std::size_t gParserBlocks = 0;
bool gParserBlockShowsSecret = false;
void observe(const void *block, std::size_t size) {
    ++gParserBlocks;
    if (holdsSecret(static_cast<const char *>(block), size)) gParserBlockShowsSecret = true;
}

TEST_F(XmlTest, ASecretContextLeavesNoCopyOfItsTextsBehind) {
    xmlSetContextSecret(ctx_);
    gParserBlocks = 0;
    gParserBlockShowsSecret = false;
    xml_parser_block_released = observe;
    const std::string secret = kSecret;
    XmlNode *root = Read("<a><!-- " + secret + " --><b>" + secret + "</b><c v=\"" + secret + "\"/></a>", 2);
    xml_parser_block_released = nullptr;
    ASSERT_NE(root, nullptr) << error_;
    XmlNode *b = xmlGetFChild(root);
    ASSERT_EQ(Data(b), secret);
    const char *text = xmlGetFChild(b)->text;
    ASSERT_TRUE(holdsSecret(text, secret.size()));
    xmlDeleteContext(ctx_);
    ctx_ = nullptr;
    EXPECT_FALSE(holdsSecret(text, secret.size())) << "the context's copy";
    EXPECT_GT(gParserBlocks, 0u) << "the parser's buffers are released through the wiping functions";
    EXPECT_FALSE(gParserBlockShowsSecret) << "the parser's copies";
}

}  // namespace
