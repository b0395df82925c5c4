// Scope variables of message templates, and the check of formats from installation files.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "al_1/al_format_check.h"
#include "al_1/al_scope_vars.h"
#include "al_1/process_identity.h"
#include "vers/version.h"

namespace {

// The reference is written without its ${ }; the result must end with a zero byte within the 512
// bytes.
std::string expand(const char *reference) {
    char out[512];
    al_expand_scope_var(reference, out, sizeof out);
    return out;
}

// A version text that is null or empty has to expand to "unknown", so the expected value is built
// by the same rule.
std::string bannerOr(int selector) {
    const char *text = get_version(selector);
    return text != nullptr && *text != '\0' ? text : "unknown";
}

TEST(ScopeVariables, ProcessAndMessageValues) {
    char directory[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof directory, directory), 0u);
    _putenv_s("ZAMO_SCOPE_TEST", "from the environment");
    // No message is being logged, so the message values show their defaults. A format after the
    // colon is used if it has exactly one plain conversion; otherwise the value appears
    // unformatted. Level 0 is DEBUG as text and 000 through %03d. Names that are not built in come
    // from the environment, and an unset one gives an empty text.
    const struct {
        const char *reference;
        std::string expected;
    } cases[] = {
        {"prog", log_get_progname()},
        {"portset", bannerOr(100)},
        {"dbmsrel", bannerOr(7)},
        {"cwd", directory},
        {"file", "${file: invalid scope}"},
        {"oldfile:x", "${oldfile: invalid scope}"},
        {"keyword", "<Unknown>"},
        {"uid", "0"},
        {"event", "@@@0000"},
        {"category", "@@@"},
        {"evnum", "0000"},
        {"errnostr", "Errno 0"},
        {"pid", std::to_string(GetCurrentProcessId())},
        {"level", "DEBUG"},
        {"level:%.1s", "D"},
        {"level:<%c>", "<D>"},
        {"level:%03d", "000"},
        {"level:%n", "DEBUG"},    // never %n
        {"level:%s%s", "DEBUG"},  // two conversions
        {"level:%*d", "DEBUG"},   // no width from the arguments
        {"level:%ld", "DEBUG"},   // no length modifier
        {"level:100%% %s", "100% DEBUG"},
        {"ZAMO_SCOPE_TEST", "from the environment"},
        {"ZAMO_SCOPE_UNSET", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(expand(c.reference), c.expected) << c.reference;
}

TEST(ScopeVariables, TimeAndDateFormats) {
    // The clock moves between calls, so only the shape is checked: 8 characters with a colon
    // third, as in 14:05:09.
    std::string time = expand("time");
    EXPECT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(expand("time:%H%M").size(), 4u);
    std::string date = expand("date");
    EXPECT_EQ(date.size(), 8u);
    EXPECT_EQ(date[2], '-');
}

TEST(ScopeVariables, TheOutputIsBounded) {
    _putenv_s("ZAMO_SCOPE_LONG", std::string(100, 'x').c_str());
    // Of the 100 characters 7 fit, as the eighth byte is needed for the terminator.
    char out[8] = "";
    al_expand_scope_var("ZAMO_SCOPE_LONG", out, sizeof out);
    EXPECT_STREQ(out, "xxxxxxx");
}

TEST(FormatCheck, OneConversionOfTheAllowedKinds) {
    // The result is the conversion's letter, or 0 for a refusal. A doubled percent sign is literal
    // text, so "%%%c%%" has the single conversion c. "%f" fails because f is not among the allowed
    // "cds", and "%5" because it ends before its conversion.
    const struct {
        const char *format;
        char conversion;
    } cases[] = {{"%s", 's'},  {"%-10.3s|", 's'}, {"%+05d", 'd'}, {"%%%c%%", 'c'}, {"", 0},    {"plain", 0}, {"%f", 0},
                 {"%s %d", 0}, {"%n", 0},         {"%*s", 0},     {"%.*s", 0},     {"%ls", 0}, {"%", 0},     {"%5", 0}};
    for (const auto &c : cases) EXPECT_EQ(al_format_single_conversion(c.format, "cds"), c.conversion) << c.format;
}

}  // namespace
