// Resource tables and files: line forms, classes, types, overrides, command strings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/debug_level.h"
#include "al_1/log.h"
#include "al_1/log_suppression.h"
#include "al_1/process_identity.h"
#include "al_1/resources.h"
#include "al_1/runtime_settings.h"
#include "al_1/user_info.h"
#include "config_fixture.h"

namespace {

// Fills program variables from resource tables, whose rows tie a name to a variable, a type, a
// default and an environment variable name. A test registers a table with al_add_resources, which
// assigns the defaults, then changes values through a resource file, a call by name or a command
// string. It checks the variables themselves or their text from value(). Most tests use the
// built-in al_resources with user_info as target; the others use g_table, whose rows write to the
// globals below and are shared between tests. The Resources fixture names the program first,
// because loading depends on it.
int g_number = 0;
short g_short = 0;
char g_text[8];
char *g_string = nullptr;
char g_char = 0;
double g_double = 0;
int g_changes = 0;

// Callback for a changed row. Returning 0 accepts the change, and the counter shows how often it
// ran.
int count_change() {
    ++g_changes;
    return 0;
}
// The result -1 makes the update report failure, although the new value has already been stored.
int refuse_change() { return -1; }

// Tests refer to rows 0 and 3 by index, so their positions matter. An empty environment name means
// the row has none, while a null one is derived from the resource name, as "string" gives
// "STRING". The RES_RESERVED row is a free place that al_addres_reserved can fill, and the row of
// nulls ends the table.
AlResource g_table[] = {
    {"number", &g_number, RES_INT, 0, "5", nullptr, "", nullptr},
    {"bits", &g_short, RES_SHORT | RES_OCTAL, 0, nullptr, nullptr, "ZT_BITS", nullptr},
    {"text", g_text, RES_TEXT, sizeof g_text, "dflt", nullptr, "", nullptr},
    {"string", &g_string, RES_STRING, 0, nullptr, nullptr, nullptr, nullptr},
    {"letter", &g_char, RES_CHAR, 0, "a", nullptr, "", nullptr},
    {"real", &g_double, RES_DOUBLE, 0, "1.5", nullptr, "", nullptr},
    {nullptr, nullptr, RES_RESERVED, 0, nullptr, nullptr, nullptr, nullptr},
    {nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
};

// Only a result of 1 means that the buffer holds a value. The marker keeps a failed lookup apart
// from an empty value.
std::string value(const char *name) {
    char buffer[1024] = {};
    return al_getres_by_name(name, buffer) == 1 ? buffer : "<none>";
}

}  // namespace

class Resources : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        root_ = use_installation();
        // The directory and the options are stripped: the program is "Zamo.x", which names its
        // defaults file, and its class is "zamox".
        BaseInit("/opt/bin/Zamo.x -opt");
    }
    // Loads lines from a file outside the installation.
    int load(const std::string &lines, AlResource *table = nullptr) {
        dir_.write("res", lines);
        return al_load_specified_res(("@" + dir_.file("res")).c_str(), table);
    }
    std::string root_;
};

TEST(ResourceNames, ClassOfAProgram) {
    char out[64];
    EXPECT_STREQ(cvt_class_name(out, "Zamo.x"), "zamox");
    EXPECT_STREQ(cvt_class_name(out, "a*b.C"), "abc");
    // 4 * 8^3 = 2048. The line forms below load debug_level with the same digits.
    EXPECT_EQ(ascii_to_long("4000", RES_OCTAL), 2048);
    EXPECT_EQ(ascii_to_long("ff", RES_HEX), 255);
    EXPECT_EQ(ascii_to_long("-12", 0), -12);
}

TEST_F(Resources, LineFormsAndClasses) {
    al_add_resources(al_resources);
    EXPECT_EQ(DEBUG_LEVEL, 0);
    // Only one line counts: "other" is not this program's class, so its debug_level is skipped and
    // 2048 stays.
    EXPECT_EQ(load("   ! comment\n# comment\n\n*debug_level: 4000\nother.debug_level: 1\n"), 1);
    EXPECT_EQ(DEBUG_LEVEL, 2048);
    DEBUG_LEVEL = 0;
    // The class is compared in its converted form, so "ZamoX" matches "Zamo.x". A line with no
    // class before the dot applies to any program. Blanks after a value are dropped, so timepm
    // becomes "PM".
    EXPECT_EQ(load("ZamoX.timeam: AM\nzamox*timepm:  PM  \n.datesep: -\nother*timer: 9\n"), 3);
    EXPECT_STREQ(user_info.timeam, "AM");
    EXPECT_STREQ(user_info.timepm, "PM");
    EXPECT_EQ(user_info.datesep, '-');
    EXPECT_EQ(user_info.timer, 0);
}

