// Random patterns against glibc's regexec as the oracle of whether a text matches and
// where, the same patterns over four-byte characters against the one-byte results, and
// patterns with groups and back-references against glibc for the start and a reference
// backtracker for the end and the groups (glibc takes the longest match at the start, the
// matcher the first success of its longest-run-first search).
#include <gtest/gtest.h>
#include <regex.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "yy_1/yy_expr.h"
#include "yy_1/yy_internal.h"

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

// One item of a pattern as the reference backtracker reads it.
struct Item {
    enum Kind { ATOM, OPEN, CLOSE, BACKREF, END } kind;
    std::string members;  // ATOM: the characters it matches ("" for any)
    bool negated = false;
    int group = -1;
    int minimum = 1, maximum = 1;  // -1: no maximum
};

struct Model {
    std::string pattern;
    bool anchored = false;
    std::vector<Item> items;
    int groups = 0;
};

Model random_model(std::mt19937 &rng) {
    struct Atom {
        const char *text, *members;
        bool negated;
    } const atoms[] = {
        {"a", "a", false}, {"b", "b", false}, {".", "", false}, {"[ab]", "ab", false}, {"[^a]", "a", true}};
    struct Repeat {
        const char *text;
        int minimum, maximum;
    } const repeats[] = {{"", 1, 1},    {"", 1, 1},      {"*", 0, -1},   {"{1,2}", 1, 2},
                         {"{2}", 2, 2}, {"{0,}", 0, -1}, {"{0,1}", 0, 1}};
    Model m;
    m.anchored = rng() % 4 == 0;
    if (m.anchored) m.pattern += "^";
    auto atom = [&] {
        const Atom &a = atoms[rng() % 5];
        const Repeat &r = repeats[rng() % 7];
        m.pattern += std::string(a.text) + r.text;
        m.items.push_back({Item::ATOM, a.members, a.negated, -1, r.minimum, r.maximum});
    };
    int n = 1 + static_cast<int>(rng() % 5);
    for (int k = 0; k < n; ++k) {
        unsigned choice = rng() % 6;
        if (choice < 2 && m.groups < 3) {
            int g = m.groups++;
            m.pattern += "(";
            m.items.push_back({Item::OPEN, "", false, g});
            for (int inner = 1 + static_cast<int>(rng() % 2); inner > 0; --inner) atom();
            m.pattern += ")";
            m.items.push_back({Item::CLOSE, "", false, g});
        } else if (choice < 4 && m.groups > 0) {
            int g = static_cast<int>(rng() % static_cast<unsigned>(m.groups));
            bool star = rng() % 2 == 0;
            m.pattern += "\\" + std::to_string(g + 1) + (star ? "*" : "");
            m.items.push_back({Item::BACKREF, "", false, g, star ? 0 : 1, star ? -1 : 1});
        } else {
            atom();
        }
    }
    if (rng() % 4 == 0) {
        m.pattern += "$";
        m.items.push_back({Item::END, "", false, -1, 1, 1});
    }
    return m;
}

// Starred groups followed by starred back-references and one more item: patterns whose
// searches try many group states.
Model hard_model(std::mt19937 &rng) {
    const char *const members[] = {"a", "ab", ""};
    const char *const texts[] = {"a", "[ab]", "."};
    Model m;
    m.groups = 2 + static_cast<int>(rng() % 2);
    for (int g = 0; g < m.groups; ++g) {
        unsigned k = rng() % 3;
        m.pattern += std::string("(") + texts[k] + "*)";
        m.items.push_back({Item::OPEN, "", false, g});
        m.items.push_back({Item::ATOM, members[k], false, -1, 0, -1});
        m.items.push_back({Item::CLOSE, "", false, g});
    }
    for (int n = 2 + static_cast<int>(rng() % 4); n > 0; --n) {
        int g = static_cast<int>(rng() % static_cast<unsigned>(m.groups));
        m.pattern += "\\" + std::to_string(g + 1) + "*";
        m.items.push_back({Item::BACKREF, "", false, g, 0, -1});
    }
    if (rng() % 2 == 0) {
        m.pattern += "$";
        m.items.push_back({Item::END, "", false, -1, 1, 1});
    } else {
        m.pattern += "b";
        m.items.push_back({Item::ATOM, "b", false, -1, 1, 1});
    }
    return m;
}

// The matching rules written plainly: every repeat tries its longest run first and gives
// back one character (one copy of a group) at a time; the first success wins.
struct Reference {
    const Model &model;
    const std::string &text;
    size_t starts[3] = {}, ends[3] = {}, end = 0;
    long limit = -1, calls = 0;  // a limit ends the search, which then counts as over

    bool over() const { return limit >= 0 && calls > limit; }

