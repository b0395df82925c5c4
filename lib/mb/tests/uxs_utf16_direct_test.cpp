// The one-pass UTF-16 of plain UTF-T text gives exactly the units the converter library's
// iterator gives, with and without padding, and refuses what the iterator must handle.
// ICU comes in through the program's own binding header, which sets how ICU declares itself.
#include "mb/uxs_icu.h"

#include <dlfcn.h>
#include <unicode/uset.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mb/utft/UxsConvert.h"
#include "mb/uxs_compare.h"
#include "mb/uxs_utf16_direct.h"
#include "uxs_text_fixture.h"

using namespace std::string_literals;

namespace {

using uxs_test::u;
using uxs_test::utft;

class Utf16DirectTest : public uxs_test::TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        useUtft();
    }
};

// The units the iterator pulls from a text with the comparison's settings.
std::vector<uint16_t> throughIterator(const std::string &text, int length, bool pad, int capacity) {
    constexpr int plain = UXS_CONVERT_NUL_ENDS_INPUT | UXS_CONVERT_NO_TERMINATOR;
    UxsConversionSettings settings{
        length, -1, capacity, pad ? plain | UXS_CONVERT_HOLD_BLANKS | UXS_CONVERT_PAD_BLANKS : plain, 0, 0, 0};
    UxsIteratorUxsToUtf16 it;
    UxsIteratorUxsToUtf16_Initialize(&it, u(text), &settings);
    std::vector<uint16_t> units;
    while (UxsIteratorUxsToUtf16_HasNext(&it)) units.push_back(UxsIteratorUxsToUtf16_GetNext(&it));
    UxsIteratorUxsToUtf16_Finalize(&it, &settings);
    return units;
}

// Pieces of texts: what the direct pass takes and what it must leave to the iterator.
const std::vector<std::string> &pieces() {
    static const std::vector<std::string> all = {
        "a",
        "Z",
        " ",
        "  ",
        "~",
        "\x7F",
        "0",
        std::string(1, '\0'),  // ASCII, blanks, NUL
        utft(0xE9),
        utft(0x4E2D),
        utft(0x0301),
        utft(0x20),
        utft(0xFFFD),
        utft(0x1F600),
        utft(0x10FFFF),
        utft(0xD800),
        utft(0xDFFF),
        utft(0),  // surrogates and 0: replaced by the iterator
        "\xE9",
        "\x80",
        "\xFF",  // one-byte characters above ASCII
        "\x9B",
        "\x9B\xBC",
        "\x9B\xBC\x80",  // cut-off forms
        "\x9B\x41\x42\x43",
        "\x9B\xA0\xC1\xC1",
        "\x9B\x9C\x80\xC1",  // other four-byte forms
    };
    return all;
}

TEST_F(Utf16DirectTest, AgreesWithTheIteratorOrRefuses) {
    std::mt19937 random(20261227);
    int taken = 0, refused = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        int n = static_cast<int>(random() % 7);
        for (int i = 0; i < n; ++i) text += pieces()[random() % pieces().size()];
        bool pad = random() % 2 == 0;
        int length = random() % 4 == 0 ? -1 : static_cast<int>(text.size());
        int bytes = length < 0 ? static_cast<int>(std::strlen(text.c_str())) : length;
        int capacity = pad ? bytes + static_cast<int>(random() % 5) : bytes;
        std::vector<uint16_t> direct(static_cast<size_t>(capacity) + 1);
        int count = uxs::utf16Direct(u(text), length, pad, direct.data(), capacity);
        if (count < 0) {
            ++refused;
            continue;
        }
        ++taken;
        direct.resize(static_cast<size_t>(count));
        EXPECT_EQ(direct, throughIterator(text, length, pad, length < 0 && !pad ? -1 : capacity))
            << "text of " << text.size() << " bytes, pad " << pad << ", length " << length;
    }
    EXPECT_GT(taken, 500);
    EXPECT_GT(refused, 500);
}

TEST_F(Utf16DirectTest, ComparisonGivesTheSameOrderAsThroughIterators) {
    // Texts that the direct pass takes and texts that it refuses, compared both ways round.
    const std::string texts[] = {
        "abc", "abd", "ab", "abc  ", "ab" + utft(0xE9), "ab\xE9", "ab" + utft(0xD800), utft(0x4E2D) + "x", "ABC", ""};
    for (const std::string &x : texts) {
        for (const std::string &y : texts) {
            int lx = static_cast<int>(x.size()), ly = static_cast<int>(y.size());
            int direct = UxsStringNNCmpWithPadding(u(x), u(y), lx, ly);
            int reverse = UxsStringNNCmpWithPadding(u(y), u(x), ly, lx);
            EXPECT_EQ(direct<0, reverse> 0) << x << " / " << y;
            EXPECT_EQ(direct == 0, reverse == 0) << x << " / " << y;
        }
    }
    EXPECT_EQ(UxsStringNNCmpWithPadding(u("abc  "), u("abc"), 5, 3), 0);
    EXPECT_LT(UxsStringNNCmp(u("abc"), u("abd"), 3, 3, 0), 0);
}

#define DIRECT_TEST_STRING(x) #x
#define DIRECT_TEST_EXPANDED(x) DIRECT_TEST_STRING(x)