TEST_F(Resources, BadLinesAreReportedAndSkipped) {
    al_add_resources(al_resources);
    testing::internal::CaptureStderr();
    // A faulty line does not end the load; the valid third line is still assigned and gives the
    // count of 1.
    EXPECT_EQ(load("language:\nno colon here\nlanguage: 7\n"), 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Unexpected end of line at line 1 in file " + dir_.file("res")), std::string::npos);
    EXPECT_NE(log.find("Missing ':' at line 2 of " + dir_.file("res")), std::string::npos);
    EXPECT_EQ(user_info.language, '7');
}

TEST_F(Resources, LongLinesAndBinaryBytesDoNotCrash) {
    al_add_resources(al_resources);
    std::string lines = "startmenu: " + std::string(3000, 'm') + "\n" + std::string("\x01\xff:\x9b\n") + "shell: ok\n";
    EXPECT_GE(load(lines), 2);
    // A value that is too long is cut to what the field holds, here 16 characters.
    EXPECT_EQ(std::string(user_info.startmenu), std::string(16, 'm'));
    EXPECT_STREQ(user_info.shell, "ok");
}

TEST_F(Resources, DefaultsOfTheBuiltInTable) {
    al_add_resources(al_resources);
    struct Case {
        const char *name;
        const char *text;
    };
    const Case cases[] = {{"usertype", "S"},         {"language", "2"},   {"dateformat", "YYMMDD"},
                          {"endtime", "2400"},       {"lockdelay", "-1"}, {"locale", "ISO-8859-1"},
                          {"appl_server", "qshell"}, {"log_size", "512"}, {"timezone", "Europe/Amsterdam"},
                          {"unixuser", ""},          {"max_main", "\x05"}};
    // A character resource is returned as the character itself, which is why max_main reads as the
    // byte 5 and not as the digit.
    for (const Case &c : cases) EXPECT_EQ(value(c.name), c.text) << c.name;
    EXPECT_EQ(user_info.exec_perms, 1);
    EXPECT_EQ(user_info.termauth, 1);
    EXPECT_EQ(value("vrc_path"), "<none>");
    EXPECT_EQ(value("no_such_resource"), "<none>");
}

// "yes" and "FALSE" become 1 and 0 in the numeric rows. A text row takes the same word literally,
// so startmenu holds "yes".
TEST_F(Resources, TruthWordsOnlyForNumbers) {
    al_add_resources(al_resources);
    EXPECT_EQ(load("bidi: yes\nall_dev: FALSE\nstartmenu: yes\n"), 3);
    EXPECT_EQ(user_info.bidi, 1);
    EXPECT_EQ(user_info.all_dev, 0);
    EXPECT_STREQ(user_info.startmenu, "yes");
}

TEST_F(Resources, EnvironmentOverridesEveryAssignment) {
    setenv("QVE_LOCALE", "UTF-8", 1);
    al_add_resources(al_resources);
    EXPECT_STREQ(user_info.locale, "UTF-8");
    // The variable is consulted at this assignment too, and not just when the table is added. Once
    // it is removed, the same line takes effect.
    load("locale: ISO-8859-15\n");
    EXPECT_STREQ(user_info.locale, "UTF-8");
    unsetenv("QVE_LOCALE");
    load("locale: ISO-8859-15\n");
    EXPECT_STREQ(user_info.locale, "ISO-8859-15");
}

// The file for all programs is read before the program's own, so the latter replaces timeam while
// timepm keeps its common value.
TEST_F(Resources, LastAssignmentWinsAcrossTheDefaultFiles) {
    dir_.write("inst/lib/defaults/all", "timeam: first\ntimepm: all\n");
    dir_.write("inst/lib/defaults/Zamo.x", "timeam: second\n");
    al_load_default_res();
    EXPECT_STREQ(user_info.timeam, "second");
    EXPECT_STREQ(user_info.timepm, "all");
}

// enable_all_logs positive in the default files lifts suppression for the rest of the
// process: a later value of the resource does not bring it back.
TEST_F(Resources, EnableAllLogsInTheDefaultFilesLiftsSuppressionForGood) {
    // A variable of this name would override the file's value and hide what the test is about.
    unsetenv("ENABLE_ALL_LOGS");
    dir_.write("inst/lib/defaults/all", "enable_all_logs: 1\n");
    al_load_default_res();
    ASSERT_EQ(al_enable_all_logs, 1);
    ASSERT_EQ(al_setres_by_name("enable_all_logs", "0", 1), 0);  // as a user file might
    al_disable_log_mesg();
    testing::internal::CaptureStderr();
    log_mesg(__FILE__, __LINE__, "test", 0, "still written");
    std::string written = testing::internal::GetCapturedStderr();
    // Suppression is switched off again, so that it does not silence later tests.
    al_enable_log_mesg();
    EXPECT_NE(written.find("still written"), std::string::npos) << written;
}

TEST_F(Resources, UserConversions) {
    al_add_resources(al_resources);
    // The terminal has to be named before the load, because termauth is turned into yes or no at
    // that moment. After the change to tty3 the same list has to be loaded again to give 0.
    set_tty_name("tty2");
    load("exec_perms: 211\ncompauth: 00100299\ntermauth: tty1 tty2  \n");
    EXPECT_EQ(user_info.exec_perms, 2 + 4 + 8);
    // The digits are taken in groups of three: 001 and 002 set bits 1 and 2, which are 0x02 and
    // 0x04 of the first byte. The incomplete rest "99" must not end up as bit 999.
    EXPECT_TRUE(user_info.compauth[0] & 0x02);
    EXPECT_TRUE(user_info.compauth[0] & 0x04);
    EXPECT_FALSE(user_info.compauth[999 / 8] & (1 << (999 % 8)));
    EXPECT_EQ(user_info.termauth, 1);
    set_tty_name("tty3");
    load("termauth: tty1 tty2\n");
    EXPECT_EQ(user_info.termauth, 0);
}

// Repeated assignments add to a list instead of replacing the value. n_vrc_path comes first to set
// the capacity of 2. The second "/a" is a duplicate and takes no place, so "/b" still fits and
// "/c" is the one refused. A null pointer ends the list.
TEST_F(Resources, VersionPathsAreBoundedByTheirCapacity) {
    al_add_resources(al_resources);
    testing::internal::CaptureStderr();
    load("n_vrc_path: 2\nvrc_path: /a\nvrc_path: /a\nvrc_path: /b\nvrc_path: /c\n");
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(user_info.vrc_path, nullptr);
    EXPECT_STREQ(user_info.vrc_path[0], "/a");
    EXPECT_STREQ(user_info.vrc_path[1], "/b");
    EXPECT_EQ(user_info.vrc_path[2], nullptr);
    EXPECT_NE(log.find("maximum 2 according to n_vrc_path"), std::string::npos);
}

TEST_F(Resources, TypesOfAnOwnTable) {
    al_add_resources(g_table);
    EXPECT_EQ(g_number, 5);
    EXPECT_EQ(load("number: 42\ntext: far too long\nstring: s1\nletter: xyz\nreal: 2.25\n", g_table), 5);
    EXPECT_EQ(g_number, 42);
    // The field has eight bytes: seven characters of "far too long" and the terminator.
    EXPECT_STREQ(g_text, "far too");
    EXPECT_STREQ(g_string, "s1");
    EXPECT_EQ(g_char, 'x');
    EXPECT_DOUBLE_EQ(g_double, 2.25);
    EXPECT_EQ(load("real: 3,5\n", g_table), 1);  // either radix character
    EXPECT_DOUBLE_EQ(g_double, 3.5);
    // A double is written with six decimals and a point, whichever radix character it was read
    // with.
    EXPECT_EQ(value("real"), "3.500000");
    EXPECT_EQ(value("number"), "42");
}

TEST_F(Resources, UndefinedResourcesOnlyWithoutATable) {
    dir_.write("inst/lib/own", "myown: abc\n");
    // Without a table, an unknown name gets a new row of its own and can be read back by name.
    // With a table, as further down, it is ignored and not counted.
    EXPECT_EQ(al_loadres("lib/own"), 1);
    EXPECT_EQ(value("myown"), "abc");
    dir_.write("inst/lib/own2", "other_own: def\n");
    al_add_resources(g_table);
    EXPECT_EQ(al_load_specified_res("lib/own2", g_table), 0);
    EXPECT_EQ(value("other_own"), "<none>");
    // A load for one table leaves the undefined rows alone, even those of the same name.
    dir_.write("inst/lib/own3", "myown: changed\nnumber: 9\n");
    EXPECT_EQ(al_load_specified_res("lib/own3", g_table), 1);
    EXPECT_EQ(value("myown"), "abc");
    EXPECT_EQ(g_number, 9);
}

TEST_F(Resources, ManyUndefinedResourcesReadBack) {
    std::string lines;
    // One resource more than a block of 32, so the space has to grow while the earlier values stay
    // intact. The index keeps the names unique when the letters repeat: 0 and 26 both use "a",
    // giving "undefa0" and "undefa26".
    for (int i = 0; i < 33; ++i)
        lines += "undef" + std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i) + ": v" +
                 std::to_string(i) + "\n";
    dir_.write("inst/lib/many", lines);
    // The message about created space is a trace that needs this debug bit; the level is reset
    // below to keep later output quiet.
    DEBUG_LEVEL = DEBUG_RESOURCES;
    testing::internal::CaptureStderr();
    EXPECT_EQ(al_loadres("lib/many"), 33);
    std::string trace = testing::internal::GetCapturedStderr();
    DEBUG_LEVEL = 0;
    EXPECT_NE(trace.find("Created space for 32 extra undefined resources"), std::string::npos);
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(value(("undef" + std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i)).c_str()),
                  "v" + std::to_string(i));
}