    bool one(const Item &item, size_t pos) const {
        if (pos >= text.size()) return false;
        if (item.members.empty()) return true;
        return (item.members.find(text[pos]) != std::string::npos) != item.negated;
    }
    bool run(size_t i, size_t pos) {
        ++calls;
        if (over()) return false;
        if (i == model.items.size()) {
            end = pos;
            return true;
        }
        const Item &item = model.items[i];
        switch (item.kind) {
            case Item::OPEN:
                starts[item.group] = pos;
                return run(i + 1, pos);
            case Item::CLOSE:
                ends[item.group] = pos;
                return run(i + 1, pos);
            case Item::END:
                return pos == text.size() && run(i + 1, pos);
            case Item::BACKREF: {
                std::string copy = text.substr(starts[item.group], ends[item.group] - starts[item.group]);
                std::vector<size_t> ends_of_runs = {pos};
                while ((item.maximum < 0 || static_cast<int>(ends_of_runs.size()) <= item.maximum) && !copy.empty() &&
                       text.compare(ends_of_runs.back(), copy.size(), copy) == 0)
                    ends_of_runs.push_back(ends_of_runs.back() + copy.size());
                if (item.maximum == 1 && item.minimum == 1) {
                    if (copy.empty()) return run(i + 1, pos);
                    return ends_of_runs.size() > 1 && run(i + 1, ends_of_runs[1]);
                }
                for (size_t k = ends_of_runs.size(); k-- > 0;)
                    if (run(i + 1, ends_of_runs[k])) return true;
                return false;
            }
            case Item::ATOM: {
                size_t taken = 0;
                while ((item.maximum < 0 || static_cast<int>(taken) < item.maximum) && one(item, pos + taken)) ++taken;
                if (static_cast<int>(taken) < item.minimum) return false;
                for (size_t k = taken + 1; k-- > static_cast<size_t>(item.minimum);)
                    if (run(i + 1, pos + k)) return true;
                return false;
            }
        }
        return false;
    }
};

TEST(YyPatternModel, GroupsAndBackReferencesAgreeWithRegexecAndTheReference) {
    std::mt19937 rng(32);
    int matched = 0;
    for (int round = 0; round < 20000; ++round) {
        Model model = random_model(rng);
        std::string text;
        for (int n = static_cast<int>(rng() % 11); n > 0; --n) text += "aab"[rng() % 3];
        SCOPED_TRACE(model.pattern + " / " + text);
        regex_t re;
        ASSERT_EQ(regcomp(&re, model.pattern.c_str(), REG_EXTENDED), 0);
        regmatch_t whole[1];
        bool expected = regexec(&re, text.c_str(), 1, whole, 0) == 0;
        regfree(&re);

        yy_step_code buffer[512] = {};
        ASSERT_NE(yy_expr_compile_low_level(model.pattern.c_str(), buffer, buffer + sizeof buffer, 0), nullptr);
        int result = yy_expr_step(text.c_str(), buffer);
        ASSERT_EQ(result, expected ? 1 : 0);
        if (!expected) continue;
        ++matched;
        size_t start = static_cast<size_t>(loc1 - text.c_str());
        ASSERT_EQ(start, static_cast<size_t>(whole[0].rm_so));
        Reference reference{model, text};
        ASSERT_TRUE(reference.run(0, start));
        EXPECT_EQ(static_cast<size_t>(loc2 - text.c_str()), reference.end);
        for (int g = 0; g < model.groups; ++g) {
            SCOPED_TRACE(g + 1);
            EXPECT_EQ(static_cast<size_t>(braslist[g] - text.c_str()), reference.starts[g]);
            EXPECT_EQ(static_cast<size_t>(braelist[g] - text.c_str()), reference.ends[g]);
        }
        // The same over four-byte characters.
        std::string wide = widen(text);
        auto widened = [&](size_t pos) {
            return pos + 3 * static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(pos), 'b'));
        };
        yy_step_code wide_code[512] = {};
        ASSERT_NE(yy_expr_compile_low_level(widen(model.pattern).c_str(), wide_code, wide_code + sizeof wide_code, 0),
                  nullptr);
        ASSERT_EQ(yy_expr_step(wide.c_str(), wide_code), 1);
        EXPECT_EQ(static_cast<size_t>(loc1 - wide.c_str()), widened(start));
        EXPECT_EQ(static_cast<size_t>(loc2 - wide.c_str()), widened(reference.end));
        for (int g = 0; g < model.groups; ++g) {
            EXPECT_EQ(static_cast<size_t>(braslist[g] - wide.c_str()), widened(reference.starts[g]));
            EXPECT_EQ(static_cast<size_t>(braelist[g] - wide.c_str()), widened(reference.ends[g]));
        }
    }
    EXPECT_GT(matched, 5000);  // the rounds are not mostly failures
}

