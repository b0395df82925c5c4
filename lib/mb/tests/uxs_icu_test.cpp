// The ICU binding and the character iterator over UXS text: the adapter must behave like
// ICU's own iterator over the same text in UTF-16, whatever the order of calls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <vector>

#include "mb/uxs_icu.h"
#include "temp_dir.h"
#include "uxs_text_fixture.h"

namespace {

using uxs_test::u;
using uxs_test::utft;

// Lays a UCharIterator over UXS text and compares its answers with literal values or with ICU's
// string iterator over the same text in UTF-16. The chain is built in start(): text_ holds the
// bytes, uxs_ walks them under settings_, and it_ is bound to uxs_, so these members have to stay
// in place while it_ is used. The conversion in utf16() supplies the reference units for the
// random walks. A second start() in one test needs a finalize first, and TearDown() closes the
// last one. The death test at the end stands apart from the fixture and covers a failed binding.
class IcuIteratorTest : public uxs_test::TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        useUtft();
    }
    void start(const std::string &text) {
        settings_ = {-1, -1, -1, UXS_CONVERT_NUL_ENDS_INPUT | UXS_CONVERT_NO_TERMINATOR, 0, 0, 0};
        text_ = text;
        UxsIteratorUxsToUtf16_Initialize(&uxs_, u(text_), &settings_);
        uiter_setUxsIteratorUxsToUtf16(&it_, &uxs_);
    }
    void TearDown() override {
        // The flags are zero until start() sets them, so tests that never call it skip the
        // finalize, while an iterator over empty text is still closed.
        if (!text_.empty() || settings_.flags != 0) UxsIteratorUxsToUtf16_Finalize(&uxs_, &settings_);
        TextTest::TearDown();
    }
    std::vector<UChar> utf16(const std::string &text) {
        // Two units for each input byte plus two leave room to spare, and keep the buffer from
        // being empty when the text is.
        std::vector<uint16_t> out(text.size() * 2 + 2);
        UxsConversionSettings s{-1, -1, static_cast<int32_t>(out.size()), UXS_CONVERT_NUL_ENDS_INPUT, 0, 0, 0};
        int n = UxsConvertUxsToUtf16(u(text), out.data(), &s);
        EXPECT_GE(n, 0);
        // A negative result marks a failed conversion; taking it as 0 gives an empty vector
        // instead of a range that ends before it begins.
        return std::vector<UChar>(out.begin(), out.begin() + (n < 0 ? 0 : n));
    }

    std::string text_;
    UxsConversionSettings settings_{};
    UxsIteratorUxsToUtf16 uxs_{};
    UCharIterator it_{};
};

TEST_F(IcuIteratorTest, BindingTwiceChangesNothing) {
    initialize_icuwrappers();
    ASSERT_TRUE(uxs::icuBound());
    initialize_icuwrappers();
    EXPECT_TRUE(uxs::icuBound());
    EXPECT_EQ(u_charType(0x41), U_UPPERCASE_LETTER);
}

TEST_F(IcuIteratorTest, EmptyText) {
    start("");
    EXPECT_FALSE(it_.hasNext(&it_));
    EXPECT_EQ(it_.current(&it_), U_SENTINEL);
    EXPECT_EQ(it_.getIndex(&it_, UITER_LENGTH), 0);
    EXPECT_EQ(it_.next(&it_), U_SENTINEL);
    EXPECT_EQ(it_.previous(&it_), U_SENTINEL);
}

TEST_F(IcuIteratorTest, LengthDuringIterationKeepsThePosition) {
    start("ab" + utft(0xE9) + "de");
    for (UChar32 expected : {U'a', U'b', U'\u00E9'}) EXPECT_EQ(it_.next(&it_), expected);
    // Asking for the length must not move the iterator. Three units are read, the length is 5, and
    // the index is still 3; previous() then steps back to 2 and returns the accented letter once
    // more.
    EXPECT_EQ(it_.getIndex(&it_, UITER_LENGTH), 5);
    EXPECT_EQ(it_.getIndex(&it_, UITER_CURRENT), 3);
    EXPECT_EQ(it_.previous(&it_), 0xE9);
    EXPECT_EQ(it_.next(&it_), 0xE9);
    EXPECT_EQ(it_.next(&it_), 'd');
    EXPECT_EQ(it_.move(&it_, 0, UITER_START), 0);
    EXPECT_EQ(it_.current(&it_), 'a');
    // One before the limit of 5 is index 4, so next() returns the last letter and leaves nothing
    // to read.
    EXPECT_EQ(it_.move(&it_, -1, UITER_LIMIT), 4);
    EXPECT_EQ(it_.next(&it_), 'e');
    EXPECT_FALSE(it_.hasNext(&it_));
}

