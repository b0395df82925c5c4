// Selecting character-set locales from the locale file in classic and UTF-T mode: the
// converter made current, the handlers installed, the limits and factors, and the errors
// reported to the caller's handler. Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <clocale>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/process_identity.h"
#include "al_1/resources.h"
#include "al_1/shm.h"
#include "al_1/shm_directory.h"
#include "al_1/tests/config_fixture.h"
#include "al_1/user_env.h"
#include "mb/uxs_iso.h"
#include "mb/uxs_locale.h"

namespace {

// Selects locales from this file and checks what the selection leaves behind: the global locale
// record, the current converter, the installed handlers and the system locale. The fixture puts
// the file into a test installation, and a test may replace it or add a mode file before the first
// selection, which reads the table. Messages pass through collect() into two global lists that the
// tests search afterwards. The later tests walk the whole table and store it in shared memory for
// a second process.
constexpr const char *kLocaleFile =
    "# name: charset, NLS, mb db min/max, mb forms min/max, sb db min/max, sb forms min/max, bidi, factors\n"
    "! another comment\n"
    "\n"
    "not a locale line\n"
    "ISO-8859-1: ISO88591, NULL, 1, 255, 32, 122, 1, 255, 32, 122, 0, 1, 1\n"
    "SHORT: ISO88591, NULL\n"
    "TWELVE: CP1252, NULL, 1, 255, 33, 122, 1, 255, 32, 122, 0, 3\n"
    "FACTORS: CP1252, C, 1, 255, 32, 122, 1, 200, 32, 122, 0, 2, 3\n"
    "  ARABIC: ISO88596, NULL, 1, 255, 32, 122, 1, 255, 32, 122, 1\n"
    "JAPANESE: SHIFTJIS, NULL\n"
    "BADSET: NOSUCHSET, NULL\n"
    "FEW: CP1252\n"
    "BADNLS: CP1252, xx_YY.nonexistent\n"
    "ISO-8859-1: CP1252, NULL\n";

// The handler is a plain function without a context argument, so its results go to globals. Both
// lists grow together: entry i of one belongs to entry i of the other.
std::vector<std::string> gReports;
std::vector<int> gFlags;

void collect(int flags, const char *message) {
    gReports.push_back(message);
    gFlags.push_back(flags);
}

// Searches all messages, because the faulty lines of the locale file add warnings of their own to
// those a test is after.
bool reported(const std::string &text) {
    for (const std::string &r : gReports)
        if (r.find(text) != std::string::npos) return true;
    return false;
}

class Locales : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        // Values inherited from the caller's environment could change the limits and the system
        // locale the tests expect; LC_ALL in particular outranks LANG.
        unsetenv("HIGH_ASCII_TOLERANCE");
        unsetenv("LC_ALL");
        setenv("QVE_SHLIB", UXS_CONVERT_LIBRARY_DIR, 1);
        use_installation();
        BaseInit("/opt/bin/zamo");
        initBootstrapResources();  // high_ascii_tolerance, as at start-up
        // Written before any selection, since the table is built from the file when it is first
        // needed.
        write("lib/uxs_locale6.2", kLocaleFile);
        gReports.clear();
        gFlags.clear();
    }
    void write(const std::string &relative, const std::string &content) { dir_.write("inst/" + relative, content); }
    // Switches the installation to UTF-T mode, so it has to run before the locale is selected. The
    // number after the colon is the zero width that enters the factors.
    void utft(int zero_width) { write("lib/uxs_mbstore6.2", "UTF-T:" + std::to_string(zero_width) + "\n"); }
};

TEST_F(Locales, ClassicSelectionMakesTheConverterCurrent) {
    ASSERT_EQ(UXSsetlocale("FACTORS", collect), 0);
    EXPECT_STREQ(UxsGetCurrentConverterName(), "CP1252");
    EXPECT_STREQ(locale.name, "FACTORS");
    // The last two fields of the line are the internal and the external factor, here 2 and 3.
    EXPECT_EQ(locale.ifactor, 2);
    EXPECT_EQ(locale.efactor, 3);
    EXPECT_EQ(get_ifactor(), 2);
    // ext_limits keeps the value as written in the file; limits holds the one used inside, which
    // UTF-T mode replaces.
    EXPECT_EQ(locale.ext_limits[UXS_SB_DB_MAX], 200);
    EXPECT_NE(locale.flags & UXS_LOCALE_SINGLE_BYTE, 0u);
    EXPECT_STREQ(getenv("LANG"), "C");
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
    // The rules for ISO 8859-1 are off because this locale uses CP1252.
    EXPECT_EQ(is_iso88591, 0);
    // Warnings about the bad lines are allowed here; a failure to set the system locale is not.
    EXPECT_TRUE(gReports.empty() || !reported("Can't set"));
}

