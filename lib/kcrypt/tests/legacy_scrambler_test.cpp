// The legacy scrambler and its generator: every seed round-trips, escapes and limits hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kcrypt/kcrypt.h"

namespace {

// Scrambles with a chosen seed the way kelo_encrypt does, so that every seed is reached.
std::string scramble_with_seed(const std::string &body31, int seed) {
    // Seeding comes first and each character then draws one shift, so the result depends on the
    // seed and on the order of the characters.
    rnd_init(static_cast<unsigned>(seed));
    // The seed travels in front as a printable character: 0 becomes '!' (33) and 90 becomes '{'
    // (123).
    std::string out(1, static_cast<char>(seed + 33));
    for (char c : body31) {
        int v = static_cast<unsigned char>(c) + rand_shift();
        // Sums past 126 wrap round by 94, the number of codes from 33 to 126. With a shift of 10,
        // 'x' gives 120 + 10 = 130, which becomes 36, '$'.
        out += static_cast<char>(v < 127 ? v : v - 94);
    }
    return out;
}

std::string unscramble(const std::string &text) {
    char out[64];
    // A refusal becomes a text that no test expects, so it shows up as a failed comparison.
    return kelo_decrypt(text.c_str(), out, sizeof out) == 0 ? std::string(out) : "<refused>";
}

TEST(LegacyScrambler, EverySeedFromZeroToNinetyRoundTrips) {
    const std::string clear = "Pass~word!{}\\x";
    std::string body = clear;
    // Backslashes fill the body to 31, which with the seed character makes 32. The 14 clear
    // characters get 17 of them; decoding drops these trailing ones but keeps the one before the
    // x.
    body.append(31 - body.size(), '\\');
    for (int seed = 0; seed <= 90; ++seed) {
        SCOPED_TRACE(seed);
        std::string text = scramble_with_seed(body, seed);
        ASSERT_EQ(text.size(), 32u);
        for (char c : text) ASSERT_TRUE(c >= 33 && c <= 126);
        EXPECT_EQ(unscramble(text), clear);
    }
}

TEST(LegacyScrambler, EncryptGivesThirtyTwoPrintablesAndDecodes) {
    // Covers the empty text, one that fills all 31 places, a control character, a final backslash
    // that could pass for padding, bytes above 127 and a blank.
    const std::string texts[] = {"", "a", std::string(31, 'z'), "tab\there", "back\\", "\xe9t\xe9", "sp ace"};
    for (const std::string &t : texts) {
        SCOPED_TRACE(t);
        char out[33];
        ASSERT_EQ(kelo_encrypt(t.c_str(), out), 0);
        ASSERT_EQ(strlen(out), 32u);
        EXPECT_GE(out[0], '!');
        EXPECT_LE(out[0], '{');
        EXPECT_EQ(unscramble(out), t);
        char generic[64];
        // The general entry point returns the clear length, where kelo_decrypt returns 0 for
        // success.
        EXPECT_EQ(KeloGenericDecrypt(out, generic, sizeof generic, 0), static_cast<int>(t.size()));
    }
}

TEST(LegacyScrambler, LimitsAfterEscaping) {
    char out[33];
    EXPECT_EQ(kelo_encrypt(std::string(32, 'a').c_str(), out), -1);
    EXPECT_EQ(kelo_encrypt((std::string(28, 'a') + "\t").c_str(), out), -1);  // 28 + 4 > 31
    // 27 + 4 is exactly 31, the most that fits behind the seed character.
    EXPECT_EQ(kelo_encrypt((std::string(27, 'a') + "\t").c_str(), out), 0);
    // Unescaped this would be 29 characters and fit; it is the escape that takes it over the
    // limit.
    EXPECT_EQ(kelo_encrypt((std::string(28, 'a') + "\\").c_str(), out), -1);  // the final backslash escaped
}

TEST(LegacyScrambler, RefusesMalformedTexts) {
    char out[64];
    std::string good(32, 'A');
    EXPECT_EQ(kelo_decrypt(good.substr(0, 31).c_str(), out, sizeof out), -1);
    EXPECT_EQ(kelo_decrypt((good + "A").c_str(), out, sizeof out), -1);
    EXPECT_EQ(kelo_decrypt(("|" + good.substr(1)).c_str(), out, sizeof out), -1);  // seed 91
    EXPECT_EQ(kelo_decrypt(("{" + good.substr(1)).c_str(), out, sizeof out), 0);   // seed 90
    // A blank is code 32, one below the lowest character the scrambler writes.
    EXPECT_EQ(kelo_decrypt((good.substr(0, 31) + " ").c_str(), out, sizeof out), -1);
    EXPECT_EQ(kelo_decrypt(good.c_str(), out, 31), -1);
}

TEST(LegacyScrambler, UnescapeKeepsIncompleteEscapes) {
    // None of these is a whole escape: a lone '>', a '<' closed after one character, and a '<'
    // with two characters but no '>'. Decoding must hand them through unchanged.
    std::string body = "><x><12";
    body.append(31 - body.size(), '\\');
    EXPECT_EQ(unscramble(scramble_with_seed(body, 5)), "><x><12");
}

TEST(LegacyScrambler, SeedAndGeneratorRanges) {
    for (int i = 0; i < 20; ++i) {
        int s = get_seed();
        EXPECT_GE(s, 0);
        EXPECT_LE(s, 90);
    }
    rnd_init(7);
    for (int i = 0; i < 2000; ++i) {
        int r = rnd_ri(93);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 93);
        double d = rnd_01d();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
        ASSERT_GE(rnd_ned(2.0), 0.0);
    }
    // The same seed must restart the same sequence, because decoding rebuilds the shifts from
    // nothing but the seed character.
    rnd_init(40);
    unsigned a = rnd_u();
    rnd_init(40);
    EXPECT_EQ(rnd_u(), a);
}

TEST(LegacyScrambler, Encrypt64JoinsTwoScrambledTexts) {
    char key[33], out[65];
    ASSERT_EQ(kelo_encrypt("keytext", key), 0);
    ASSERT_EQ(kelo_encrypt64("clear", key, out), 0);
    ASSERT_EQ(strlen(out), 64u);
    EXPECT_EQ(unscramble(std::string(out + 32)), "clear");
    // The first half holds the key text followed by the first four characters of the second half,
    // which ties the two halves together.
    EXPECT_EQ(unscramble(std::string(out, 32)), "keytext" + std::string(out + 32, 4));
    EXPECT_EQ(kelo_encrypt64("clear", "short", out), -1);
}

}  // namespace