TEST(YyPatternModel, LongestRunFirstEndsWhereTheReferenceDoes) {
    // glibc ends this match at 7 (leftmost-longest); the first success of the search at 6.
    Model model;
    model.pattern = "(a*)(a*b)b*\\1*";
    model.items = {
        {Item::OPEN, "", false, 0},  {Item::ATOM, "a", false, -1, 0, -1}, {Item::CLOSE, "", false, 0},
        {Item::OPEN, "", false, 1},  {Item::ATOM, "a", false, -1, 0, -1}, {Item::ATOM, "b", false, -1, 1, 1},
        {Item::CLOSE, "", false, 1}, {Item::ATOM, "b", false, -1, 0, -1}, {Item::BACKREF, "", false, 0, 0, -1}};
    model.groups = 2;
    const std::string text = "aaaabba";
    Reference reference{model, text};
    ASSERT_TRUE(reference.run(0, 0));
    EXPECT_EQ(reference.end, 6u);
    yy_step_code buffer[512] = {};
    ASSERT_NE(yy_expr_compile_low_level(model.pattern.c_str(), buffer, buffer + sizeof buffer, 0), nullptr);
    ASSERT_EQ(yy_expr_step(text.c_str(), buffer), 1);
    EXPECT_EQ(loc1 - text.c_str(), 0);
    EXPECT_EQ(loc2 - text.c_str(), 6);
}

// Longer texts, where the matcher skips the run ends it has seen fail and, after many
// steps (which only patterns with back-references take here), marks failures per position
// stamped with the groups' state: the same answers as glibc, or as the reference for
// back-references (glibc takes seconds on some of them), also over four-byte characters.
TEST(YyPatternModel, LongTextsAgreeWithTheOracles) {
    std::mt19937 rng(77);
    int marked = 0;  // searches with back-references that went on to mark failures
    for (int round = 0; round < 600; ++round) {
        Model model = round % 3 == 0 ? hard_model(rng) : random_model(rng);
        std::string text;
        for (int n = 30 + static_cast<int>(rng() % 70); n > 0; --n) text += "aaab"[rng() % 4];
        if (rng() % 2 == 0) text += "c";
        SCOPED_TRACE(model.pattern + " / " + text);
        bool backrefs = model.pattern.find('\\') != std::string::npos;
        bool expected = false;
        size_t start = 0;
        if (!backrefs) {
            regex_t re;
            ASSERT_EQ(regcomp(&re, model.pattern.c_str(), REG_EXTENDED), 0);
            regmatch_t whole[1];
            expected = regexec(&re, text.c_str(), 1, whole, 0) == 0;
            regfree(&re);
            start = expected ? static_cast<size_t>(whole[0].rm_so) : 0;
        } else {
            Reference reference{model, text};
            reference.limit = 2000000;
            size_t last = model.anchored ? 0 : text.size();
            for (size_t at = 0; at <= last && !expected; ++at)
                if (reference.run(0, at)) expected = true, start = at;
            if (reference.over()) continue;
        }
        for (bool wide : {false, true}) {
            SCOPED_TRACE(wide ? "four-byte b" : "one-byte b");
            std::string subject = wide ? widen(text) : text;
            yy_step_code buffer[512] = {};
            std::string pattern = wide ? widen(model.pattern) : model.pattern;
            ASSERT_NE(yy_expr_compile_low_level(pattern.c_str(), buffer, buffer + sizeof buffer, 0), nullptr);
            ASSERT_EQ(yy_expr_step(subject.c_str(), buffer), expected ? 1 : 0);
            if (backrefs && yy::matcher_steps() > (1L << 16)) ++marked;
            if (!expected) continue;
            std::string before = text.substr(0, start);
            EXPECT_EQ(std::string(subject.c_str(), loc1), wide ? widen(before) : before);
        }
    }
    EXPECT_GT(marked, 0);
}

// A plain LIKE matcher of characters. Characters of the pattern: an index into the
// characters, or -1 for "%" and -2 for "_"; of the text: indices.
bool like_reference(const std::vector<int> &pattern, const std::vector<int> &text) {
    // at[j]: whether the pattern so far matches the first j characters of the text
    std::vector<char> at(text.size() + 1, 0);
    at[0] = 1;
    for (int item : pattern) {
        std::vector<char> next(text.size() + 1, 0);
        for (size_t j = 0; j <= text.size(); ++j) {
            if (item == -1)
                next[j] = at[j] || (j > 0 && next[j - 1]);
            else if (j > 0)
                next[j] = at[j - 1] && (item == -2 || item == text[j - 1]);
        }
        at = std::move(next);
    }
    return at[text.size()] != 0;
}

