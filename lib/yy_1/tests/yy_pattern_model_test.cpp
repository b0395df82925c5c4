// Random patterns against glibc's regexec as the oracle of whether a text matches, and the
// same patterns over four-byte characters against the one-byte results.
#include <gtest/gtest.h>
#include <regex.h>

#include <random>
#include <string>

#include "yy_1/yy_expr.h"

namespace {

const char *const items[] = {"a", "b", ".", "[ab]", "[^a]", "[a-b]"};
const char *const repeats[] = {"", "", "*", "{1,2}", "{2}", "{0,}", "{0,1}"};
constexpr const char *WIDE_B = "\x9B\x41\x42\x43";

std::string random_pattern(std::mt19937 &rng) {
    std::string p;
    if (rng() % 4 == 0) p += "^";
    int n = 1 + static_cast<int>(rng() % 5);
    for (int k = 0; k < n; ++k) {
        p += items[rng() % 6];
        p += repeats[rng() % 7];
    }
    if (rng() % 4 == 0) p += "$";
    return p;
}

std::string random_text(std::mt19937 &rng) {
    std::string t;
    int n = static_cast<int>(rng() % 9);
    for (int k = 0; k < n; ++k) t += "ab"[rng() % 2];
    return t;
}

// Every "b" as one four-byte character.
std::string widen(const std::string &s) {
    std::string out;
    for (char c : s) out += c == 'b' ? std::string(WIDE_B) : std::string(1, c);
    return out;
}

int ours(const std::string &pattern, const std::string &text) {
    yy_step_code buffer[512] = {};
    if (yy_expr_compile_low_level(pattern.c_str(), buffer, buffer + sizeof buffer, 0) == nullptr) return -1;
    return yy_expr_step(text.c_str(), buffer);
}

TEST(YyPatternModel, MatchesAgreeWithRegexec) {
    std::mt19937 rng(18);
    for (int round = 0; round < 3000; ++round) {
        std::string pattern = random_pattern(rng), text = random_text(rng);
        SCOPED_TRACE(pattern + " / " + text);
        regex_t re;
        ASSERT_EQ(regcomp(&re, pattern.c_str(), REG_EXTENDED | REG_NOSUB), 0);
        int expected = regexec(&re, text.c_str(), 0, nullptr, 0) == 0 ? 1 : 0;
        regfree(&re);
        ASSERT_EQ(ours(pattern, text), expected);
        // [a-b] has no four-byte form: a range from a one-byte to a four-byte end is wider.
        if (pattern.find("[a-b]") == std::string::npos) {
            ASSERT_EQ(ours(widen(pattern), widen(text)), expected);
        }
    }
}

}  // namespace
