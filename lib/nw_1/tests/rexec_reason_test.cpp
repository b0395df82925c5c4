// The rexec refusal text: it ends at a piece with a newline or after 255 bytes.
#include <gtest/gtest.h>

#include <string>

#include "nw_1/rexec_client.h"

namespace {

std::string gathered(const std::string &sent, size_t piece) {
    RexecReason reason;
    rexec_reason_start(&reason);
    for (size_t at = 0; at < sent.size(); at += piece)
        if (rexec_reason_take(&reason, sent.data() + at, static_cast<long>(std::min(piece, sent.size() - at)))) break;
    return reason.text;
}

TEST(RexecReason, EndsAtANewlinePieceOrAfter255Bytes) {
    EXPECT_EQ(gathered("Login incorrect.\n", 100), "Login incorrect.\n");
    EXPECT_EQ(gathered(std::string(300, 'x'), 7), std::string(255, 'x'));
    EXPECT_EQ(gathered(std::string(300, 'x'), 300), std::string(255, 'x'));
    EXPECT_EQ(gathered("ab\ncd", 5), "ab\ncd");     // the piece with the newline is kept whole
    EXPECT_EQ(gathered("ab\ncdefgh", 4), "ab\nc");  // later pieces are not read
    EXPECT_EQ(gathered("no newline at the end", 3), "no newline at the end");
}

}  // namespace