// Reading the file checked every record; a later report names the locale that is current,
// not the record checked last.
TEST_F(Locales, ReportsNameTheCurrentLocale) {
    ASSERT_EQ(UXSsetlocale("FACTORS", collect), 0);
    // Drops the warnings from reading the file, so the probe's message is the only one left.
    gReports.clear();
    uxs_error("probe", UXS_ERROR_WARNING, 35);
    ASSERT_EQ(gReports.size(), 1u);
    EXPECT_EQ(gReports[0], "(FACTORS) *** Error in probe:\nSeek error\n");
}

TEST_F(Locales, SixHandlersInstalledAnswerFromTheCurrentLocale) {
    ASSERT_EQ(UXSsetlocale("FACTORS", collect), 0);
    EXPECT_EQ(UxsGetUtftModeHandler(), DefaultUtftModeHandler);
    // Without a mode file the installation is in classic mode, for which the handler answers 0.
    EXPECT_EQ(UxsGetUtftModeHandler()(), 0);
    ASSERT_NE(UxsGetConversionErrorHandler(), nullptr);
    // The two native maximums come from different fields of the FACTORS line: 200 for single-byte
    // text and 255 for multi-byte text.
    EXPECT_EQ(UxsGetSingleByteMetaMaxToNativeHandler()(), 200);
    EXPECT_EQ(UxsGetMetaMaxToNativeHandler()(), 255);
    // This handler yields one byte, so the limit is cut to its low eight bits before comparing.
    EXPECT_EQ(UxsGetSingleByteMetaMaxToUxsHandler()(), static_cast<uint8_t>(locale.limits[UXS_SB_DB_MAX]));
    EXPECT_EQ(UxsGetMetaMaxToUxsHandler()(), locale.limits[UXS_MB_DB_MAX]);
}

TEST_F(Locales, ConversionErrorsReachTheHandlerAsWarning21) {
    ASSERT_EQ(UXSsetlocale("SHORT", collect), 0);
    const unsigned char faulty[] = {0xD8, 0x00, 0x00, 0x41, 0, 0};  // a lone high surrogate
    unsigned char out[16];
    // The input length of 4 ends the text after 0x0041, so the surrogate is followed by an
    // ordinary letter and the two zero bytes are not part of it.
    UxsConversionSettings settings{4, -1, sizeof out, UXS_CONVERT_BIG_ENDIAN, 0, 0, 0};
    EXPECT_EQ(UxsConvertUtf16BytesToUxs(faulty, out, &settings), -1);
    ASSERT_FALSE(gReports.empty());
    EXPECT_EQ(gFlags.back(), UXS_ERROR_WARNING);
    EXPECT_NE(gReports.back().find(":\n"), std::string::npos) << gReports.back();  // "function:\n" and the text
}

TEST_F(Locales, SelectionLoadsTheLocalesCharacterTable) {
    write("lib/nlsinf/FACTORS", "(shift)\n\\0x9A \\0x8A\n");
    ASSERT_EQ(UXSsetlocale("FACTORS", collect), 0);
    // The table file is found by the name of the locale, not by that of its character set, and
    // loading it is part of the selection.
    EXPECT_EQ(_iso_toupper(0x9A), 0x8A);
    EXPECT_NE(_iso_isspace(' '), 0);
}

// One row of the table below: the locale to select, the mode and tolerance to set first, and the
// results to expect. A single factor stands for both the internal and the external one, since no
// row expects them to differ.
struct LimitCase {
    const char *name;
    const char *locale_name;
    bool utft;
    const char *tolerance;  // the resource high_ascii_tolerance, or null
    uint32_t mb_db_min, mb_db_max, mb_forms_min, sb_db_max, sb_forms_max;
    int32_t factor;
};

class LocaleLimits : public Locales, public testing::WithParamInterface<LimitCase> {};

