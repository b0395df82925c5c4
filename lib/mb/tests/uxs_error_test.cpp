// Character-set error reports: the table, the handler and its message, silencing,
// fatal reports and abort counting.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "mb/uxs.h"

namespace {

std::string gLastMessage;
int gLastFlags = 0;

// Returns even for a fatal report, so the process lives on and a test can inspect the flags and
// text. The message is copied into a string that outlasts the call.
void recorder(int flags, const char *message) {
    gLastFlags = flags;
    gLastMessage = message;
}

TEST(UxsError, TableHoldsEveryCode) {
    EXPECT_STREQ(UXSerrorstr(0), "Error 0");
    EXPECT_STREQ(UXSerrorstr(6), "Bad character set specification.\n");
    EXPECT_STREQ(UXSerrorstr(21), "*** Error in %s:\n");
    EXPECT_STREQ(UXSerrorstr(39), "Partial multibyte character at end of string\n");
    // Codes 53 and 54 mark the edge: 53 still has its own text, while 54 and -1 both give the
    // fallback.
    EXPECT_STREQ(UXSerrorstr(53), "Database error %d while opening kqaad110 in company 000\n");
    EXPECT_STREQ(UXSerrorstr(54), "Unknown error code\n");
    EXPECT_STREQ(UXSerrorstr(-1), "Unknown error code\n");
    for (int code = 0; code < UXS_ERROR_COUNT; ++code) EXPECT_NE(UXSerrorstr(code)[0], '\0') << code;
}

// The message is built from the locale name in parentheses, the line naming the function, and the
// formatted text of the code. An empty or null function name drops the middle part.
TEST(UxsError, HandlerReceivesPrefixedMessage) {
    uxs_set_error_handler(recorder);
    uxs_error("UXSsetlocale", UXS_ERROR_WARNING, 28, "xx", "lib/locale");
    EXPECT_EQ(uxs_errno, 28);
    EXPECT_EQ(gLastFlags, UXS_ERROR_WARNING);
    EXPECT_EQ(gLastMessage, "(Unknown locale) *** Error in UXSsetlocale:\nCan't find locale 'xx' in lib/locale\n");
    uxs_set_default_error_locale_name("de_DE");
    uxs_error("", UXS_ERROR_FATAL, 30, 0x9b41u);
    EXPECT_EQ(gLastMessage, "(de_DE) Can't convert UXS character 0x9b41\n");
    EXPECT_EQ(gLastFlags, UXS_ERROR_FATAL);
    // Null brings back the name "Unknown locale", which the next report and later tests in this
    // process rely on.
    uxs_set_default_error_locale_name(nullptr);
    // A long argument is cut inside the message buffer.
    std::string longText(2000, 'x');
    uxs_error(nullptr, UXS_ERROR_WARNING, 43, longText.c_str());
    EXPECT_LT(gLastMessage.size(), 512u);
    // The first 26 characters, up to the start of the argument, survive, so it is the tail that is
    // cut.
    EXPECT_EQ(gLastMessage.compare(0, 26, "(Unknown locale) Scanner: "), 0);
    uxs_set_error_handler(nullptr);
}

TEST(UxsError, WithoutHandlerWritesToStandardError) {
    uxs_set_error_handler(nullptr);
    testing::internal::CaptureStderr();
    uxs_error("UXSmbnext", UXS_ERROR_WARNING, 40);
    // Without a handler the text carries no locale name in front.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "*** Error in UXSmbnext:\nIncomplete multibyte character\n");
}

TEST(UxsError, FatalWithoutHandlerEndsWithStatusOne) {
    uxs_set_error_handler(nullptr);
    EXPECT_EXIT(uxs_error("f", UXS_ERROR_FATAL, 23, "lib/x"), testing::ExitedWithCode(1), "Can't open lib/x");
}

TEST(UxsError, SaveAndRestore) {
    uxs_set_error_handler(recorder);
    uxs_save_error_handler();
    uxs_set_error_handler(nullptr);
    uxs_save_error_handler();  // one is remembered already
    // Brings back recorder: the second save did not replace it with the null handler set in
    // between.
    uxs_restore_error_handler();
    gLastMessage.clear();
    uxs_error(nullptr, UXS_ERROR_WARNING, 35);
    EXPECT_EQ(gLastMessage, "(Unknown locale) Seek error\n");
    uxs_set_error_handler(nullptr);
    uxs_restore_error_handler();  // nothing remembered: nothing happens
    testing::internal::CaptureStderr();
    uxs_error(nullptr, UXS_ERROR_WARNING, 35);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Seek error\n");
}

TEST(UxsError, SilentNestsAndRestoresExactly) {
    uxs_set_error_handler(nullptr);
    UXSsilent(1);
    testing::internal::CaptureStderr();
    uxs_error(nullptr, UXS_ERROR_WARNING, 35);  // myhandler ignores warnings
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EXIT(uxs_error(nullptr, UXS_ERROR_FATAL, 35), testing::ExitedWithCode(1), "Seek error");
    UXSsilent(0);
    testing::internal::CaptureStderr();
    uxs_error(nullptr, UXS_ERROR_WARNING, 35);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Seek error\n");  // no handler again

    // Two nested calls need two releases. If the inner call saved the handler again, it would
    // remember the silencing one, and recorder would not come back.
    uxs_set_error_handler(recorder);
    UXSsilent(1);
    UXSsilent(1);
    UXSsilent(0);
    UXSsilent(0);
    // Cleared so that the check below cannot pass on a message left from an earlier report.
    gLastMessage.clear();
    uxs_error(nullptr, UXS_ERROR_WARNING, 35);
    EXPECT_EQ(gLastMessage, "(Unknown locale) Seek error\n");

    UXSenablewarnings(1);
    UXSsilent(1);  // no effect while warnings are enabled
    gLastMessage.clear();
    uxs_error(nullptr, UXS_ERROR_WARNING, 35);
    EXPECT_FALSE(gLastMessage.empty());
    // No UXSsilent(0) is needed here, because the call above changed nothing.
    UXSenablewarnings(0);
    uxs_set_error_handler(nullptr);
}

// Ends with status 0 only if both reports return, so the abort count decides how the child ends.
void reportTwice() {
    uxs_set_error_handler(recorder);
    uxs_error(nullptr, UXS_ERROR_WARNING, 35);
    uxs_error(nullptr, UXS_ERROR_WARNING, 35);
    std::exit(0);
}

TEST(UxsError, AbortCountdownFromVariable) {
    // Each child is a new process, so its countdown starts from the variable and not from reports
    // made earlier in the parent. With 2 the second report aborts; with 3 two reports leave one to
    // go.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("UXSABORT", "2", 1);
    EXPECT_EXIT(reportTwice(), testing::KilledBySignal(SIGABRT), "uxs_error: aborting process");
    setenv("UXSABORT", "3", 1);
    EXPECT_EXIT(reportTwice(), testing::ExitedWithCode(0), "");
    setenv("UXSABORT", "258", 1);  // a signed 8-bit count: 2
    EXPECT_EXIT(reportTwice(), testing::KilledBySignal(SIGABRT), "");
    // Removed so that children started by later tests do not inherit a countdown.
    unsetenv("UXSABORT");
}

}  // namespace
