// The event filter configuration: which filters lib/evconf.ini makes, and which take an event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "al_1/al_evconf.h"
#include "al_1/al_event.h"
#include "al_1/qve_roots.h"
#include "temp_dir.h"

namespace {

// Writes an evconf.ini into a temporary installation, has ev_cnf_read turn it into filters, and
// checks those filters, the complaints printed while reading, and which filters ev_cnf_select
// picks for an event. The reader reports on standard output, so read() captures that stream and
// hands it back beside the configuration. The last test calls EvCnfCheck with no file in place,
// which leaves the built-in default filter.
class EventFilters : public ::testing::Test {
protected:
    void SetUp() override { set_qve(installation_.path().c_str()); }
    // Reads a configuration, returning what the reading printed.
    std::string read(const std::string &ini, EvCnf &configuration, const char *program = "zamo12.",
                     const char *user = "bob") {
        // The file has to be in place before the reading, which finds it through the root given to
        // set_qve in SetUp.
        installation_.write("lib/evconf.ini", ini);
        testing::internal::CaptureStdout();
        configuration = ev_cnf_read(program, user);
        return testing::internal::GetCapturedStdout();
    }
    static std::vector<std::string> names(const std::vector<const EvCnfFilter *> &filters) {
        std::vector<std::string> out;
        for (const EvCnfFilter *filter : filters) out.push_back(filter->name);
        return out;
    }
    zamo_test::TempDir installation_;
};

TEST_F(EventFilters, LevelsByNumberOrNameOnTheShorterLength) {
    const struct {
        const char *text;
        // Numbers are held within 0 to 4, so 7 gives 4 and -2 gives 0. Names match in either case
        // on the shorter of the two lengths: "W" needs one letter, and "FATALITY" may run past the
        // name. Empty or unknown text gives 2.
        int level;
    } cases[] = {{"0", 0}, {"3", 3},   {"7", 4},        {"-2", 0}, {"", 2},     {"debug", 0},
                 {"W", 2}, {"err", 3}, {"FATALITY", 4}, {"i", 1},  {"bogus", 2}};
    for (const auto &c : cases) {
        EvCnf configuration;
        read(std::string("[OUTPUT]\nfilter01=f\n[f]\nlevel=") + c.text + "\n", configuration);
        // Stops the test here on a wrong count, because the next line indexes the first filter.
        ASSERT_EQ(configuration.filters.size(), 1u) << c.text;
        EXPECT_EQ(configuration.filters[0].level, c.level) << c.text;
    }
}

TEST_F(EventFilters, EventListsDestinationsAndTheirComplaints) {
    EvCnf configuration;
    std::string printed = read(
        "[defaults]\nlevel=4\nrecord2=r2\n"
        "[OUTPUT]\nfilter01=f\nfilter02=f\nfilter03=g\n"
        "[f]\nlevel=1\nevent=ABC, ABD0012-ABD0099;ABE0005.AB1 ABF0001-ABG0002 "
        "ABH0009-ABH0003 ABI0001-XYZ ABX12\ndest=log Screen,bogus log null\n"
        "[g]\nevent=!ABC\ndest=null\n",
        configuration);
    // Three entries name two sections: the second f is reported as a duplicate and dropped,
    // leaving f and g.
    ASSERT_EQ(configuration.filters.size(), 2u);
    const EvCnfFilter &f = configuration.filters[0];
    EXPECT_FALSE(f.negated);
    // Of the eight items, parted by commas, blanks, a semicolon and a dot, the first three are
    // kept. The others fail on a malformed category or id, a range over two categories, or a range
    // running backwards.
    ASSERT_EQ(f.events.size(), 3u);
    // A category without a number covers its whole range, 0 to 9999.
    EXPECT_EQ(f.events[0].first, ev_make_id("ABC", 0));
    EXPECT_EQ(f.events[0].last, ev_make_id("ABC", 9999));
    EXPECT_EQ(f.events[1].first, ev_make_id("ABD", 12));
    EXPECT_EQ(f.events[1].last, ev_make_id("ABD", 99));
    EXPECT_EQ(f.events[2].first, ev_make_id("ABE", 5));
    // "Screen" matches whatever its case, the second log is dropped, and null is ignored beside
    // other destinations; in [g] it stands alone and is kept.
    EXPECT_EQ(f.destinations, (std::vector<int>{EV_DEST_LOG, EV_DEST_SCREEN}));
    EXPECT_TRUE(configuration.filters[1].negated);
    EXPECT_EQ(configuration.filters[1].destinations, (std::vector<int>{EV_DEST_NULL}));
    EXPECT_EQ(configuration.defaults.level, 2);  // at most 2
    // Records are numbered from 1 in the file and from 0 in the vector, so record2 lands at index
    // 1.
    EXPECT_EQ(configuration.defaults.records[1], "r2");
    for (const char *line :
         {"[OUTPUT]-section contains duplicate filter 'f'\n", "[f]: Invalid category 'AB1' skipped.\n",
          "[f]: Invalid event id 'ABX12' skipped.\n", "[f]: 2nd category is ABG, must also be ABF\n",
          "[f]: 2nd number (3) must be higher than 1th (9)\n", "Invalid (to-)event id 'XYZ' skipped.\n",
          "[f]: Invalid destination 'bogus' (skipped)\n", "[f]: Duplicate destination 'log' (skipped)\n",
          "[f]: Destination 'null' ignored\n", "zamo: Now scanning filter [f]:\n", "include category 'ABC'\n",
          "include event(s) 'ABD0012-ABD0099'\n", "exclude category 'ABC'\n"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << printed;
}

TEST_F(EventFilters, FiltersApplyToTheirProgramsAndUsers) {
    EvCnf configuration;
    std::string printed = read(
        "[OUTPUT]\nfilter01=a\nfilter02=b\nfilter03=c\n"
        "[a]\nprog=ZAMO msqlite\n[b]\nprog=other\n[c]\nuser=alice,BOB\n",
        configuration);
    // The program "zamo12." is matched as zamo, without its digits and dot, and case does not
    // count: ZAMO admits [a], and BOB admits [c] for user bob. Only [b] is left out.
    EXPECT_EQ(configuration.filters.size(), 2u);
    EXPECT_NE(printed.find("[b] is not applicable for 'zamo'\n"), std::string::npos) << printed;
}

TEST_F(EventFilters, SelectionByLevelAndEventWithNullAndDefault) {
    EvCnf configuration;
    read(
        "[defaults]\nlevel=1\n[OUTPUT]\nfilter01=abc\nfilter02=notabc\nfilter03=quiet\n"
        "[abc]\nlevel=2\nevent=ABC\ndest=log file\n[notabc]\nlevel=3\nevent=!ABC\n[quiet]\nlevel=4\ndest=null\n",
        configuration);
    // A filter takes events at or above its level. Level 3 XYZ fits notabc; level 2 XYZ fits no
    // configured filter and falls to DEFAULT, whose level is 1, so level 0 finds nothing. At level
    // 4 both abc and quiet fit, and the null destination of quiet empties the whole selection.
    const struct {
        int level;
        const char *category;
        std::vector<std::string> filters;
    } cases[] = {
        {2, "ABC", {"abc"}},     {3, "ABC", {"abc"}}, {3, "XYZ", {"notabc"}},
        {2, "XYZ", {"DEFAULT"}}, {0, "XYZ", {}},      {4, "ABC", {}},  // the "null" filter selects none
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStdout();
        auto selected = ev_cnf_select(configuration, c.level, ev_make_id(c.category, 12));
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(names(selected), c.filters) << c.level << c.category << printed;
    }
    testing::internal::CaptureStdout();
    // Repeats one selection to pin the exact trace, with the destinations in the order of the dest
    // line.
    ev_cnf_select(configuration, 2, ev_make_id("ABC", 12));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Current event ABC0012, level WARNING:\nEvCnfCheck: [abc] included\nEvCnfCheck: found 1 filter(s)\n"
              "EvCnfCheck: Send message to filter [abc]:\ndestination <log>:\ndestination <file>:\n");
}

TEST_F(EventFilters, AMissingFileGivesOnlyTheDefaultFilter) {
    testing::internal::CaptureStdout();
    // Without a file the default filter takes level 2 and refuses level 1.
    EXPECT_EQ(EvCnfCheck(2, ev_make_id("ABC", 1)), 1);
    EXPECT_EQ(EvCnfCheck(1, ev_make_id("ABC", 1)), 0);
    testing::internal::GetCapturedStdout();
}

}  // namespace
