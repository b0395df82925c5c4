// The company map: the rules, inheritance, the file's good and bad lines and the SEND_COMPNR body.
#include <gtest/gtest.h>

#include <string>

#include "al_1/kfx_errno.h"
#include "al_1/tools_release.h"
#include "dbc/compnr.h"
#include "dbc/compnr_shm.h"
#include "dbc_fixture.h"

namespace {

// Owns the parsed list and frees it on destruction, so a test that leaves early at a failed ASSERT
// does not leak. Moving empties the source and copying is deleted, because two owners would free
// the same list twice. Maps obtained through specMap point into this list and must not outlive it.
struct Read {
    CompnrSpec *list = nullptr;
    std::string log;
    Read() = default;
    Read(Read &&other) noexcept : list(other.list), log(std::move(other.log)) { other.list = nullptr; }
    Read(const Read &) = delete;
    ~Read() { compnrFreeList(list); }
};

// Stderr is captured around the parse alone, so the log holds what the reader printed about this
// text. A rejected text gives a null list, which the destructor and specMap both accept.
Read readText(const std::string &text) {
    std::string copy = text;
    Stream *in = sopenFixedByteArray(copy.data(), static_cast<long>(copy.size()), "r");
    testing::internal::CaptureStderr();
    Read r;
    r.list = compnrClientRead(in);
    r.log = testing::internal::GetCapturedStderr();
    sclose(in);
    return r;
}

// Matches the scope exactly and does no fallback to a shorter one; a missing scope gives null, so
// callers that dereference the result must know the scope is there.
const CompnrMap *specMap(const CompnrSpec *list, const std::string &scope) {
    for (; list != nullptr; list = list->next)
        if (list->scope == scope) return &list->map;
    return nullptr;
}

// A logical number belongs to one physical company, and a number cannot be both logical and
// physical unless it maps to itself. After 1:100, the pair 2:100 fails because 100 belongs to 1,
// 3:1 because 1 is physical, and 100:200 because 100 is logical. Repeating a pair is accepted.
TEST(CompnrRules, TheThreeRulesAndTheirExceptions) {
    struct Case {
        std::vector<std::pair<int, int>> pairs;  // physical, logical
        const char *error;                       // of the last pair; null: accepted
    } cases[] = {
        {{{1, 100}, {1, 100}}, nullptr},
        {{{1, 100}, {2, 100}}, "logical company number already mapped to another physical company"},
        {{{1, 100}, {3, 1}}, "logical company number already used as a physical company"},
        {{{1, 100}, {1, 1}}, nullptr},
        {{{1, 100}, {100, 200}}, "physical company number already used as a logical company"},
        {{{5, 5}, {5, 7}}, nullptr},
    };
    for (const Case &c : cases) {
        CompnrMap map;
        int result = 0;
        // Each call overwrites the result, so only the last pair is judged; the earlier ones just
        // prepare the map.
        for (auto [physical, logical] : c.pairs) result = compnrAddMapping(&map, physical, logical, COMPNR_CHECK_RULES);
        if (c.error == nullptr) {
            EXPECT_EQ(result, 0);
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(kfx_errno, 401);
            EXPECT_STREQ(compnrMappingError(), c.error);
        }
    }
}

// Of the logical numbers 1 and 100, only 100 is listed, because 1 maps to itself. A company the
// map does not mention, such as 300, translates to itself, and its list has length 0 and a null
// pointer.
TEST(CompnrRules, SelfMappingIsNotListedAndQuestionsAnswer) {
    Read r = readText("xy:1:1,100\n");
    const CompnrMap *map = specMap(r.list, "xy");
    ASSERT_NE(map, nullptr);
    const short *logicals = nullptr;
    ASSERT_EQ(compnrGetLogicCompnrs(map, 1, &logicals), 1);
    EXPECT_EQ(logicals[0], 100);
    EXPECT_EQ(compnrLogicToPhysic(map, 100), 1);
    EXPECT_EQ(compnrLogicToPhysic(map, 1), 1);
    EXPECT_EQ(compnrLogicToPhysic(map, 300), 300);
    EXPECT_EQ(compnrIsPhysic(map, 100), 0);
    EXPECT_EQ(compnrIsPhysic(map, 1), 1);
    EXPECT_EQ(compnrGetLogicCompnrs(map, 300, &logicals), 0);
    EXPECT_EQ(logicals, nullptr);
}

// A table takes over the pairs of its module, which has already taken those of its package:
// xyabc001 gets 200 from xyabc and, through it, 100 from xy. The chain breaks where the module has
// no line, so xydef001 gives 100 back unchanged.
TEST(CompnrFile, InheritanceGoesThroughTheModule) {
    Read r = readText("# map\n\nxy:1:100\nxyabc:1:200\nxyabc001:9:300\nxydef001:4:400\n");
    ASSERT_NE(r.list, nullptr);
    const CompnrMap *table = specMap(r.list, "xyabc001");
    EXPECT_EQ(compnrLogicToPhysic(table, 100), 1);
    EXPECT_EQ(compnrLogicToPhysic(table, 200), 1);
    EXPECT_EQ(compnrLogicToPhysic(table, 300), 9);
    const CompnrMap *other = specMap(r.list, "xydef001");  // no xydef scope: nothing from xy
    EXPECT_EQ(compnrLogicToPhysic(other, 100), 100);
    EXPECT_EQ(compnrLogicToPhysic(specMap(r.list, "xyabc"), 100), 1);
}

// A line with too few fields still creates its scope, with an empty map. In the last line the
// empty item before the comma does not keep 12 from being mapped to 3.
TEST(CompnrFile, LinesThatAddNoPairAndOddFields) {
    Read r = readText("ab\ncd:5\nef:x:7\ngh:3:,12\n");
    ASSERT_NE(r.list, nullptr);
    EXPECT_TRUE(specMap(r.list, "ab")->logicToPhysic.empty());
    EXPECT_TRUE(specMap(r.list, "cd")->logicToPhysic.empty());
    EXPECT_EQ(compnrLogicToPhysic(specMap(r.list, "ef"), 7), 0);  // not digits: 0
    EXPECT_EQ(compnrLogicToPhysic(specMap(r.list, "gh"), 12), 3);
}

// The third line gives 100 to company 2 although the first gave it to 1. The result is null, so
// even the unrelated zz scope is lost. The log repeats the line and shows the physical number
// padded to three digits.
TEST(CompnrFile, ABrokenRuleDiscardsTheWholeFile) {
    Read r = readText("xy:1:100\nzz:2:3\nxy:2:100\n");
    EXPECT_EQ(r.list, nullptr);
    EXPECT_NE(r.log.find("will be ignored."), std::string::npos);
    EXPECT_NE(r.log.find("xy:2:100 (phys = 002, log = 100):"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("logical company number already mapped to another physical company."), std::string::npos);
}

TEST(CompnrFile, LongLinesAreTakenInPieces) {
    std::string line = "xy:1:" + std::string(300, '7') + "\n";
    Read r = readText(line);  // no crash, the rest becomes lines of its own
    EXPECT_NE(r.list, nullptr);
}

// Adds nothing to the base fixture; it groups the tests that need an installation directory, while
// the others work on text alone.
class CompnrInstallation : public DbcFixture {};

// The first half has one line per logical number, the second gathers all logical numbers of a
// physical company on one line. Each piece starts with its newline, so the output does not end
// with one.
TEST(CompnrFile, TheDumpShowsEachScopeBothWays) {
    Read r = readText("xy:1:100,101\n");
    testing::internal::CaptureStdout();
    compnrPrintDataList(r.list);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\t-- spec: 'xy'"
              "\n\t   Logic to Physic:\n\t\t100 --> 001\n\t\t101 --> 001"
              "\n\t   Physic to Logic:\n\t\t001 <-- 100 101");
}

// The environment string begins with the installation root and ends in no-time when there is no
// map file. Lookups still work then, and company 5 stays 5.
TEST_F(CompnrInstallation, MissingFileMeansNoMappingAndNoTime) {
    std::string env = compnrGetEnv();
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(env.rfind(root() + "@", 0), 0u) << env;
    EXPECT_EQ(env.substr(env.size() - 8), " no-time");
    EXPECT_EQ(compnrLogicToPhysic(compnrGetCompnrData("tfcus001"), 5), 5);
}

// The tools are installed first because the map file's name ends in their version, here okq63b.
// The body starts with the environment string and its terminator, so the receiver can tell which
// map the nodes after it belong to.
TEST_F(CompnrInstallation, SendBodyCarriesTheNodes) {
    installTools();
    ASSERT_STREQ(get_DT_version(), "okq63b");
    write("lib/compnrokq63b", "tf:1:2,3\n");
    Stream *out = sopenVariableByteArray("w", 64, 64);
    ASSERT_EQ(dbc_send_compnrs(out), 0);
    std::string bytes = takeBytes(out);
    std::string env = compnrGetEnv();
    ASSERT_GT(bytes.size(), env.size() + 1);
    EXPECT_EQ(bytes.substr(0, env.size() + 1), env + '\0');
    EXPECT_EQ(env.find("no-time"), std::string::npos);
    std::string rest = bytes.substr(env.size() + 1);
    // The scope name ends with a zero byte and the numbers have their high byte first, the last
    // two being logical companies 2 and 3. The length 19 is needed because the literal contains
    // zero bytes.
    EXPECT_EQ(rest, std::string("\0\0\0\1tf\0\0\0\0\1\0\1\0\2\0\2\0\3", 19));
    // The file has a line for tf only, so the table tfcus001 gets its mapping of 3 to 1 from that
    // package.
    EXPECT_EQ(compnrLogicToPhysic(compnrGetCompnrData("tfcus001"), 3), 1);
}

}  // namespace
