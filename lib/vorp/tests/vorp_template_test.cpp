// The template language: words, items, operators and the canonical text.
#include <filesystem>

#include "vorp/tests/vorp_test_fixture.h"

namespace {

class VorpTemplate : public vorp_test::VorpTest {};

struct Settings {
    int state[VORP_TYPES];
    long threshold[VORP_TYPES];
};

Settings current() {
    Settings s{};
    for (int t = 0; t < VORP_TYPES; ++t) {
        s.state[t] = vorp_get_state(t);
        s.threshold[t] = vorp_get_threshold(t);
    }
    return s;
}

TEST_F(VorpTemplate, ItemsAndOperators) {
    struct Case {
        // With "+" state bits are added and a threshold can come down (0.5 to 0.2); with "-" bits
        // are removed and 0.5 is not lowered to 0.2, though "off" is taken; "=" sets what is
        // given.
        std::vector<const char *> templates;  // applied in order
        // An unknown word such as sqlx is skipped with result 0. A syntax error such as bogus%
        // gives 1 and ends the parsing: the sess item before it holds, the sql item after it is
        // not applied.
        int result;                           // of the last
        std::vector<int> state;               // types 1-4
        std::vector<long> threshold;          // types 1-4
        // States are written in octal with a leading 0, so 9 reads 011 and 16 reads 020;
        // thresholds are in seconds. A type whose state is 0 is left out even when its threshold
        // is kept, as after "default" and "all 0".
        const char *canonical;
    } cases[] = {
        {{"default"}, 0, {1, 0, 0, 9}, {-1, -1, -1, 1000000}, "all 0 sess 01 th off sql 011 th 1"},
        {{"sql 3 th 0.5", "+ sql th 0.2"}, 0, {0, 0, 0, 3}, {-1, -1, -1, 200000}, "all 0 sql 03 th 0.2"},
        {{"sql 3 th 0.5", "- sql th 0.2"}, 0, {0, 0, 0, 3}, {-1, -1, -1, 500000}, "all 0 sql 03 th 0.5"},
        {{"sql 3 th 0.5", "= sql th off"}, 0, {0, 0, 0, 3}, {-1, -1, -1, -1}, "all 0 sql 03 th off"},
        {{"sql 3 th 0.5", "- sql th off"}, 0, {0, 0, 0, 3}, {-1, -1, -1, -1}, "all 0 sql 03 th off"},
        {{"sql 3", "+ sql th off"}, 0, {0, 0, 0, 3}, {-1, -1, -1, -1}, "all 0 sql 03 th off"},
        {{"sess 1", "+ sess 2"}, 0, {3, 0, 0, 0}, {-1, -1, -1, -1}, "all 0 sess 03 th off"},
        {{"sess 1", "+ sess 2", "- sess 1"}, 0, {2, 0, 0, 0}, {-1, -1, -1, -1}, "all 0 sess 02 th off"},
        {{"default", "all 0"}, 0, {0, 0, 0, 0}, {-1, -1, -1, 1000000}, "all 0"},
        {{"sql+1"}, 0, {0, 0, 0, 1}, {-1, -1, -1, -1}, "all 0 sql 01 th off"},
        {{"type 3 state 0x10 th 2"}, 0, {0, 0, 16, 0}, {-1, -1, 2000000, -1}, "all 0 trans 020 th 2"},
        {{"t 1 s 1 t 9 7"}, 0, {1, 0, 0, 0}, {-1, -1, -1, -1}, "all 0 sess 01 th off"},
        {{"threshold 1"}, 1, {0, 0, 0, 0}, {-1, -1, -1, -1}, "all 0"},
        {{"sess 1 sql th default 1"}, 0, {1, 0, 0, 1}, {-1, -1, -1, 1000000}, "all 0 sess 01 th off sql 01 th 1"},
        {{"sess 1 sqlx sql 3"}, 0, {1, 0, 0, 3}, {-1, -1, -1, -1}, "all 0 sess 01 th off sql 03 th off"},
        {{"sess 1 bogus% sql 3"}, 1, {1, 0, 0, 0}, {-1, -1, -1, -1}, "all 0 sess 01 th off"},
        {{"all 1 th .25"},
         0,
         {1, 1, 1, 1},
         {250000, 250000, 250000, 250000},
         "all 0 sess 01 th 0.25 retry 01 th 0.25 trans 01 th 0.25 sql 01 th 0.25"},
        {{"default", "+off"}, 0, {1, 0, 0, 9}, {-1, -1, -1, 1000000}, "all 0 sess 01 th off sql 011 th 1"},
        {{"default", "off"}, 0, {0, 0, 0, 0}, {-1, -1, -1, -1}, "all 0"},
        {{"sql 1 th -3"}, 0, {0, 0, 0, 1}, {-1, -1, -1, -1}, "all 0 sql 01 th off"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.templates.back());
        // Settings carry over from one template to the next within a case, so every case has to
        // start with all states 0 and all thresholds off.
        vorp_reset_process();
        int result = 0;
        for (const char *t : c.templates) result = applyTemplate(t);
        EXPECT_EQ(result, c.result);
        Settings s = current();
        // Type 0 is left out because it is not set by the template's items here but follows the
        // others, as the test of the first switch-on shows. The expected lists therefore start at
        // type 1, index 0.
        for (int t = 1; t < VORP_TYPES; ++t) {
            EXPECT_EQ(s.state[t], c.state[static_cast<size_t>(t - 1)]) << "type " << t;
            EXPECT_EQ(s.threshold[t], c.threshold[static_cast<size_t>(t - 1)]) << "type " << t;
        }
        // Applying a template replaces the text of the resource: "sql+1" goes in and "all 0 sql 01
        // th off" comes back.
        EXPECT_STREQ(vorp_get_template(), c.canonical);
    }
}

TEST_F(VorpTemplate, LogPathsAndQuotedTexts) {
    // The blank would end an unquoted path, so this one is given in single and in double quotes. A
    // comma does not separate by default, and the path holding one needs no quotes.
    std::string spaced = dir_.file("with blank.log");
    struct Case {
        std::string text;
        std::string path;
    } cases[] = {
        {"log " + dir_.file("a,b.log") + " sess 1", dir_.file("a,b.log")},
        {"logfile '" + spaced + "' sess 1", spaced},
        {"log \"" + spaced + "\"", spaced},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        applyTemplate(c.text.c_str());
        EXPECT_EQ(vorp_get_file_name(), c.path);
    }
    // Static so that the captureless lambda, which has to convert to a plain function pointer, can
    // reach it.
    static std::string told;
    vorp_set_text_callback([](const char *text) { told = text; });
    // A quote after a backslash does not end the text, and the callback gets both characters
    // unchanged. The sql item behind the text is still applied.
    applyTemplate("sess 1 'it\\'s here' sql 1");
    EXPECT_EQ(told, "it\\'s here");
    EXPECT_EQ(vorp_get_state(VORP_SQL), 1);
}

TEST_F(VorpTemplate, FirstSwitchOnWritesTheStartThenTheStateRecord) {
    applyTemplate("");
    // The process type is off at this point, so the argument is true and the start record is held
    // back instead of creating a file.
    vorp_make_start_record(vorp_get_state(VORP_PROC) == 0);
    EXPECT_EQ(vorp_get_state(VORP_PROC), 0);
    applyTemplate("sql th 2");  // no type on: still no file
    EXPECT_FALSE(std::filesystem::exists(path_));
    static int told = 0;
    vorp_set_state_callback([](const char *) { ++told; });
    // The first type switched on also turns on the process type. That lets the held start record
    // go out, followed by a state record.
    applyTemplate("sess 1");
    EXPECT_EQ(vorp_get_state(VORP_PROC), 1);
    applyTemplate("sess 1");  // unchanged: no record, no callback
    // Switching everything off is still recorded: the state record is written although the process
    // type ends up at 0.
    applyTemplate("all 0");
    EXPECT_EQ(vorp_get_state(VORP_PROC), 0);
    std::vector<vorp_test::FileRecord> r = records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].kind(), VORP_PROC_START);
    EXPECT_EQ(r[1].kind(), VORP_PROC_STATE);
    // The canonical text would be "all 0 sess 01 th off"; the record has the words that were
    // handed in.
    EXPECT_EQ(r[1].text(4), "sess 1");  // the template as given
    EXPECT_EQ(r[2].text(4), "all 0");
    // One call for "sess 1" and one for "all 0". The callback was set only after "sql th 2", so
    // that template is not part of the count.
    EXPECT_EQ(told, 2);
}

}  // namespace

namespace {

// The separator is read when the process parses its first template: a child process of its own.
TEST(VorpTemplateSeparator, CommaSeparatesLikeABlank) {
    // This style starts the test program again for the child instead of only forking, so no
    // earlier test can have parsed a template there and VORPSEP is set before it is read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("VORPSEP", ",", 1);
            vorp_file_name("/dev/null/never");
            int result = vorp_handle_template("sess,1,sql,011");
            std::exit(result == 0 && vorp_get_state(VORP_SESS) == 1 && vorp_get_state(VORP_SQL) == 9 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