// A command names a row by its environment variable: + sets bits, - clears them and = assigns. The
// row is octal, so +10 adds 8 and 7 becomes 15. A row can be changed this way only after it has
// been given a change function.
TEST_F(Resources, CommandStringsOnChangeableRows) {
    al_add_resources(g_table);
    ASSERT_EQ(al_setres_mutfun("bits", count_change, nullptr), 0);
    EXPECT_EQ(al_updreses_by_comstring("ZT_BITS+4", nullptr), 0);
    EXPECT_EQ(g_short, 4);
    EXPECT_EQ(al_updreses_by_comstring("  ZT_BITS-4", nullptr), 0);
    EXPECT_EQ(g_short, 0);
    EXPECT_EQ(al_updreses_by_comstring("ZT_BITS=7 ZT_BITS+10", nullptr), 0);
    EXPECT_EQ(g_short, 7 | 8);
    // One call for each of the four commands: +4, -4, =7 and +10.
    EXPECT_EQ(g_changes, 4);
    testing::internal::CaptureStderr();
    // NUMBER is not found because that row has an empty environment name. STRING is found through
    // its derived name, but has no change function.
    EXPECT_EQ(al_updreses_by_comstring("NUMBER=3", nullptr), -1);
    EXPECT_EQ(al_updreses_by_comstring("STRING=3", nullptr), -1);
    // A command without a value is logged and skipped, and does not make the whole call fail.
    EXPECT_EQ(al_updreses_by_comstring("ZT_BITS=", nullptr), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Resource 'NUMBER' was not found (ignored)"), std::string::npos);
    EXPECT_NE(log.find("Resource 'STRING' cannot be changed at run time"), std::string::npos);
    EXPECT_NE(log.find("not correct. (ignored)"), std::string::npos);
    EXPECT_EQ(g_number, 5);
}

TEST_F(Resources, RefusedChangeAndQuotedValues) {
    al_add_resources(g_table);
    ASSERT_EQ(al_setres_mutfun("string", refuse_change, g_table), 0);
    testing::internal::CaptureStderr();
    // The quotes keep the blank from ending the value and are not stored themselves.
    EXPECT_EQ(al_updreses_by_comstring("STRING='two words'", nullptr), -1);
    EXPECT_EQ(al_setres_mutfun("absent", count_change, nullptr), -1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(g_string, "two words");  // the value stays, the change is reported
    EXPECT_NE(log.find("Resource 'absent' not found"), std::string::npos);
}

TEST_F(Resources, ReservedRowsAndTheTableLimit) {
    al_add_resources(g_table);
    static int added = 0;
    AlResource extra = {"extra", &added, RES_INT, 0, nullptr, nullptr, "", nullptr};
    // This uses up the single reserved row of g_table. Adding the same name again is harmless and
    // returns 0, but another name finds no place and gets -1.
    EXPECT_EQ(al_addres_reserved(&extra, g_table), 0);
    EXPECT_EQ(al_setres_by_name("extra", "9", 1), 0);
    EXPECT_EQ(added, 9);
    testing::internal::CaptureStderr();
    EXPECT_EQ(al_addres_reserved(&extra, g_table), 0);
    AlResource other = {"other", &added, RES_INT, 0, nullptr, nullptr, "", nullptr};
    EXPECT_EQ(al_addres_reserved(&other, g_table), -1);
    static AlResource tables[5][2] = {};
    // g_table already takes one of the five places, so the last of these five tables goes over the
    // limit.
    for (auto &t : tables) al_add_resources(t);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Resource 'extra' already exists (ignored)"), std::string::npos);
    EXPECT_NE(log.find("no reserved entries available"), std::string::npos);
    EXPECT_NE(log.find("Can't add more resources. Limit is 5 arrays"), std::string::npos);
}

TEST_F(Resources, ExportedRowsWriteTheirVariable) {
    static char exported[16];
    // Both rows write to the same buffer but to different variables. RES_EXPORT publishes the
    // default as soon as the table is added, whereas RES_EXPORT_WHEN_SET waits for an assignment.
    static AlResource table[] = {
        {"always", exported, RES_TEXT | RES_EXPORT | RES_ENVVAR, sizeof exported, "dflt", nullptr, "ZT_ALWAYS",
         nullptr},
        {"when_set", exported, RES_TEXT | RES_EXPORT_WHEN_SET, sizeof exported, "dflt", nullptr, "ZT_WHEN_SET",
         nullptr},
        {nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
    };
    // Values inherited from outside would override the defaults, so both variables are removed
    // before the table is added.
    unsetenv("ZT_ALWAYS");
    unsetenv("ZT_WHEN_SET");
    al_add_resources(table);
    EXPECT_STREQ(getenv("ZT_ALWAYS"), "dflt");
    EXPECT_EQ(getenv("ZT_WHEN_SET"), nullptr);
    // The program's own export does not override the next assignment.
    EXPECT_EQ(load("always: mine\nwhen_set: set\n"), 2);
    // The shared buffer was overwritten by the second line, yet the first variable still has its
    // own value, so the environment must not point into the buffer.
    EXPECT_STREQ(getenv("ZT_ALWAYS"), "mine");
    EXPECT_STREQ(getenv("ZT_WHEN_SET"), "set");
}

TEST_F(Resources, EnvironmentVariableNamesOfRows) {
    char buffer[64];
    EXPECT_EQ(al_getres_by_name("nothing", buffer), -1);
    // The result is the length of the name, 6 for "STRING", and 0 for a row that has no variable.
    EXPECT_EQ(get_envvar_name(&g_table[3], buffer), 6);
    EXPECT_STREQ(buffer, "STRING");
    EXPECT_EQ(get_envvar_name(&g_table[0], buffer), 0);
}

// A plain test and not one of Resources, whose SetUp would name the program through BaseInit.
// Without a program name both loads give up, and even the built-in table is not registered.
TEST(ResourcesWithoutProgram, NothingIsLoadedBeforeTheProgramIsNamed) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(al_load_specified_res("@/dev/null", nullptr), -1);
    al_load_default_res();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Program error: progname unknown"), std::string::npos);
    EXPECT_EQ(al_findres_by_name("usertype", 0), nullptr);
}

TEST_F(Resources, EscapesExceptInLiteralRows) {
    al_add_resources(al_resources);
    // The file contains single backslashes, since C++ consumes one of each pair. \s stands for a
    // blank that survives the trimming at the end of a line, ^A for byte 1 and \e for 27. The
    // passwd row is literal and keeps its characters unconverted.
    EXPECT_EQ(load("timeam: a\\tb^A\nstartmenu: \\s\\s\npasswd: p\\t^x\nghoststart: \\e\n"), 4);
    EXPECT_STREQ(user_info.timeam, "a\tb\x01");
    EXPECT_STREQ(user_info.startmenu, "  ");
    EXPECT_STREQ(user_info.passwd, "p\\t^x");
    EXPECT_EQ(user_info.ghoststart, 27);
}

TEST_F(Resources, DumpListsEveryRowWithItsDefault) {
    al_add_resources(al_resources);
    testing::internal::CaptureStderr();
    dump_resources();
    std::string out = testing::internal::GetCapturedStderr();
    // Lines start with the program's class, and names are padded to 23 columns. An empty value
    // leaves just the blank after the colon.
    EXPECT_NE(out.find("zamox.usertype               : S\n"), std::string::npos) << out.substr(0, 300);
    EXPECT_NE(out.find("zamox.unixuser               : \n"), std::string::npos);
    EXPECT_NE(out.find("zamox.shm_compat_mode        : 0\n"), std::string::npos);
}
