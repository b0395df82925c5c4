// The runtime's message texts: defaults and replacement from a language's text file.
#include <gtest/gtest.h>

#include <string>

#include "al_1/al_texts.h"
#include "config_fixture.h"

using AlTexts = ConfigFixture;

// The texts are compared both before and after init_default_al_text, so the variables must already
// hold their defaults without any call having been made.
TEST_F(AlTexts, DefaultsAreUsableBeforeStartUp) {
    EXPECT_STREQ(AL_MAXRES, "Can't add more resources. Limit is %d arrays\n");
    init_default_al_text();
    EXPECT_STREQ(AL_MAXRES, "Can't add more resources. Limit is %d arrays\n");
    EXPECT_STREQ(AL_DISCARD, "%s sequences: \"%s\" discarded\n");
    ASSERT_NE(find_text(al_text_table, "AL_UNKENT"), nullptr);
    EXPECT_EQ(find_text(al_text_table, "AL_NONE"), nullptr);
}

TEST_F(AlTexts, LanguageFileReplacesKnownKeys) {
    use_installation();
    dir_.write("inst/lib/textinf/altext02",
               "# a comment\n"
               "  AL_MAXRES   \"Nicht mehr als %d\\n Tabellen \\\"x\\\"\"\n"
               "AL_NOSUCHKEY \"ignored\"\n"
               "AL_RESNOTFND no quote\n"
               "AL_BADRESTYPE \"never closed\n"
               "AL_UNKENT \"uxs \x9b\"\xa1\xa2 inside\"\n");
    testing::internal::CaptureStderr();
    init_al_messages('2');
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(AL_MAXRES, "[AL_MAXRES] Nicht mehr als %d\n Tabellen \"x\"");
    EXPECT_STREQ(AL_UNKENT, "[AL_UNKENT] uxs \x9b\"\xa1\xa2 inside");
    EXPECT_STREQ(AL_RESNOTFND, "Resource '%s' not found\n");
    EXPECT_STREQ(AL_BADRESTYPE, "Bad resource type for '%s'\n");
    EXPECT_NE(log.find("Unexpected char at 4 of"), std::string::npos) << log;
    EXPECT_NE(log.find("Unexpected eof at 5 of"), std::string::npos) << log;
}

TEST_F(AlTexts, TextLanguageVariableAndMissingFile) {
    use_installation();
    dir_.write("inst/lib/textinf/altext0E", "AL_VRCN \"english\"\n");
    // No altext09 exists, so the first call fails; the same call succeeds once AL_TEXT_LANG names
    // E, whose file is altext0E.
    EXPECT_EQ(read_text_file(al_text_table, "al", '9'), -1);
    setenv("AL_TEXT_LANG", "E", 1);
    EXPECT_EQ(read_text_file(al_text_table, "al", '9'), 0);
    EXPECT_STREQ(AL_VRCN, "[AL_VRCN] english");
}

TEST_F(AlTexts, DumpShowsEveryKey) {
    testing::internal::CaptureStdout();
    dump_text(al_text_table);
    std::string out = testing::internal::GetCapturedStdout();
    // The newline in the stored text has to come out as backslash and n, keeping each entry on one
    // line.
    EXPECT_NE(out.find("AL_CANTOPEN     \"Can't open %s: error %d\\n\""), std::string::npos) << out;
    EXPECT_NE(out.find("AL_MAXRES"), std::string::npos);
}
