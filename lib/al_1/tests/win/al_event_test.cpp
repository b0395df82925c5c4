// Event reports: pools, rendering with templates, the outputs, and the log in event mode.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "al_1/al_event.h"
#include "al_1/log.h"
#include "al_1/qve_roots.h"
#include "al_1/log_state.h"
#include "al_1/user_info.h"
#include "tz/kelo_time.h"
#include "temp_dir.h"

namespace {

// Builds event reports from pooled events and parameters, renders them through a template file,
// and follows them to the message library, the event source or the log. An event is started, given
// its parameters and then rendered, and rendering gives its slot back, so the text can be had
// once. EventOutput adds a capture file that the test libraries write to, which lets a test
// compare what left the process. The last tests drive the log itself, first in event mode and then
// as a plain file.
class Events : public ::testing::Test {
protected:
    void SetUp() override {
        set_qve(installation_.path().c_str());
        // The language goes with the template file written next, whose name ends in 2.
        user_info.language = '2';
        installation_.write("lib/textinf/EV_ABC02",
                            "ABC0012 \"$2 and $1(%05d)\"\n"
                            "ABC0013 \"$1$2$9|$9(-)|$$1|$0\"\n"
                            "ABC0014 \"$1(%s) $1(%n) $1(%d%d) $2(%-5s)|\"\n"
                            "ABC0015 \"line\\n\"\n");
        ev_init("evtest");
    }
    static unsigned long id(int number) { return ev_make_id("ABC", number); }
    zamo_test::TempDir installation_;
};

TEST_F(Events, TemplatesSubstituteAndUnreferencedParametersFollow) {
    struct Case {
        int number;
        std::vector<EvItem *> params;
        std::string text;
    };
    // Template 12 puts $2 before $1, and %05d turns 7 into 00007; a third parameter no placeholder
    // names is added after a blank. In template 13, $9 has no parameter and shows as "$9?", while
    // "$9(-)" shows nothing; "$$" gives one dollar sign, and $0 the event's id. Event 99 has no
    // template, yet its parameter still follows the notice.
    const Case cases[] = {
        {12, {ev_param(EV_PT_INT, 7), ev_param(EV_PT_STRING, "x")}, "x and 00007"},
        {12, {ev_param(EV_PT_INT, 7), ev_param(EV_PT_STRING, "x"), ev_param(EV_PT_INT, 3)}, "x and 00007 3"},
        {13, {ev_param(EV_PT_STRING, "a"), ev_param(EV_PT_STRING, "b")}, "ab$9?||$1|ABC0013"},
        // Formats from the file that do not fit the value fall back to its type's default.
        {14, {ev_param(EV_PT_INT, 42), ev_param(EV_PT_STRING, "s")}, "42 42 42 s    |"},
        // After a line end no blank comes first.
        {15, {ev_param(EV_PT_LONG, -5L)}, "line\n-5"},
        {99, {ev_param(EV_PT_UINT, 4u)}, "ABC0099: Message not found. 4"},
    };
    for (const Case &c : cases) {
        EvItem *event = ev_start(id(c.number));
        for (EvItem *param : c.params) ev_add_param(event, param);
        // The text is copied into a string before comparing; the rendering also frees the event,
        // so the next row finds a slot.
        EXPECT_EQ(std::string(ev_text(event)), c.text) << c.number;
    }
}

TEST_F(Events, ParametersByTypeAndTheirDefaults) {
    // Id 0 uses no template, so the text is just the parameters with blanks between them. The
    // inner event is rendered in the place of its parameter.
    EvItem *inner = ev_event(0, ev_param(EV_PT_STRING, "inner"), nullptr);
    char data[2] = {1, 2};
    EvItem *event =
        ev_event(0, ev_param(EV_PT_DOUBLE, 1.5), ev_param(EV_PT_ULONG, 9UL), ev_param(EV_PT_STRING, nullptr),
                 ev_param(EV_PT_DATA, data, 2), ev_param(EV_PT_DATA, nullptr, 0), ev_param(EV_PT_EVENT, inner),
                 ev_param(EV_PT_FREE), ev_param(42), ev_param_fmt("%d-%s", 3, "z"), nullptr);
    EXPECT_EQ(std::string(ev_text(event)),
              "1.500000 9 (NULLSTR) Data not implemented (NULLDATA) inner "
              "Unsupported paramType EV_PT_FREE Unknown param type 42 3-z");
}

TEST_F(Events, IdsAndSpecialStates) {
    char text[16];
    EXPECT_STREQ(ev_id_text(id(12), text), "ABC0012");
    // Letters count from A = 1 in base 32, and the number takes the last four decimal digits: ABC
    // is 1024 + 64 + 3 = 1091, so ABC0012 is 10910012. A zero letter is written as '@', which is
    // why id 0 reads @@@0000.
    EXPECT_EQ(id(12), ((1ul * 1024 + 2 * 32 + 3) * 10000 + 12));
    EXPECT_STREQ(ev_id_text(0, text), "@@@0000");
    EXPECT_STREQ(ev_text(nullptr), "NULL event");
    EvItem *event = ev_start(0);
    // The first rendering frees the event, and the second finds it freed and says so.
    ev_text(event);
    EXPECT_STREQ(ev_text(event), "Event already free");
}

TEST_F(Events, PoolsRunOut) {
    std::vector<EvItem *> events;
    for (int i = 0; i < kEvEventSlots; ++i) events.push_back(ev_start(0));
    // With all slots taken, ev_start still returns an item that can be passed on: adding a
    // parameter to it does no harm, and its text is the notice.
    EvItem *seventeenth = ev_start(0);
    ev_add_param(seventeenth, ev_param(EV_PT_INT, 1));
    EXPECT_STREQ(ev_text(seventeenth), "No free event (16 used)");
    EXPECT_STREQ(ev_text(ev_start(0)), "No free event (16 used)");
    // Rendering one event frees its slot, so the next ev_start succeeds and gives an empty text
    // instead of the notice.
    ev_text(events[0]);
    EXPECT_STREQ(ev_text(ev_start(0)), "");

    EvItem *event = ev_start(0);
    // Makes one parameter more than an event can hold; 0 to 15 are kept, and the text ends there
    // without a complaint.
    for (int i = 0; i < kEvMaxParams + 1; ++i) ev_add_param(event, ev_param(EV_PT_INT, i));
    EXPECT_EQ(std::string(ev_text(event)), "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15");  // the 17th is not added
    // Parameters that are never added stay taken.
    std::vector<EvItem *> params;
    // Asks for as many parameters as the pool has slots. Whatever was taken before, the pool is
    // empty afterwards, and both ways of making a parameter then return null.
    for (int i = 0; i < kEvParamSlots; ++i) params.push_back(ev_param(EV_PT_INT, i));
    int taken = 0;
    for (EvItem *param : params) taken += param != nullptr;
    EXPECT_LT(taken, kEvParamSlots + 1);
    EXPECT_EQ(ev_param(EV_PT_INT, 1), nullptr);
    EXPECT_EQ(ev_param_fmt("x"), nullptr);
}

// Each report binds the output once per process, so each case runs in its own test.
class EventOutput : public Events {
protected:
    void SetUp() override {
        Events::SetUp();
        capture_ = installation_.file("capture.txt");
        // The C runtime keeps its own copy of the environment, which SetEnvironmentVariableA does
        // not change, so the path is set both ways for a library that may read either.
        SetEnvironmentVariableA("VODEVUV_CAPTURE", capture_.c_str());
        _putenv_s("VODEVUV_CAPTURE", capture_.c_str());
    }
    std::string captured() {
        FILE *f = std::fopen(capture_.c_str(), "rb");
        // Tells a file that was never made from one that is empty, so a test can assert that
        // nothing was reported.
        if (f == nullptr) return "(none)";
        std::string text;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
        return text;
    }
    // The log's part of start-up for the program writing to the log file.
    static void startLog() {
        // The mode is chosen before the destination and paths are set, because in event mode no
        // log file may be opened.
        logw::chooseEventMode("evtest");
        log_set_dest(LOG_DEST_FILE);
        log_set_paths("evtest", 1);
        if (!logw::state().eventMode) log_open_file();
    }
    static std::string library(const char *name) { return std::string(VODEVUV_DIR) + "/" + name; }
    std::string capture_;
};

// Gives the record expected in the capture file. The length is that of the text alone, without the
// line end after it: "x and 00007" gives length 11.
std::string entry(int category, int type, const std::string &text) {
    return "category " + std::to_string(category) + " type " + std::to_string(type) + " length " +
           std::to_string(text.size()) + "\n" + text + "\n";
}

TEST_F(EventOutput, TheLibraryGetsCategoryTypeAndTextWithoutItsLastLineEnd) {
    // Static, because ev_message_library is left holding a bare pointer into this string when the
    // test body ends.
    static std::string path = library("Vodevuv.dll");
    ev_message_library = path.c_str();
    // The second argument sets the type: 3 gives an error, 2 a warning, 1 and 0 information, and
    // the out-of-range -1 an error again. Template 15 ends in a line end, which the library does
    // not receive.
    ev_report(ev_event(id(12), ev_param(EV_PT_INT, 7), ev_param(EV_PT_STRING, "x"), nullptr), 3);
    ev_report(ev_event(id(15), nullptr), 2);
    ev_report(ev_event(0, ev_param(EV_PT_STRING, "i"), nullptr), 1);
    ev_report(ev_event(0, ev_param(EV_PT_STRING, "o"), nullptr), 0);
    ev_report(ev_event(0, ev_param(EV_PT_STRING, "n"), nullptr), -1);
    EXPECT_EQ(captured(), entry(7, EVENTLOG_ERROR_TYPE, "x and 00007") + entry(7, EVENTLOG_WARNING_TYPE, "line") +
                              entry(7, EVENTLOG_INFORMATION_TYPE, "i") + entry(7, EVENTLOG_INFORMATION_TYPE, "o") +
                              entry(7, EVENTLOG_ERROR_TYPE, "n"));
}

TEST_F(EventOutput, ALibraryWithoutTheCategoryFinderReportsCategoryMinusOne) {
    static std::string path = library("vodevuv_without_find.dll");
    ev_message_library = path.c_str();
    ev_report(ev_event(0, ev_param(EV_PT_STRING, "t"), nullptr), 3);
    EXPECT_EQ(captured(), entry(-1, EVENTLOG_ERROR_TYPE, "t"));
}

TEST_F(EventOutput, ALibraryWithoutTheReportEntryOutputsNothingAndFreesTheEvent) {
    static std::string path = library("vodevuv_without_report.dll");
    ev_message_library = path.c_str();
    // One report more than there are event slots: if a report that goes nowhere kept its event,
    // the pool would run out here.
    for (int i = 0; i < kEvEventSlots + 1; ++i) ev_report(ev_event(0, ev_param(EV_PT_STRING, "t"), nullptr), 3);
    EXPECT_EQ(captured(), "(none)");
    EXPECT_STREQ(ev_text(ev_start(0)), "");  // no slot was left in use
}

struct SeenReport {
    int category = 0, type = 0;
    unsigned long id = 0;
    std::string text;
    int count = 0;
};
// At namespace scope, so that the hook's lambda can fill it without capturing anything.
SeenReport gSeen;

TEST_F(EventOutput, WithoutTheLibraryTheEventSourceKeloGetsCategory50AndId1000) {
    ev_message_library = "no-such-vodevuv.dll";
    ev_eventlog_report_hook = [](int category, int type, unsigned long id, const char *text) {
        // The old count is read before the assignment replaces the struct, so count adds up the
        // calls.
        gSeen = {category, type, id, text, gSeen.count + 1};
    };
    // The event's own id is 0, yet the source is given 1000: the id passed on is not the event's.
    ev_report(ev_event(0, ev_param(EV_PT_STRING, "w"), nullptr), 2);
    EXPECT_EQ(gSeen.count, 1);
    EXPECT_EQ(gSeen.category, 50);
    EXPECT_EQ(gSeen.type, EVENTLOG_WARNING_TYPE);
    EXPECT_EQ(gSeen.id, 1000u);
    EXPECT_EQ(gSeen.text, "w");
    EXPECT_EQ(captured(), "(none)");
    ev_eventlog_report_hook = nullptr;
}

// The log in event mode: one event per message for the log file, with the header text.
TEST_F(EventOutput, ALoggedErrorBecomesOneEventWithTheHeaderText) {
    static std::string path = library("Vodevuv.dll");
    ev_message_library = path.c_str();
    // On Windows an empty value removes the variable, which leaves the log in event mode.
    _putenv_s("USE_LOGFILE", "");
    startLog();
    log_mesg("disk.cpp", 12, "writer", 0, "disk full");
    log_mesg("disk.cpp", 13, "writer", LOG_WARNING, "almost full");
    // Addressed to standard error alone, so it must not become an event.
    log_mesg("disk.cpp", 14, "writer", LOG_DEST_STDERR, "not for the file");
    // The pieces between start and stop form a single event, joined by a blank: hence "part 1 ,
    // part 2" with a space before the comma.
    log_start_mesg("block.cpp", 3, "blk", LOG_INFORMATION);
    log_printf("part %d", 1);
    log_printf(", part %d", 2);
    log_stop_mesg();
    std::string text = captured();
    // Found at position 0, so nothing was reported before the first message. Level 0 goes out as
    // type 1, an error; the warning and the information message below are types 2 and 4.
    size_t first = text.find("category 7 type 1 length ");
    ASSERT_EQ(first, 0u) << text;
    EXPECT_NE(text.find("Env\t: "), std::string::npos) << text;
    EXPECT_NE(text.find("Program\t: evtest file disk.cpp # 12\nKeyword\t: writer\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExtraInfo\t: N/A\nMessage\t: disk full\n"), std::string::npos) << text;
    EXPECT_NE(text.find("category 7 type 2 length "), std::string::npos) << text;
    EXPECT_NE(text.find("Message\t: almost full\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("not for the file"), std::string::npos) << text;
    EXPECT_NE(text.find("category 7 type 4 length "), std::string::npos) << text;
    EXPECT_NE(text.find("Message\t: part 1 , part 2\n"), std::string::npos) << text;
}

TEST_F(EventOutput, WithUseLogFileTheLogIsAFileNamedAfterTheProgram) {
    // Both variables are set before startLog, which picks the mode and the path of the file.
    _putenv_s("USE_LOGFILE", "1");
    _putenv_s("QVE_LOG", installation_.path().c_str());
    startLog();
    log_mesg("disk.cpp", 12, "writer", 0, "disk full");
    EXPECT_NE(installation_.read("evtest.log").find("disk full"), std::string::npos);
    EXPECT_EQ(captured(), "(none)");
    _putenv_s("USE_LOGFILE", "");
}

// Each line of the log file carries the own zone's offset from UTC, whatever the month.
TEST_F(EventOutput, TheLogFilesLinesCarryTheOwnZonesOffset) {
    _putenv_s("USE_LOGFILE", "1");
    _putenv_s("QVE_LOG", installation_.path().c_str());
    startLog();
    const struct {
        const char *zone, *offset;
    } cases[] = {{"UTC0", "(UTC+00:00)"},
                 {"XST0:30", "(UTC-00:30)"},
                 {"YST-5:45", "(UTC+05:45)"},
                 {"EST5", "(UTC-05:00)"},
                 {"TST-13", "(UTC+13:00)"}};
    // Keeps the zone in force, since the loop below changes it for the whole process.
    char before[64];
    kelo_timezone_get(before, sizeof before);
    for (const auto &c : cases) {
        kelo_timezone_set(c.zone);
        // The message ends in the zone's own text, by which its line is found again after all the
        // zones have been logged.
        log_mesg("zone.cpp", 1, "zone", 0, "in %s", c.zone);
    }
    kelo_timezone_set(before);
    const std::string text = installation_.read("evtest.log");
    for (const auto &c : cases) {
        std::istringstream lines(text);
        std::string line, shown;
        const std::string end = std::string(": in ") + c.zone;
        while (std::getline(lines, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            // Compared at the end of the line, once the carriage return and trailing blanks are
            // stripped. If no line matches, shown stays empty and the check below fails with the
            // whole log printed.
            if (line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0) shown = line;
        }
        EXPECT_NE(shown.find(c.offset), std::string::npos) << c.zone << "\n" << text;
    }
    _putenv_s("USE_LOGFILE", "");
}

}  // namespace