TEST_F(IcuIteratorTest, NullRecordsAreHarmless) {
    uiter_setUxsIteratorUxsToUtf16(nullptr, &uxs_);
    UCharIterator none;
    // Binding to no UXS iterator still fills the record with callable functions. They answer 0,
    // not U_SENTINEL, so a loop that waits for the sentinel would not end on such a record.
    uiter_setUxsIteratorUxsToUtf16(&none, nullptr);
    EXPECT_EQ(none.context, nullptr);
    EXPECT_EQ(none.next(&none), 0);
    EXPECT_EQ(none.getIndex(&none, UITER_LENGTH), 0);
    EXPECT_FALSE(none.hasNext(&none));
}

// Random walks: every answer of the adapter equals that of ICU's string iterator.
TEST_F(IcuIteratorTest, RandomWalksAgreeWithIcusStringIterator) {
    // The fixed seed repeats the same walks on every run, so a reported round and step can be
    // reproduced.
    std::mt19937 random(7);
    const std::vector<std::string> pieces = {"a", "Z", " ", utft(0xE9), utft(0x4E2D), utft(0x301), "\x7f"};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        // Zero to eight pieces, so empty texts come up as well.
        int n = static_cast<int>(random() % 9);
        for (int i = 0; i < n; ++i) text += pieces[random() % pieces.size()];
        // start() overwrites uxs_ and settings_, so the previous round is finalized first; round 0
        // has nothing to close.
        if (round > 0) UxsIteratorUxsToUtf16_Finalize(&uxs_, &settings_);
        start(text);
        std::vector<UChar> units = utf16(text);
        UCharIterator reference;
        // ICU keeps the pointer and does not copy, so units has to live until the walk ends.
        uiter_setString(&reference, units.data(), static_cast<int32_t>(units.size()));
        // Both iterators take the same step, so a position that drifts apart in one step shows in
        // the answers of later ones.
        for (int step = 0; step < 30; ++step) {
            int op = static_cast<int>(random() % 7);
            int32_t delta = static_cast<int32_t>(random() % 9) - 3;
            auto origin = static_cast<UCharIteratorOrigin>(random() % 5);
            SCOPED_TRACE(testing::Message() << "round " << round << " step " << step << " op " << op);
            switch (op) {
                case 0:
                    EXPECT_EQ(it_.next(&it_), reference.next(&reference));
                    break;
                case 1:
                    EXPECT_EQ(it_.previous(&it_), reference.previous(&reference));
                    break;
                case 2:
                    EXPECT_EQ(it_.current(&it_), reference.current(&reference));
                    break;
                case 3:
                    EXPECT_EQ(it_.hasNext(&it_), reference.hasNext(&reference));
                    break;
                case 4:
                    EXPECT_EQ(it_.hasPrevious(&it_), reference.hasPrevious(&reference));
                    break;
                case 5:
                    // Steps run from -3 to 5. Counted from the start, a negative one is raised to
                    // 0; from the current position, the limit or the length it stays negative.
                    if (origin == UITER_ZERO || origin == UITER_START) delta = delta < 0 ? 0 : delta;
                    EXPECT_EQ(it_.move(&it_, delta, origin), reference.move(&reference, delta, origin));
                    break;
                default:
                    EXPECT_EQ(it_.getIndex(&it_, origin), reference.getIndex(&reference, origin));
            }
        }
    }
}

// The binding is process-wide: the dying call runs in a freshly started copy of the tests.
TEST(IcuBinding, MissingFunctionEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zamo_test::TempDir dir;
    // A library that is not ICU under ICU's common name.
    const char *other = "/lib/x86_64-linux-gnu/libz.so.1";
    ASSERT_EQ(symlink(other, dir.file("libicuuc.so").c_str()), 0);
    // The variable is set inside the statement, so it changes the child's environment and not that
    // of the other tests. The first ICU call there triggers the binding.
    EXPECT_EXIT(
        {
            setenv("QVE_SHLIB", dir.path().c_str(), 1);
            UErrorCode status = U_ZERO_ERROR;
            ucol_open("root", &status);
        },
        testing::ExitedWithCode(1), "Failed resolve all needed ICU symbols");
}

}  // namespace
