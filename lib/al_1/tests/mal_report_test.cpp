// The memory report's contents by flags, the colour names and the allocator log's place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "al_1/mal.h"
#include "al_1/mal_log.h"
#include "al_1/mal_report.h"
#include "al_1/mal_state.h"
#include "temp_dir.h"

namespace {

// Lives at namespace scope because the hook in report is passed as a plain function pointer: its
// lambda can capture nothing and has to reach the text through a global.
std::string captured;

// Runs one report and returns its lines as the hook saw them.
std::string report(int flags) {
    // The hook appends, so without this the lines of an earlier report would satisfy the checks of
    // the next one.
    captured.clear();
    MalHookFn old = m_help_hook([](const char *line) { captured += line; });
    // The format and its argument become the event text, "event 7", which the tests look for in
    // both the start and the end of the report.
    m_help_ex(flags, "caller.cpp", 12, "event %d", 7);
    // Puts the previous hook back before returning, so that later reports in the same process no
    // longer add to captured.
    m_help_hook(old);
    // Deletes the log named for this process, so that repeated reports leave no file behind.
    remove(mal_log_name());
    return captured;
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Colour naming callback handed to mal_reserve_id. It returns static text, and colour 3 has a name
// of its own so that the report can be seen to ask the group's callback.
const char *three_names(int colour) { return colour == 3 ? "third kind" : "other kind"; }

// Sets or, with a null value, unsets an environment variable for one scope and restores the
// earlier state at its end. The name is kept as a pointer, not copied, so it has to outlive the
// object; the tests pass literals.
class EnvVar {
public:
    EnvVar(const char *name, const char *value) : name_(name) {
        // The old value is copied into a string first, since setenv may invalidate the pointer
        // that getenv returned.
        if (const char *old = getenv(name)) old_ = old, had_ = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char *name_;
    std::string old_;
    // Tells a variable that was set to an empty value from one that was not set at all; old_ is
    // empty in both cases.
    bool had_ = false;
};

TEST(MalReport, SectionsFollowTheFlags) {
    MalId id = mal_reserve_id(0, 0, three_names, "report group");
    // The group gets one block of each sort: p is freed below while later allocations lie behind
    // it, q stays live, and the 10 bytes are not freeable. The used and free sections therefore
    // both have something to list.
    void *p = mal_allocater_c(3, 50, 0x14, id);
    void *q = mal_allocater_c(3, 50, 0x14, id);
    mal_allocater(10, 0x04, id);
    mal_free(p);
    // Each bit turns on one part: 1 the totals, 2 the free lists, 4 the used lists, 8 the chunks
    // and gaps. 15 combines the four and 0 leaves just the common part.
    struct Case {
        int flags;
        bool totals, used, free, chunks;
    } cases[] = {
        {0, false, false, false, false}, {1, true, false, false, false}, {2, false, false, true, false},
        {4, false, true, false, false},  {8, false, false, false, true}, {15, true, true, true, true},
    };
    for (const Case &c : cases) {
        std::string r = report(c.flags);
        SCOPED_TRACE(c.flags);
        // The checks from here to the end line hold for every flag value, 0 included; those
        // compared with a field of c depend on the bits.
        EXPECT_TRUE(has(r, "*** m_help start: caller.cpp")) << r;
        EXPECT_TRUE(has(r, "Event: event 7"));
        EXPECT_TRUE(has(r, "Native mallinfo \n"));
        EXPECT_TRUE(has(r, "[base (without free)"));
        EXPECT_TRUE(has(r, "[base (with free)"));
        EXPECT_TRUE(has(r, "[report group"));
        EXPECT_TRUE(has(r, "  Color Details for id " + std::to_string(id) + " (report group)"));
        EXPECT_TRUE(has(r, "   third kind           | "));
        EXPECT_TRUE(has(r, "*** m_help end:   caller.cpp                    :12    Event event 7\n\n\n"));
        EXPECT_EQ(has(r, "total "), c.totals);
        EXPECT_EQ(has(r, "  used_list (0x"), c.used);
        EXPECT_EQ(has(r, " Used memory for group"), c.used);
        EXPECT_EQ(has(r, "free_list (0x"), c.free);
        EXPECT_EQ(has(r, " Free memory for group"), c.free);
        EXPECT_EQ(has(r, "Global free blocks:"), c.chunks);
        EXPECT_EQ(has(r, " Block info for group"), c.chunks);
        EXPECT_EQ(has(r, "Gap analysis: Sorted Memory Blocks by address"), c.chunks);
        EXPECT_EQ(has(r, ">>>GAP Total:"), c.chunks);
    }
    // q is returned while its group still exists; the 10-byte allocation goes with the group.
    mal_free(q);
    mal_free_id(id);
}

// Colour 9 has a non-freeable allocation, 11 a live block, and 12 a block that was already freed.
// The first two earn a line in the report, the last does not.
TEST(MalReport, ColourLineOnlyWithAllocations) {
    MalId id = mal_reserve_id(0, 0, nullptr, "colours");
    mal_allocater_c(9, 16, 0x04, id);
    void *p = mal_allocater_c(11, 16, 0x14, id);
    void *q = mal_allocater_c(12, 16, 0x14, id);
    mal_free(q);
    std::string r = report(0);
    size_t at = r.find("Color Details for id " + std::to_string(id));
    ASSERT_NE(at, std::string::npos);
    // Cuts the text at the next blank line, because the sections of other ids may hold lines such
    // as "general" that would spoil the negative checks.
    std::string section = r.substr(at, r.find("\n\n", at) - at);
    EXPECT_TRUE(has(section, "   color 9              | "));
    EXPECT_TRUE(has(section, "   color 11             | "));
    EXPECT_FALSE(has(section, "color 12")) << "no live block and no non-freeable allocation";
    EXPECT_FALSE(has(section, "general")) << "colour 0 was never used";
    // Bytes less the headers of live blocks, counts, peak and reallocations.
    char expected[200];
    // These are the figures of colour 11: 16 bytes plus header, 16 without it, no non-freeable
    // allocation, one live block, a peak equal to the current bytes and no reallocation. Colour 9
    // cannot match, as its counts are the other way round.
    snprintf(expected, sizeof expected, "| %5luK (%9lu/%9lu) [%6ld/%6ld] | %5luK (%9lu) [%6ld]", 0ul,
             static_cast<unsigned long>(16 + MAL_BLOCK_HEADER), 16ul, 0l, 1l, 0ul,
             static_cast<unsigned long>(16 + MAL_BLOCK_HEADER), 0l);
    EXPECT_TRUE(has(section, expected)) << section;
    mal_free(p);
    mal_free_id(id);
}

// A report stores the figures it computed in the group's statistics, which are read here after the
// report has returned.
TEST(MalReport, PreviousFiguresAreKept) {
    MalId id = mal_reserve_id(0, 0, nullptr, "figures");
    mal_allocater(100, 0x04, id);
    report(0);
    const MalStats &s = *mal_lookup(id)->stats;
    // The 100 bytes are rounded up to 104, and the header of the chunk counts as in use.
    EXPECT_EQ(s.prev_in_use, MAL_CHUNK_HEADER + 104);
    EXPECT_GE(s.prev_total, 4096u);
    EXPECT_EQ(s.prev_in_use + s.prev_free, s.prev_total);
    mal_free_id(id);
}

TEST(MalReport, ColourNames) {
    struct Case {
        // The group decides the table: colour 3 is named in base and colour 4 in deflt. A colour
        // without a name becomes "color" and its number, and without a group just colour 0 has a
        // name.
        mal_group *group;
        int colour;
        const char *name;
    } cases[] = {
        {&mal_state.base, 0, "general"},
        {&mal_state.base, 1, "client dictionary"},
        {&mal_state.base, 3, "memory groups"},
        {&mal_state.base, 5, "compnr mapping"},
        {&mal_state.base, 6, "color 6"},
        {&mal_state.deflt, 2, "memory coloring"},
        {&mal_state.deflt, 4, "ipc_dir combo buffer"},
        {&mal_state.deflt, 15, "color 15"},
        {nullptr, 0, "general"},
        {nullptr, 1, "color 1"},
        {nullptr, 15, "color 15"},
    };
    mal_init();
    for (const Case &c : cases) EXPECT_STREQ(m_color_get_color(c.group, c.colour), c.name) << c.colour;
}

TEST(MalReport, WrittenToTheLogFile) {
    std::string name = mal_log_name();
    // A log left by an earlier test could already contain the texts searched for below.
    remove(name.c_str());
    m_help_ex(1, "f.cpp", 3, "to the file");
    // The second report must be appended to the first, since both event texts are expected in one
    // file. This entry point supplies its own event text.
    overleap_m_help("g.cpp", 4, 0);
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    std::string log = text.str();
    EXPECT_TRUE(has(log, std::string(mal_progname()) + " ")) << "opening line";
    EXPECT_TRUE(has(log, "Event: to the file"));
    EXPECT_TRUE(has(log, "Event: called from overleap_m_help"));
    remove(name.c_str());
}

TEST(MalLogName, LogDirectoryOrCurrentDirectory) {
    zamo_test::TempDir dir;
    // Named "log" because a directory taken from QVE is searched for that subdirectory, while
    // QVE_LOG names the log directory itself.
    std::string log_dir = dir.file("log");
    mkdir(log_dir.c_str(), 0755);
    std::string base = std::string(mal_progname()) + "." + std::to_string(getpid()) + ".mlog";
    {
        EnvVar v("QVE_LOG", dir.path().c_str());
        EXPECT_EQ(mal_log_compute_name(), dir.path() + "/" + base);
    }
    {
        // QVE_LOG is unset here so that the choice falls to QVE.
        EnvVar v("QVE_LOG", nullptr);
        EnvVar q("QVE", dir.path().c_str());
        EXPECT_EQ(mal_log_compute_name(), log_dir + "/" + base);
    }
    {
        // A directory that does not exist gives the bare file name, which means the current
        // directory.
        EnvVar v("QVE_LOG", dir.file("missing").c_str());
        EXPECT_EQ(mal_log_compute_name(), base);
    }
    // Root can write regardless of the mode bits, so the case would prove nothing there.
    if (geteuid() != 0) {
        chmod(log_dir.c_str(), 0500);
        EnvVar v("QVE_LOG", log_dir.c_str());
        EXPECT_EQ(mal_log_compute_name(), base) << "a directory the process cannot write";
        // Gives the write permission back before the temporary directory is cleaned up.
        chmod(log_dir.c_str(), 0755);
    }
}

}  // namespace
