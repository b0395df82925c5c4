// Locale utilities: limit fills of every kind, the meta-max replacement, cleaning and the
// catalogue queries.
#include <algorithm>
#include <cstring>
#include <string>

#include "mb/uxs_locale_utils.h"
#include "uxs_text_fixture.h"

namespace {

using uxs_test::u;

// Sets the limits or flags of the global locale record, or the current converter, and checks what
// the helpers make of them: fills, replacement of the meta-max character, cleaning and catalogue
// answers. The limits are saved after the base fixture is set up and put back before it is torn
// down, so tests may overwrite them freely. Other global state, such as the flags and the
// normaliser hook, is put back by the test that changes it.
class LocaleUtilsTest : public uxs_test::TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        std::copy(std::begin(locale.limits), std::end(locale.limits), savedLimits_);
    }
    void TearDown() override {
        std::copy(std::begin(savedLimits_), std::end(savedLimits_), locale.limits);
        TextTest::TearDown();
    }

private:
    uint32_t savedLimits_[UXS_LIMIT_COUNT] = {};
};

// Kinds 0 to 3 fill with the maximums and 4 to 7 with the minimums, in the same order of text
// types; other kinds give zero bytes. A four-byte character goes in once and blanks fill the rest,
// 4 + 2 = 6, while a single-byte one is repeated.
TEST_F(LocaleUtilsTest, FillsWithTheLimitOfEachKind) {
    locale.limits[UXS_MB_DB_MAX] = 0x9BBFFFF8u;
    locale.limits[UXS_MB_FORMS_MAX] = 'y';
    locale.limits[UXS_SB_DB_MAX] = 0xFE;
    locale.limits[UXS_SB_FORMS_MAX] = 0x9BBFFF7Eu;  // low byte only
    locale.limits[UXS_MB_DB_MIN] = 0x9B9C9D20u;
    locale.limits[UXS_MB_FORMS_MIN] = 'a';
    locale.limits[UXS_SB_DB_MIN] = 0x01;
    locale.limits[UXS_SB_FORMS_MIN] = ' ';
    const std::string meta = "\x9B\xBF\xFF\xF8";
    const std::pair<int, std::string> cases[] = {
        {0, meta + "  "},
        {1, "yyyyyy"},
        {2, "\xFE\xFE\xFE\xFE\xFE\xFE"},
        {3, "~~~~~~"},
        {4, "\x9B\x9C\x9D\x20  "},
        {5, "aaaaaa"},
        {6, "\x01\x01\x01\x01\x01\x01"},
        {7, "      "},
        {8, std::string(6, '\0')},
        {-1, std::string(6, '\0')},
    };
    for (const auto &[kind, expected] : cases) {
        // One byte longer than the fill, so that a write past the sixth byte would show.
        unsigned char buffer[7];
        std::memset(buffer, 'Q', sizeof buffer);
        EXPECT_EQ(UxsStringSetUltim(buffer, 6, kind), buffer);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 6), expected) << "kind " << kind;
        EXPECT_EQ(buffer[6], 'Q') << "kind " << kind;  // no terminator
    }
}

TEST_F(LocaleUtilsTest, ReplacesTheMetaMaxCharacter) {
    // The literal is split because a 'b' straight after \xF8 would be read as another hex digit.
    // The character ending in F7 differs in one byte and must stay.
    std::string text =
        "a\x9B\xBF\xFF\xF8"
        "b\x9B\xBF\xFF\xF7\x9B\xBF\xFF\xF8";
    UXSuxsReplaceMetaMax(reinterpret_cast<unsigned char *>(text.data()), 0x9BBC81E9u);
    EXPECT_EQ(text,
              "a\x9B\xBC\x81\xE9"
              "b\x9B\xBF\xFF\xF7\x9B\xBC\x81\xE9");
    // The function gets no length, so a character cut off by the terminator has to be left as it
    // is.
    std::string cut = "\x9B\xBF";
    UXSuxsReplaceMetaMax(reinterpret_cast<unsigned char *>(cut.data()), 0x9BBC81E9u);
    EXPECT_EQ(cut, "\x9B\xBF");
}

TEST_F(LocaleUtilsTest, CleaningKeepsWhatTheConverterCarries) {
    std::string ascii = "plain text";
    EXPECT_EQ(UXSuxsmbs_clean(reinterpret_cast<unsigned char *>(ascii.data()), 10), 0);
    EXPECT_EQ(ascii, "plain text");
    UxsSetCurrentConverterIndex(UxsFindConverter("ISO88591"));
    std::string mixed = "a" + uxs_test::utft(0xE9) + "b" + uxs_test::utft(0x4E2D) + "c";
    // ISO88591 has no code for U+4E2D, which becomes blanks, while the accented letter stays. The
    // cleaning works in place and cannot change the size, so four blanks stand for its four bytes.
    EXPECT_EQ(UXSuxsmbs_clean(reinterpret_cast<unsigned char *>(mixed.data()), static_cast<int>(mixed.size())), 7);
    EXPECT_EQ(mixed, "a" + uxs_test::utft(0xE9) + "b    c");
}

TEST_F(LocaleUtilsTest, CatalogueQueries) {
    EXPECT_EQ(uxs_find_set("NO-SUCH-SET"), -1);
    EXPECT_EQ(uxs_find_set("ISO88591"), 0);
    int count = UXSget_nsets();
    EXPECT_EQ(count, 29);
    EXPECT_EQ(UXSget_setinfo(-1), nullptr);
    // Valid numbers run from 0 to count - 1, here 28, so the count itself is already out of range.
    EXPECT_EQ(UXSget_setinfo(count), nullptr);
    const UxsSetInfo *info = UXSget_setinfo(0);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, "ISO88591");
    EXPECT_EQ(info->number, 0);
    // With no callback the given number comes back; the form without a number answers with the
    // current locale's converter.
    EXPECT_EQ(UXSenum_charset_n(5, nullptr), 5);
    EXPECT_EQ(UXSenum_charset(nullptr), locale.converter);
    EXPECT_EQ(UXSisBIDI_wc(), 0);
    uint32_t flags = locale.flags;
    locale.flags |= UXS_LOCALE_BIDI;
    EXPECT_EQ(UXSbidi_locale(), 1);
    locale.flags = flags & ~UXS_LOCALE_BIDI;
    EXPECT_EQ(UXSbidi_locale(), 0);
}

TEST_F(LocaleUtilsTest, NormaliserHook) {
    unsigned char text[] = "abc";
    // Until a callback is set, the text comes back as the same pointer, not as a copy.
    EXPECT_EQ(UxsUniNormalize(0, text), text);
    static unsigned char other[] = "x";
    UxsUniNormalizeSetCallback([](int, unsigned char *) { return other; });
    EXPECT_EQ(UxsUniNormalize(1, text), other);
    // The hook is shared by the whole process, so the neutral function is put back for later
    // tests.
    UxsUniNormalizeSetCallback(UxsUniNormalizeNOP);
    EXPECT_EQ(UxsUniNormalize(1, text), text);
}

}  // namespace
