// Multi-language value buffers: the check codes, merging an edited language and re-layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "al_1/mlvbuf.h"

namespace {

// The status byte is 0x40 plus the number of the language the text belongs to. 0x80 on top marks a
// text to be checked, and 0x7F stands for "und". It is an int so that values such as 0xC1 can be
// written in the tables.
struct Slot {
    std::string text;
    int status;
};

// Slots of text length len, each blank-padded and followed by its status byte.
std::string mlv(const std::vector<Slot> &slots, int len) {
    std::string buf;
    for (const auto &s : slots) {
        std::string t = s.text;
        // Pads with blanks, or cuts a longer text, so that each slot takes exactly len + 1 bytes
        // and the status bytes fall at fixed distances.
        t.resize(len, ' ');
        buf += t;
        buf += static_cast<char>(s.status);
    }
    return buf;
}

// One buffer and the code expected from each of the two checks, which differ in their treatment of
// text under "und".
struct CheckCase {
    const char *name;
    std::vector<Slot> slots;
    int plain;     // mlvbuf_has_error
    int database;  // mlvbuf_has_error_for_db
};

TEST(Mlvbuf, CheckCodes) {
    // A slot is a language's own text if its status names its own position, and a fallback if it
    // names another. With "abc" 0x40 and "xyz" 0x40, slot 1 falls back to language 0 but its text
    // differs, which gives 2; with "abc" in both it gives 0.
    const CheckCase cases[] = {
        {"one language with text", {{"abc", 0x40}}, 0, 0},
        {"status without 0x40", {{"abc", 0x00}}, 8, 8},
        {"empty with own indicator", {{"", 0x40}}, 6, 6},
        {"empty und", {{"", 0x7F}}, 0, 0},
        {"text under und", {{"abc", 0x7F}}, 0, 7},
        {"own texts", {{"abc", 0x40}, {"xyz", 0x41}}, 0, 0},
        {"fallback with a different text", {{"abc", 0x40}, {"xyz", 0x40}}, 2, 2},
        {"fallback with the base text", {{"abc", 0x40}, {"abc", 0x40}}, 0, 0},
        {"indicator outside the table", {{"abc", 0x40}, {"abc", 0x45}}, 9, 9},
        {"fallback to another language", {{"abc", 0x40}, {"x", 0x41}, {"x", 0x41}}, 1, 1},
        {"und while the base has a language", {{"abc", 0x40}, {"abc", 0x7F}}, 1, 1},
        {"und slots with different texts", {{"abc", 0x7F}, {"abc", 0x7F}, {"abd", 0x7F}}, 2, 7},
        {"own text to be checked", {{"abc", 0x40}, {"xyz", 0xC1}}, 0, 0},
        {"fallback copy marked", {{"abc", 0x40}, {"abc", 0xC0}}, 3, 3},
        {"base marked", {{"abc", 0xC0}, {"xyz", 0x41}}, 4, 4},
        {"empty and non-empty mixed", {{"abc", 0x40}, {"", 0x7F}}, 1, 1},
        {"empty and non-empty, own indicators", {{"abc", 0x40}, {"", 0x41}}, 5, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string buf = mlv(c.slots, 5);
        int n = static_cast<int>(c.slots.size());
        EXPECT_EQ(mlv::check(buf.data(), 5, n, false), c.plain);
        // The last argument selects the database rules. They reject text under "und" with 7, which
        // the plain check accepts if the texts agree.
        EXPECT_EQ(mlv::check(buf.data(), 5, n, true), c.database);
    }
}

TEST(Mlvbuf, NulTerminatedTextsAndNoLanguages) {
    // The explicit length keeps the NUL and the bytes behind it. Slot 1 is a fallback to slot 0,
    // and the two differ just behind the NUL.
    std::string buf = std::string("ab\0zz", 5) + "\x40" + std::string("ab\0qq", 5) + "\x40";
    // texts compare over the whole length, NUL or not
    EXPECT_EQ(mlv::check(buf.data(), 5, 2, false), 2);
    // A text that starts with NUL counts as empty whatever follows, and empty under "und" is
    // valid.
    std::string empty = std::string("\0xxxx", 5) + "\x7F";
    EXPECT_EQ(mlv::check(empty.data(), 5, 1, true), 0);
    EXPECT_EQ(mlv::check(buf.data(), 5, 0, false), 0);
    // without text every slot is only its status byte, and empty
    const char statuses[] = {0x7F, 0x7F};
    EXPECT_EQ(mlv::check(statuses, 0, 2, true), 0);
    // A negative text length is treated like 0.
    EXPECT_EQ(mlv::check(statuses, -3, 2, true), 0);
    // without the data-language table the process has no data languages
    EXPECT_EQ(mlvbuf_has_error(buf.data(), 5), 0);
}

TEST(Mlvbuf, StatusDescriptions) {
    EXPECT_STREQ(mlvbuf_status_description(0), "no error in mlv");
    EXPECT_STREQ(mlvbuf_status_description(6), "empty description implies language indicator \"und\"");
    EXPECT_STREQ(mlvbuf_status_description(9), "a language indicator of this multilanguage value is not valid");
    // Codes above 9 and below 0 share one text, so the function has an answer for any number.
    EXPECT_STREQ(mlvbuf_status_description(10), "missing a case label for input argument MLVStatus");
    EXPECT_STREQ(mlvbuf_status_description(-1), "missing a case label for input argument MLVStatus");
}

TEST(Mlvbuf, MergingTheBaseKeepsOwnTextsAndRefreshesFallbacks) {
    const int len = 4;
    std::string stored = mlv({{"old", 0x40}, {"alt", 0x41}, {"old", 0x40}}, len);
    // the editor changed the base; the other slots it sent are copies under "und"
    std::string edited = mlv({{"new", 0x40}, {"new", 0x7F}, {"new", 0x7F}}, len);
    std::string out(stored.size(), '\0');
    // The arguments are the stored value, the edited one, the result, the slot that was edited,
    // the text length and the number of languages.
    mlv::merge(stored.data(), edited.data(), out.data(), 0, len, 3);
    // Slot 1 keeps its own text but goes from 0x41 to 0xC1, since the base it belongs to has
    // changed. Slot 2 is a fallback and takes the new base text, and the "und" status the editor
    // sent is dropped.
    EXPECT_EQ(out, mlv({{"new", 0x40}, {"alt", 0xC1}, {"new", 0x40}}, len));
    EXPECT_EQ(mlv::check(out.data(), len, 3, true), 0);
    // the edited value itself is left as it was
    EXPECT_EQ(edited, mlv({{"new", 0x40}, {"new", 0x7F}, {"new", 0x7F}}, len));
}

TEST(Mlvbuf, MergingAnotherLanguageTakesOnlyItsSlot) {
    const int len = 4;
    std::string stored = mlv({{"base", 0x40}, {"base", 0x40}, {"drie", 0x42}}, len);
    std::string edited = mlv({{"base", 0x7F}, {"twee", 0x41}, {"base", 0x7F}}, len);
    std::string out(stored.size(), '\0');
    mlv::merge(stored.data(), edited.data(), out.data(), 1, len, 3);
    // The base keeps its stored 0x40 although the edit carried 0x7F for it. Slot 1 turns from a
    // fallback into a text of its own, and slot 2 is not touched.
    EXPECT_EQ(out, mlv({{"base", 0x40}, {"twee", 0x41}, {"drie", 0x42}}, len));
}

TEST(Mlvbuf, EditedSlotWithoutItsOwnIndicatorBecomesOwn) {
    const int len = 3;
    std::string stored = mlv({{"abc", 0x40}, {"abc", 0x40}}, len);
    std::string edited = mlv({{"abc", 0x40}, {"xyz", 0x7F}}, len);
    std::string out(stored.size(), '\0');
    mlv::merge(stored.data(), edited.data(), out.data(), 1, len, 2);
    // The edit sent 0x7F for slot 1; the result gets 0x40 + 1, because an edited text belongs to
    // the language it was entered for.
    EXPECT_EQ(out, mlv({{"abc", 0x40}, {"xyz", 0x41}}, len));
}

TEST(Mlvbuf, ExpandElements) {
    std::string in = mlv({{"ab", 0x40}, {"cdef", 0x41}}, 4);  // two 5-byte elements
    std::string out(16, '#');
    ASSERT_EQ(ml_expand_array_or_MLV(out.data(), 16, in.data(), 10, 2, 1), out.data());
    // Each 5-byte element grows to 16 / 2 = 8 bytes. With the last argument 1 the final byte is a
    // status, so it moves to the new end and the blanks go in front of it.
    EXPECT_EQ(out, std::string("ab     \x40") + "cdef   \x41");
    std::string array(12, '#');
    // With the last argument 0 there is no status byte, and the blanks follow the whole element.
    ASSERT_NE(ml_expand_array_or_MLV(array.data(), 12, "abcdef", 6, 2, 0), nullptr);
    EXPECT_EQ(array, "abc   def   ");
    // in place, from a buffer that starts with the input
    std::string inplace = "xyz" + std::string(5, '#');
    // Two elements of one byte each grow to four. The "y" has to be moved before the blanks behind
    // "x" are written, or it would be lost; the "z" lies outside the input length of 2.
    ASSERT_NE(ml_expand_array_or_MLV(inplace.data(), 8, inplace.data(), 2, 2, 0), nullptr);
    EXPECT_EQ(inplace, "x   y   ");
    // Null is returned if the elements would have to shrink, here from 3 bytes to 2, and for a
    // count of zero or a negative length.
    EXPECT_EQ(ml_expand_array_or_MLV(array.data(), 4, "abcdef", 6, 2, 0), nullptr);
    EXPECT_EQ(ml_expand_array_or_MLV(array.data(), 4, "abcdef", 6, 0, 0), nullptr);
    EXPECT_EQ(ml_expand_array_or_MLV(array.data(), 4, "abcdef", -6, 2, 0), nullptr);
}

TEST(Mlvbuf, LanguageIndicators) {
    // 0xC3 is language 3 with both the 0x40 bit and the 0x80 mark.
    char status = static_cast<char>(0xC3);
    EXPECT_EQ(mlvbuf_get_lang_ind(&status), 3);
    // Returns the previous language and writes 0x40 + 5, which also clears the 0x80 mark.
    EXPECT_EQ(mlvbuf_set_lang_ind(&status, 5), 3);
    EXPECT_EQ(static_cast<unsigned char>(status), 0x45);
    char und = 0x7F;
    // "und" names no language, so the second argument is returned; a status with a language
    // ignores it.
    EXPECT_EQ(mlvbuf_get_lang_ind_or_else(&und, 2), 2);
    EXPECT_EQ(mlvbuf_get_lang_ind_or_else(&status, 2), 5);
}

}  // namespace
