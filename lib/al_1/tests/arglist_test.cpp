// Argument vectors: splitting rules, quotes, empty arguments, vector layout and caller buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "al_1/arglist.h"
#include "al_1/mal_state.h"

namespace {

using Args = std::vector<std::string>;

// Copies the strings, so the result outlives destroy_arglist; a null vector gives an empty list,
// the same as a vector holding just the null.
Args to_vector(char **v) {
    Args out;
    for (; v && *v; ++v) out.emplace_back(*v);
    return out;
}

// An empty argument arises before a leading separator or between two, but not after a trailing
// one: ",a" gives two arguments, "a," one. Blanks are stripped at the end of an argument only if
// they are separators too, hence "a " in the seventh case. With ARGS_QUOTES a quote opens only at
// the start of an argument and closes only before a separator or the end, so "'a'b c'" stays whole
// while "x'y z'" is split.
TEST(Arglist, SplittingRules) {
    struct Case {
        const char *text;
        const char *separators;
        const char *blanks;
        int flags;
        Args expected;
    } cases[] = {
        {"a,,b", ",", "", 0, {"a", "", "b"}},
        {"a,,b", ",", "", ARGS_SKIP_EMPTY, {"a", "b"}},
        {",a", ",", "", 0, {"", "a"}},
        {"a,", ",", "", 0, {"a"}},
        {"a , b", " ,", " ", 0, {"a", "b"}},
        {"a ,, b", " ,", " ", 0, {"a", "", "b"}},
        {" a , b", ",", " ", 0, {"a ", "b"}},
        {"  ab  'c d'  e", " \t", " \t", ARGS_SKIP_EMPTY | ARGS_QUOTES, {"ab", "'c d'", "e"}},
        {"'c d'", " ", " ", 0, {"'c", "d'"}},
        {"\"x 'y\" z", " ", " ", ARGS_QUOTES, {"\"x 'y\"", "z"}},
        {"'a'b c' d", " ", " ", ARGS_QUOTES, {"'a'b c'", "d"}},
        {"'open end", " ", " ", ARGS_QUOTES, {"'open end"}},
        {"x'y z'", " ", " ", ARGS_QUOTES, {"x'y", "z'"}},
        {"one\ttwo", " \t", " \t", 0, {"one", "two"}},
    };
    for (const Case &c : cases) {
        int count = -1;
        char **v = make_arglist_ext(c.text, c.separators, c.blanks, c.flags, &count);
        EXPECT_EQ(to_vector(v), c.expected) << c.text;
        EXPECT_EQ(count, static_cast<int>(c.expected.size())) << c.text;
        destroy_arglist(v);
    }
}

TEST(Arglist, NoArgumentsGiveNull) {
    // Starting at -1 shows that the count is set to 0 even though no vector is returned.
    int count = -1;
    EXPECT_EQ(make_arglist_ext(nullptr, ",", "", 0, &count), nullptr);
    EXPECT_EQ(make_arglist_ext("", ",", "", 0, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(split_string("   \t "), nullptr);
    EXPECT_EQ(make_arglist(",,", ",", "", 1), nullptr);
    destroy_arglist(nullptr);
}

TEST(Arglist, OneBlockWithPointersNullAndCopy) {
    const char *text = "alpha beta gamma delta";
    char **v = make_arglist(text, " ", " ", 0);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(to_vector(v), (Args{"alpha", "beta", "gamma", "delta"}));
    EXPECT_EQ(v[4], nullptr);
    char *copy = reinterpret_cast<char *>(v + 5);
    EXPECT_EQ(v[0], copy) << "the copy follows the pointers and the null";
    // The copy keeps the offsets of the text: alpha takes 0 to 5 with its NUL, beta 6 to 10, gamma
    // 11 to 16, so delta starts at 17.
    EXPECT_EQ(v[3], copy + 17);
    EXPECT_STREQ(text, "alpha beta gamma delta") << "the caller's text is untouched";
    EXPECT_TRUE(mal_id_is_in_use(0));
    destroy_arglist(v);
}

TEST(Arglist, ManyArgumentsFitTheirBlock) {
    // Sized by the real pointer size: many short arguments need more than 4 bytes each.
    std::string text;
    // The final blank adds no argument. With 8-byte pointers the block needs 5001 * 8 bytes for
    // the pointers and 10001 for the copy.
    for (int i = 0; i < 5000; ++i) text += "x ";
    char **v = split_string(text.c_str());
    ASSERT_NE(v, nullptr);
    int n = 0;
    while (v[n]) {
        ASSERT_STREQ(v[n], "x");
        ++n;
    }
    EXPECT_EQ(n, 5000);
    destroy_arglist(v);
}

TEST(Arglist, CallerVectors) {
    char *vector[4];
    char buffer[16];
    char text[] = "a b c";
    int count = -1;
    // Three arguments and the closing null fill the four slots exactly; the buffer takes the
    // text's five characters and the NUL, so six bytes are the least it can have.
    ASSERT_EQ(fill_arglist_ext(vector, 4, buffer, sizeof buffer, text, " ", " ", 0, &count), vector);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(to_vector(vector), (Args{"a", "b", "c"}));
    EXPECT_EQ(vector[0], buffer);
    EXPECT_STREQ(text, "a b c") << "split in the buffer, not in the text";
    EXPECT_EQ(fill_arglist_ext(vector, 3, buffer, sizeof buffer, text, " ", " ", 0, &count), nullptr)
        << "no room for the null";
    EXPECT_EQ(fill_arglist(vector, 4, buffer, 5, text, " ", " ", 0), nullptr) << "length not below the buffer size";
    EXPECT_EQ(fill_arglist(vector, 4, buffer, 6, text, " ", " ", 0), vector);

    char in_place[] = "k=v;;w";
    // There is no buffer here: the arguments point into the caller's own array, which must
    // therefore be writable and outlive the vector.
    EXPECT_EQ(modify_arglist(vector, 4, in_place, ";", "", 1), vector);
    EXPECT_EQ(to_vector(vector), (Args{"k=v", "w"}));
    EXPECT_EQ(vector[0], in_place);
    char again[] = "p;;q";
    EXPECT_EQ(modify_arglist_ext(vector, 4, again, ";", "", 0, &count), vector);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(to_vector(vector), (Args{"p", "", "q"}));
}

TEST(Arglist, CountingPassMeasuresWithoutWriting) {
    char text[] = "a,b";
    int length = 0;
    // A null vector asks for the count and the text length alone, so a caller can size its block
    // before the pass that splits.
    EXPECT_EQ(enumerateArgs(text, ",", "", 0, nullptr, &length), 2);
    EXPECT_EQ(length, 3);
    EXPECT_STREQ(text, "a,b");
}

}  // namespace