TEST_P(LocaleLimits, ByModeAndTolerance) {
    const LimitCase &c = GetParam();
    // Mode and tolerance are settled before the selection, which works out the limits from them. A
    // null tolerance leaves the resource as start-up made it.
    if (c.utft) utft(1);
    if (c.tolerance != nullptr) al_setres_by_name("high_ascii_tolerance", c.tolerance, 1);
    ASSERT_EQ(UXSsetlocale(c.locale_name, collect), 0);
    EXPECT_EQ(locale.limits[UXS_MB_DB_MIN], c.mb_db_min);
    EXPECT_EQ(locale.limits[UXS_MB_DB_MAX], c.mb_db_max);
    EXPECT_EQ(locale.limits[UXS_MB_FORMS_MIN], c.mb_forms_min);
    EXPECT_EQ(locale.limits[UXS_SB_DB_MAX], c.sb_db_max);
    EXPECT_EQ(locale.limits[UXS_SB_FORMS_MAX], c.sb_forms_max);
    // In UTF-T mode the factors of the file give way to computed ones: zero width 1 gives 4 x (1 +
    // 1) = 8, although the FACTORS line says 2 and 3.
    EXPECT_EQ(locale.ifactor, c.factor);
    EXPECT_EQ(locale.efactor, c.factor);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleLimits,
    testing::Values(
        // Only the character set and NLS name: the default limits and factors.
        LimitCase{"ShortLineClassic", "SHORT", false, nullptr, 1, 255, 32, 255, 122, 1},
        // Twelve fields: the factor field is not read.
        LimitCase{"TwelveFieldsIgnoreTheFactor", "TWELVE", false, nullptr, 1, 255, 33, 255, 122, 1},
        // Classic, single-byte converter, tolerance 0: single-byte maximums 126.
        LimitCase{"ClassicWithoutHighAscii", "SHORT", false, "0", 1, 255, 32, 126, 126, 1},
        // A double-byte converter expects no high ASCII in single-byte text.
        LimitCase{"ClassicDoubleByte", "JAPANESE", false, nullptr, 1, 255, 32, 126, 126, 1},
        // UTF-T: minimums 32, the meta-max character, factors 4 x (zero width + 1), 'Z' without high ASCII.
        LimitCase{"UtftWithoutHighAscii", "FACTORS", true, nullptr, 32, 0x9BBFFFF8, 32, 90, 90, 8},
        LimitCase{"UtftShortLine", "SHORT", true, "0", 32, 0x9BBFFFF8, 32, 90, 90, 8}),
    [](const testing::TestParamInfo<LimitCase> &info) { return std::string(info.param.name); });

TEST_F(Locales, UtftWithHighAsciiTakesTheCollatingPoint) {
    utft(0);
    al_setres_by_name("high_ascii_tolerance", "1", 1);
    ASSERT_EQ(UXSsetlocale("ISO-8859-1", collect), 0);
    // With tolerance 1 the single-byte maximum is this point and not 'Z', the value for UTF-T mode
    // without high ASCII.
    EXPECT_EQ(locale.limits[UXS_SB_DB_MAX], UxsGetMaximallyCollatingSingleByteUxsPoint());
    EXPECT_EQ(UxsGetUtftModeHandler()(), 1);
    EXPECT_EQ(is_iso88591, 0);  // ICU rules in UTF-T mode
}

TEST_F(Locales, Iso88591RulesInClassicMode) {
    ASSERT_EQ(UXSsetlocale("ISO-8859-1", collect), 0);
    EXPECT_EQ(is_iso88591, 1);
    // The first definition of a name holds.
    ASSERT_NE(UXSfind_locale("ISO-8859-1"), nullptr);
    // The last line of the file defines the name again with CP1252 and is ignored.
    EXPECT_STREQ(UXSfind_locale("ISO-8859-1")->charset, "ISO88591");
    // The ARABIC line stops after the bidi field, which is enough to set the flag; its leading
    // blanks do not become part of the name.
    EXPECT_NE(UXSfind_locale("ARABIC")->flags & UXS_LOCALE_BIDI, 0u);
    EXPECT_EQ(UXSfind_locale("not a locale line"), nullptr);
}

TEST_F(Locales, UnknownNameSelectsTheDefaultWithoutSettingTheSystemLocale) {
    ASSERT_NE(setlocale(LC_CTYPE, "C.utf8"), nullptr);
    ASSERT_EQ(UXSsetlocale("FACTORS", collect), 0);
    // Set once more, because selecting FACTORS with its NLS name C may have changed it. The
    // unknown name must then leave this value alone.
    ASSERT_NE(setlocale(LC_CTYPE, "C.utf8"), nullptr);
    ASSERT_EQ(UXSsetlocale("NOWHERE", collect), 0);
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C.utf8");
    EXPECT_STREQ(locale.name, "ISO-8859-1");
    EXPECT_STREQ(UxsGetCurrentConverterName(), "ISO88591");
    EXPECT_EQ(UXSset_default_locale(), 0);  // already in force
    // The reset succeeds once; a second one finds nothing to undo and answers -1. Selecting with a
    // null name afterwards brings the default back.
    EXPECT_EQ(UXSreset_default_locale(), 0);
    EXPECT_EQ(UXSreset_default_locale(), -1);
    EXPECT_EQ(UXSsetlocale(nullptr, collect), 0);
    EXPECT_STREQ(locale.name, "ISO-8859-1");
}