// The characters a comparison may start at are outside the root collator's unsafe set, the
// set ICU itself backs up over when it leaves out an identical start.
TEST_F(Utf16DirectTest, SafeStartsAreOutsideTheRootCollatorsUnsafeSet) {
    void *i18n = dlopen("libicui18n.so." DIRECT_TEST_EXPANDED(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW);
    void *common = dlopen("libicuuc.so." DIRECT_TEST_EXPANDED(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW);
    ASSERT_NE(i18n, nullptr);
    ASSERT_NE(common, nullptr);
    auto open = reinterpret_cast<decltype(&ucol_open)>(dlsym(i18n, DIRECT_TEST_EXPANDED(ucol_open)));
    auto unsafeSet =
        reinterpret_cast<decltype(&ucol_getUnsafeSet)>(dlsym(i18n, DIRECT_TEST_EXPANDED(ucol_getUnsafeSet)));
    auto openEmpty = reinterpret_cast<decltype(&uset_openEmpty)>(dlsym(common, DIRECT_TEST_EXPANDED(uset_openEmpty)));
    auto contains = reinterpret_cast<decltype(&uset_contains)>(dlsym(common, DIRECT_TEST_EXPANDED(uset_contains)));
    auto closeSet = reinterpret_cast<decltype(&uset_close)>(dlsym(common, DIRECT_TEST_EXPANDED(uset_close)));
    auto closeCollator = reinterpret_cast<decltype(&ucol_close)>(dlsym(i18n, DIRECT_TEST_EXPANDED(ucol_close)));
    ASSERT_TRUE(open && unsafeSet && openEmpty && contains && closeSet && closeCollator);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, decltype(closeCollator)> root(open("root", &status), closeCollator);
    std::unique_ptr<USet, decltype(closeSet)> set(openEmpty(), closeSet);
    USet *unsafe = set.get();
    unsafeSet(root.get(), unsafe, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    for (uint32_t c = 1; c < 0x80; ++c) EXPECT_FALSE(contains(unsafe, static_cast<UChar32>(c))) << c;
    for (uint32_t c = 0x4E00; c <= 0x9FFF; ++c) EXPECT_FALSE(contains(unsafe, static_cast<UChar32>(c))) << c;
    // Accented letters decompose, so a comparison must not start at one.
    EXPECT_TRUE(contains(unsafe, 0xE9));
}

// Leaving out the identical start gives the order of ICU's comparison of the whole texts.
TEST_F(Utf16DirectTest, LeavingOutTheIdenticalStartKeepsTheWholeTextsOrder) {
    initialize_icuwrappers();
    UErrorCode status = U_ZERO_ERROR;
    // Kept for the process: the wrappers have no ucol_close.
    static UCollator *tertiary = ucol_open("root", &status);
    static UCollator *primary = ucol_open("root", &status);
    ucol_setStrength(primary, UCOL_PRIMARY);
    ASSERT_TRUE(U_SUCCESS(status));
    const std::string alphabet[] = {"a",           "b",          "A",          " ",          "-",          "l",
                                    "L",           utft(0xB7),   utft(0xE9),   "e",          utft(0x0301), utft(0x0300),
                                    utft(0x4E2D),  utft(0x4E2E), utft(0x30A2), utft(0x30FC), utft(0x0E40), utft(0x0E01),
                                    utft(0x1F600), "c",          "h",          utft(0x0327)};
    std::mt19937 random(1227);
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (int round = 0; round < 20000; ++round) {
        std::string start;
        for (int i = static_cast<int>(random() % 5); i > 0; --i) start += alphabet[random() % std::size(alphabet)];
        std::string x = start, y = start;
        for (int i = static_cast<int>(random() % 3); i > 0; --i) x += alphabet[random() % std::size(alphabet)];
        for (int i = static_cast<int>(random() % 3); i > 0; --i) y += alphabet[random() % std::size(alphabet)];
        int lx = static_cast<int>(x.size()), ly = static_cast<int>(y.size());
        int capacity = lx > ly ? lx : ly;
        std::vector<uint16_t> ux = throughIterator(x, lx, true, capacity), uy = throughIterator(y, ly, true, capacity);
        int whole = ucol_strcoll(tertiary, reinterpret_cast<const UChar *>(ux.data()), static_cast<int32_t>(ux.size()),
                                 reinterpret_cast<const UChar *>(uy.data()), static_cast<int32_t>(uy.size()));
        ASSERT_EQ(sign(UxsStringNNCmpWithPadding(u(x), u(y), lx, ly)), sign(whole)) << x << " / " << y;
        if (x.empty() || y.empty()) continue;  // the empty-string rules come before ICU
        ux = throughIterator(x, lx, false, lx);
        uy = throughIterator(y, ly, false, ly);
        whole = ucol_strcoll(primary, reinterpret_cast<const UChar *>(ux.data()), static_cast<int32_t>(ux.size()),
                             reinterpret_cast<const UChar *>(uy.data()), static_cast<int32_t>(uy.size()));
        ASSERT_EQ(sign(UxsStringNNICmp(u(x), u(y), lx, ly, 0)), sign(whole)) << x << " / " << y;
    }
}

}  // namespace