// LIKE patterns of "%", "_", one-byte and four-byte characters over texts that mix both
// (four-byte forms whose further bytes equal "a" or the lead byte among them) against a
// plain matcher of characters, in short texts and in long ones.
TEST(YyPatternModel, LikeOverFourByteCharactersAgreesWithTheReference) {
    const std::vector<std::string> characters = {"a", "b", WIDE_B, "\x9B\x21\x61\x61", "\x9B\x9B\x9B\x9B"};
    const std::string wildcards[] = {"%", "_"};
    std::mt19937 rng(4);
    int matched = 0;
    for (int round = 0; round < 6000; ++round) {
        bool long_text = round % 10 == 0;
        std::vector<int> pattern, text;
        std::string pattern_text, subject;
        for (int n = 1 + static_cast<int>(rng() % (long_text ? 9 : 6)); n > 0; --n) {
            unsigned choice = rng() % (long_text ? 4 : 3);
            int item = choice == 0 ? -2 : choice < 3 ? static_cast<int>(rng() % characters.size()) : -1;
            if (rng() % 3 == 0) item = -1;
            pattern.push_back(item);
            pattern_text += item < 0 ? wildcards[-1 - item] : characters[static_cast<size_t>(item)];
        }
        for (int n = static_cast<int>(rng() % (long_text ? 400 : 12)); n > 0; --n) {
            int c = static_cast<int>(rng() % characters.size());
            text.push_back(c);
            subject += characters[static_cast<size_t>(c)];
        }
        SCOPED_TRACE(::testing::PrintToString(pattern) + " / " + ::testing::PrintToString(text));
        yy_step_code buffer[512] = {};
        ASSERT_NE(yy_expr_compile_low_level_ansi_like_pattern(pattern_text.c_str(), buffer, buffer + sizeof buffer, 0),
                  nullptr);
        bool expected = like_reference(pattern, text);
        ASSERT_EQ(yy_expr_step(subject.c_str(), buffer), expected ? 1 : 0);
        matched += expected;
        if (expected) {
            EXPECT_EQ(loc1, subject.c_str());
            EXPECT_EQ(loc2, subject.c_str() + subject.size());
        }
    }
    EXPECT_GT(matched, 600);  // the rounds are not mostly failures
}

// A literal with or without "%" at either end (texts searched and compared as bytes) over
// texts that often hold it, also inside or across four-byte characters whose further bytes
// equal its own: against the reference, as the LIKE form and as the regular expression that
// the engine anchors.
TEST(YyPatternModel, LiteralSearchesAgreeWithTheReference) {
    const std::vector<std::string> characters = {
        "a", "b", " ", WIDE_B, "\x9B\x21\x61\x61", "\x9B\x9B\x9B\x9B", "\x9B\x61\x61\x9B"};
    std::mt19937 rng(61);
    int matched = 0;
    for (int round = 0; round < 6000; ++round) {
        std::vector<int> literal, text;
        for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n)
            literal.push_back(static_cast<int>(rng() % characters.size()));
        for (int n = static_cast<int>(rng() % 10); n > 0; --n)
            text.push_back(static_cast<int>(rng() % characters.size()));
        if (rng() % 2 == 0) text.insert(text.begin() + rng() % (text.size() + 1), literal.begin(), literal.end());
        const bool leading = rng() % 4 != 0, trailing = rng() % 4 != 0;
        std::vector<int> pattern;
        std::string like_text = leading ? "%" : "", regex_text = leading ? "^.*" : "^", subject;
        if (leading) pattern.push_back(-1);
        for (int c : literal) {
            pattern.push_back(c);
            like_text += characters[static_cast<size_t>(c)];
            regex_text += characters[static_cast<size_t>(c)];
        }
        if (trailing) pattern.push_back(-1);
        like_text += trailing ? "%" : "";
        regex_text += trailing ? ".*$" : "$";
        for (int c : text) subject += characters[static_cast<size_t>(c)];
        SCOPED_TRACE(::testing::PrintToString(pattern) + " / " + ::testing::PrintToString(text));
        const bool expected = like_reference(pattern, text);
        matched += expected;
        for (bool ansi : {true, false}) {
            yy_step_code buffer[512] = {};
            ASSERT_NE(
                ansi ? yy_expr_compile_low_level_ansi_like_pattern(like_text.c_str(), buffer, buffer + sizeof buffer, 0)
                     : yy_expr_compile_low_level(regex_text.c_str(), buffer, buffer + sizeof buffer, 0),
                nullptr);
            loc1 = loc2 = nullptr;
            ASSERT_EQ(yy_expr_step(subject.c_str(), buffer), expected ? 1 : 0) << ansi;
            if (expected) {
                EXPECT_EQ(loc1, subject.c_str());
                EXPECT_EQ(loc2, subject.c_str() + subject.size());
            }
        }
    }
    EXPECT_GT(matched, 1500);  // the rounds are not mostly failures
}

}  // namespace