TEST_F(Locales, BadLinesAreWarningsAndSkipped) {
    ASSERT_EQ(UXSsetlocale("SHORT", collect), 0);
    EXPECT_TRUE(reported("Can't find UXS characterset 'NOSUCHSET' for locale 'BADSET'"));
    EXPECT_TRUE(reported("Bad line in"));
    EXPECT_TRUE(reported("(FEW)"));
    // BADNLS causes no fatal report here: its system locale is tried when it is selected, not when
    // the file is read.
    for (int flags : gFlags) EXPECT_EQ(flags, UXS_ERROR_WARNING);
    EXPECT_EQ(UXSfind_locale("BADSET"), nullptr);
    EXPECT_EQ(UXSfind_locale("FEW"), nullptr);
}

TEST_F(Locales, LineWithTooManyFieldsIsALineWithTooFew) {
    std::string many = "MANY: CP1252, NULL";
    // With the character set and NLS name this makes 62 fields. The line is refused as a whole,
    // not cut to the fields that fit.
    for (int i = 0; i < 60; ++i) many += ", 1";
    write("lib/uxs_locale6.2", many + "\nSHORT: ISO88591, NULL\n");
    ASSERT_EQ(UXSsetlocale("SHORT", collect), 0);
    EXPECT_TRUE(reported("(MANY)"));
    EXPECT_EQ(UXSfind_locale("MANY"), nullptr);
}

// A named system locale that cannot be set is fatal, but it reaches the caller's handler
// and the process goes on, so a log-on can answer it as an error.
TEST_F(Locales, FatalSystemLocaleGoesToTheHandler) {
    // The call answers -1 even though part of the selection took effect, so the return value alone
    // does not mean that the old locale is still in force.
    EXPECT_EQ(UXSsetlocale("BADNLS", collect), -1);
    ASSERT_TRUE(reported("Can't set NLS locale 'xx_YY.nonexistent'"));
    EXPECT_EQ(gFlags.back(), UXS_ERROR_FATAL);
    EXPECT_STREQ(UxsGetCurrentConverterName(), "CP1252");  // the converter step still runs
}

TEST_F(Locales, BadFactorEndsTheReading) {
    write("lib/uxs_locale6.2",
          "GOOD: CP1252, NULL\n"
          "BAD: CP1252, NULL, 1, 255, 32, 122, 1, 255, 32, 122, 0, 0, 1\n"
          "LATER: CP1252, NULL\n");
    // GOOD itself is sound, but the zero factor in the line after it is fatal for the reading and
    // so for the selection. Records read before the bad line stay in the table; those after it are
    // not reached.
    EXPECT_EQ(UXSsetlocale("GOOD", collect), -1);
    EXPECT_TRUE(reported("Invalid internal factor: 0"));
    EXPECT_EQ(gFlags.back(), UXS_ERROR_FATAL);
    EXPECT_NE(UXSfind_locale("GOOD"), nullptr);
    EXPECT_EQ(UXSfind_locale("LATER"), nullptr);
}

TEST_F(Locales, MissingLocaleFile) {
    write("lib/uxs_locale6.2", "");
    unlink(dir_.file("inst/lib/uxs_locale6.2").c_str());
    EXPECT_EQ(UXSinitialize(collect), -1);
    EXPECT_TRUE(reported("Can't open lib/uxs_locale6.2"));
    // The failed start leaves no table behind, so a later selection fails as well.
    EXPECT_EQ(UXSsetlocale("SHORT", collect), -1);
}

