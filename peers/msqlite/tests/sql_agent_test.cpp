// The SQL agent answers of msqlite: the packets that need no plan, and broken framing.
#include "sql_agent.h"
#include "wire.h"

#include <gtest/gtest.h>

namespace msqlite {
namespace {

std::vector<uint8_t> framed(const std::vector<std::vector<uint8_t>> &packets) {
    std::vector<uint8_t> out;
    for (const auto &p : packets) {
        item::bs4(out, int32_t(p.size()));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

std::vector<uint8_t> stmt(int32_t id, uint16_t kind, int32_t extra = -1) {
    std::vector<uint8_t> p;
    item::token(p, 1);
    item::bs4(p, id);
    item::token(p, kind);
    if (extra >= 0) item::bs4(p, extra);
    return p;
}

TEST(MsqliteSqlAgent, EmptyMessageHasNoAnswers) { EXPECT_TRUE(answer_sql_packets({}).empty()); }

TEST(MsqliteSqlAgent, LanguageLevelIsAnsweredWithTwoNumbers) {
    std::vector<uint8_t> p;
    item::token(p, 3);
    item::token(p, 7);
    item::bs4(p, 1);
    std::vector<uint8_t> a = answer_sql_packets(framed({p}));
    std::vector<uint8_t> want;
    item::token(want, 7);
    item::bs4(want, 1);
    item::bs4(want, 1);
    EXPECT_EQ(a, framed({want}));
}

TEST(MsqliteSqlAgent, StatementsNeedingAnAnswerGetADiagnosticRecord) {
    // prepare, attach and exec of statement 5, close of 6: one diagnostic record, for 5.
    std::vector<uint8_t> prep = stmt(5, 11, 0);
    auto a = answer_sql_packets(framed({prep, stmt(5, 12, 3), stmt(5, 16), stmt(6, 19)}));
    ASSERT_GT(a.size(), 5u);
    EXPECT_EQ(be32(a.data() + 1), a.size() - 5);  // one framed packet
    EXPECT_EQ(a[5], 7);
    EXPECT_EQ(be16(a.data() + 6), 29);  // SQLNWTDiagRec
    EXPECT_EQ(be32(a.data() + 9), 5u);
    EXPECT_EQ(be16(a.data() + 14), 30);  // statement not created
    EXPECT_TRUE(answer_sql_packets(framed({stmt(7, 18), stmt(7, 20)})).empty());
}

TEST(MsqliteSqlAgent, BrokenPacketsAreRefused) {
    std::vector<std::vector<uint8_t>> cases = {
        {3, 0, 0, 0, 9, 7, 0},      // frame longer than the message
        {7, 0, 1},                  // no length frame
        framed({{7, 0, 99}}),       // unknown head
        framed({stmt(1, 77)}),      // unknown statement packet
        framed({{7, 0, 1, 3, 0}}),  // cut-off item
    };
    for (const auto &c : cases) EXPECT_THROW(answer_sql_packets(c), BadRequest);
}

}  // namespace
}  // namespace msqlite