TEST_F(Locales, StoringNeedsSharedMemory) {
    testing::internal::CaptureStderr();
    // Asked to store the table, the reader needs shared memory and gives up without it; with both
    // arguments 0 it fills process memory instead.
    EXPECT_EQ(UXSread_locales(1, 1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "UXS: no shared memory\n");
    EXPECT_EQ(UXSis_shared(), 0);
}

// Returning 1 asks for the next record; 0 would end the enumeration.
int note_name(UxsLocale *record, void *names) {
    static_cast<std::vector<std::string> *>(names)->push_back(record->name);
    return 1;
}

int g_looped = 0;
void count_record(void *) { ++g_looped; }

TEST_F(Locales, EveryRecordIsEnumeratedUntilTheCallbackStops) {
    std::vector<std::string> names;
    // Before anything is read there are no records, and the walk counts as completed without a
    // call.
    EXPECT_EQ(UXSenumerate_locales(note_name, &names), 1);  // no table yet
    EXPECT_TRUE(names.empty());
    ASSERT_EQ(UXSread_locales(0, 0), 0);
    EXPECT_EQ(UXSenumerate_locales(note_name, &names), 1);
    // ISO-8859-1 has two lines in the file but must appear once. BADNLS is present because its NLS
    // name is not checked on reading.
    for (const char *name : {"ISO-8859-1", "SHORT", "FACTORS", "ARABIC", "BADNLS"})
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    EXPECT_EQ(std::count(names.begin(), names.end(), "BADSET"), 0);
    int calls = 0;
    // The callback counts the call and then returns 0 through the comma operator, so the walk ends
    // after one record and passes the 0 on.
    EXPECT_EQ(UXSenumerate_locales([](UxsLocale *, void *n) { return ++*static_cast<int *>(n), 0; }, &calls), 0);
    EXPECT_EQ(calls, 1);
    g_looped = 0;
    EXPECT_EQ(UXSloop_locales(count_record), 1);
    EXPECT_EQ(g_looped, static_cast<int>(names.size()));
}

TEST_F(Locales, LoadingIntoSharedMemoryNeedsTheArea) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(UXSload_in_shared_memory(1), -1);
    std::string text = testing::internal::GetCapturedStderr();
    // A search from the end limited to position 0 matches just at the start of the text.
    EXPECT_EQ(text.rfind("UXS: loading locales...\n", 0), 0u) << text;  // read into process memory first
    EXPECT_NE(text.find("\nUXS: no shared memory\n"), std::string::npos) << text;
    EXPECT_EQ(UXSfind_locale("FACTORS"), nullptr);  // the trial table is forgotten
    // Without the file the load already fails on reading, so this time the message is about the
    // file and not about the memory.
    unlink(dir_.file("inst/lib/uxs_locale6.2").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(UXSload_in_shared_memory(0), -1);
    text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("Can't open lib/uxs_locale6.2"), std::string::npos) << text;
}

TEST_F(Locales, TheLoaderStoresTheTableForOtherProcesses) {
    // The size equals the 1L << 20 bytes requested from alloc_m_seg() below.
    write("lib/shm_config", "shm_segment_size: 1048576\n");
    ASSERT_EQ(alloc_m_seg(1L << 20, 2, nullptr, 0), 1);
    // The globals must point to the new segment before the load, or the loader would find no
    // shared memory.
    ShmInitGlobals(shm_brk, qshellptrs);
    EXPECT_EQ(UXSload_in_shared_memory(0), 0);
    UxsLocale *stored = UXSfind_locale("FACTORS");
    ASSERT_NE(stored, nullptr);
    auto *area = static_cast<char *>(ShmGetNode());
    // The record has to lie inside the segment; a table left in process memory would be useless to
    // other processes.
    EXPECT_GE(reinterpret_cast<char *>(stored), area);
    EXPECT_LT(reinterpret_cast<char *>(stored), area + (1L << 20));
    pid_t child = fork();
    if (child == 0) {
        // Another process of the installation takes the stored table instead of reading the file.
        unlink_shm();
        // The child has dropped the attachment it inherited and links again by itself, as an
        // unrelated process would. Finding the record at the same address shows that pointers
        // stored in the table stay valid there.
        bool ok = link_shm_nolog() == 0;
        ShmInitGlobals(nullptr, qshellptrs);
        ok = ok && UXSread_locales(0, 0) == 0 && (UXSis_shared() & UXS_SHARED_FOUND) &&
             UXSfind_locale("FACTORS") == stored;
        unlink_shm();
        // Leaves without running the test framework's and the fixture's clean-up, which belong to
        // the parent.
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    // The segment is removed after the child has ended, so it cannot vanish while the child is
    // reading it.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(clean_shm(), 0);
}

TEST_F(Locales, CharactersBetweenUxsAndNative) {
    ASSERT_EQ(UXSsetlocale("FACTORS", collect), 0);
    // 0x80 is the euro sign in CP1252, U+20AC in Unicode, so the round trip covers a character
    // whose code really changes on the way.
    for (uint32_t native : {0x41u, 0xE9u, 0x80u}) EXPECT_EQ(UXSuxswc2extwc(UXSextwc2uxswc(native)), native) << native;
}

TEST_F(Locales, LocaleAllocationAndCopies) {
    char *copy = UXSstrsave("abc");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "abc");
    EXPECT_EQ(UXSstrsave(nullptr), nullptr);
    EXPECT_STREQ(GetUxsLocFilename(), "lib/uxs_locale6.2");
}

}  // namespace
