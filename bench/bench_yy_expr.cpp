// The expression engine beside its peers: pattern matching against glibc regexec, LIKE
// against sqlite3_strlike (also a chain of "%" over 32 KB, beside glibc's regexec of the same
// pattern), and a compiled range check against a prepared SQLite BETWEEN.
#include <benchmark/benchmark.h>
#include <regex.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "yy_1/yy_expr.h"

namespace {

// A kilobyte of words with the subject near its end.
std::string haystack(const std::string &subject) {
    // The filler is 42 characters long, so 24 copies make 1,008 and the subject starts at that
    // offset. Its "12" gives digit patterns a false start, and a LIKE pattern below looks for it.
    std::string text;
    while (text.size() < 1000) text += "lorem ipsum dolor sit amet 12 consectetur ";
    return text + subject + " tail";
}

// One row's pattern for both engines. The two spellings must mean the same, or the timings do not
// compare.
struct PatternCase {
    const char *ours;   // this engine's syntax
    const char *posix;  // POSIX extended syntax
    std::string text;
};

const std::vector<PatternCase> &pattern_cases() {
    // Built on the first call and kept, so the references and c_str pointers the benchmarks hold
    // stay valid.
    static const std::vector<PatternCase> cases = {
        {"needle", "needle", haystack("needle")},
        {"[0-9]{3}-[0-9]{4}", "[0-9]{3}-[0-9]{4}", haystack("555-1234")},
        {"^[a-z]*@[a-z]*\\.com$", "^[a-z]*@[a-z]*\\.com$", "someone@example.com"},
        {"x.*y.*z", "x.*y.*z", haystack("xay b z")},
    };
    return cases;
}

void BM_Pattern_yy(benchmark::State &state) {
    // The argument is used as an index without a check, so the ranges registered at the end must
    // fit the table.
    const PatternCase &c = pattern_cases()[static_cast<size_t>(state.range(0))];
    yy_step_code buffer[1024] = {};
    // Compiled before the loop, so only matching is timed. After SkipWithError the loop makes no
    // pass, and a pattern that failed to compile is never run.
    if (yy_expr_compile_low_level(c.ours, buffer, buffer + sizeof buffer, 0) == nullptr) state.SkipWithError("compile");
    for (auto _ : state) benchmark::DoNotOptimize(yy_expr_step(c.text.c_str(), buffer));
    state.SetLabel(c.ours);
}

void BM_Pattern_regexec(benchmark::State &state) {
    const PatternCase &c = pattern_cases()[static_cast<size_t>(state.range(0))];
    regex_t re;
    if (regcomp(&re, c.posix, REG_EXTENDED) != 0) state.SkipWithError("regcomp");
    // Asks regexec for the position of the whole match, not just for a yes or no.
    regmatch_t m[1];
    for (auto _ : state) benchmark::DoNotOptimize(regexec(&re, c.text.c_str(), 1, m, 0));
    regfree(&re);
    state.SetLabel(c.posix);
}

struct LikeCase {
    const char *pattern;
    std::string text;
};

const std::vector<LikeCase> &like_cases() {
    // The cases differ in how far a matcher must look: a prefix settled at the start, a word near
    // the end, a mix of wildcards, and a word that is absent, which takes the whole text to rule
    // out.
    static const std::vector<LikeCase> cases = {
        {"lorem%", haystack("x")},
        {"%needle%", haystack("needle")},
        {"l_rem%12%tail", haystack("x")},
        {"%nomatch%", haystack("x")},
    };
    return cases;
}

void BM_Like_yy(benchmark::State &state) {
    const LikeCase &c = like_cases()[static_cast<size_t>(state.range(0))];
    yy_step_code buffer[1024] = {};
    yy_expr_compile_low_level_ansi_like_pattern(c.pattern, buffer, buffer + sizeof buffer, 0);
    for (auto _ : state) benchmark::DoNotOptimize(yy_expr_step(c.text.c_str(), buffer));
    state.SetLabel(c.pattern);
}

void BM_Like_sqlite3_strlike(benchmark::State &state) {
    const LikeCase &c = like_cases()[static_cast<size_t>(state.range(0))];
    // SQLite interprets the pattern anew in every call, whereas the row above runs a compiled one.
    // The final 0 means no escape character.
    for (auto _ : state) benchmark::DoNotOptimize(sqlite3_strlike(c.pattern, c.text.c_str(), 0));
    state.SetLabel(c.pattern);
}

// Several "%" over 32 KB that holds none of the last character: every "%" gives back its
// run, and the matcher must not try each end again for each earlier one. Text 0 is one-byte
// characters; text 1 mixes in four-byte ones (a classic form whose further bytes are "a"),
// which the peers get as the same characters in UTF-8.
const char *const kManyPercent = "%a%a%a%b";
// Whole units only, so no character is cut at the limit. The limit counts bytes: the mixed text
// holds 5,461 units of six bytes in the classic form and 6,553 units of five in UTF-8. No unit
// contains "b", so the pattern always fails.
std::string many_percent_text(int mixed, const std::string &wide) {
    const std::string unit = mixed ? "a" + wide + "x" : "a";
    std::string text;
    while (text.size() + unit.size() <= 32 * 1024) text += unit;
    return text;
}
const std::string &many_percent_uxs(int mixed) {
    // The last two bytes of the wide character equal "a", so a matcher going byte by byte would
    // see three of them in a unit that has one.
    static const std::string texts[] = {many_percent_text(0, ""), many_percent_text(1, "\x9B\x21\x61\x61")};
    return texts[mixed];
}
const std::string &many_percent_utf8(int mixed) {
    static const std::string texts[] = {many_percent_text(0, ""), many_percent_text(1, "\xE2\x82\xAC")};
    return texts[mixed];
}

void BM_LikeManyPercent_yy(benchmark::State &state) {
    yy_step_code buffer[1024] = {};
    yy_expr_compile_low_level_ansi_like_pattern(kManyPercent, buffer, buffer + sizeof buffer, 0);
    const std::string &text = many_percent_uxs(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(yy_expr_step(text.c_str(), buffer));
    state.SetLabel(kManyPercent);
}

void BM_LikeManyPercent_sqlite3_strlike(benchmark::State &state) {
    const std::string &text = many_percent_utf8(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(sqlite3_strlike(kManyPercent, text.c_str(), 0));
    state.SetLabel(kManyPercent);
}

void BM_LikeManyPercent_regexec(benchmark::State &state) {
    regex_t re;
    // LIKE must cover the whole text, hence the anchors; each "%" becomes ".*". REG_NOSUB limits
    // the answer to match or no match, which is all LIKE gives.
    if (regcomp(&re, "^.*a.*a.*a.*b$", REG_EXTENDED | REG_NOSUB) != 0) state.SkipWithError("regcomp");
    const std::string &text = many_percent_utf8(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(regexec(&re, text.c_str(), 0, nullptr, 0));
    regfree(&re);
    state.SetLabel("^.*a.*a.*a.*b$");
}

// The same range check in its two usual spellings.
const char *const range_expressions[] = {"$$ >= 1 and $$ <= 5", "$$ in [1, 5]"};

void BM_Range_yy(benchmark::State &state) {
    const char *expression = range_expressions[state.range(0)];
    // The compiled code belongs to this function and is released after the loop.
    yy_expr_code *code = yy_expr_compile(expression, yy_expr_runtime_alloc);
    int value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(yy_b_express(code, YY_INTEGER, value));
        // Runs through 0 to 7 and starts over, so 1 to 5 pass the check and 0, 6 and 7 fail it.
        // The SQLite row uses the same sequence.
        value = (value + 1) & 7;
    }
    yy_free_express(code);
    state.SetLabel(expression);
}

void BM_Range_sqlite(benchmark::State &state) {
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_stmt *stmt = nullptr;
    // Prepared once, like the compiled expression; no table is involved, so no row lookup is
    // timed.
    sqlite3_prepare_v2(db, "SELECT ? BETWEEN 1 AND 5", -1, &stmt, nullptr);
    int value = 0;
    for (auto _ : state) {
        sqlite3_bind_int(stmt, 1, value);
        sqlite3_step(stmt);
        benchmark::DoNotOptimize(sqlite3_column_int(stmt, 0));
        // Must follow the reading of the column, as it ends the current row, and must precede the
        // next bind, which SQLite refuses on a statement still in progress.
        sqlite3_reset(stmt);
        value = (value + 1) & 7;
    }
    // Before the close, which fails while a statement is still open.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

void quiet(const char *) {}
// A namespace-scope initialiser, so the empty handler is in place before main starts the
// benchmarks. The comma expression merely gives the variable a value to hold.
const bool silenced = (yy_set_message_func(quiet), true);

}  // namespace

// The arguments 0 to 3 are indexes into pattern_cases. A new case runs only once this range and
// the one for regexec are widened.
BENCHMARK(BM_Pattern_yy)->DenseRange(0, 3);
BENCHMARK(BM_Pattern_regexec)->DenseRange(0, 3);
BENCHMARK(BM_Like_yy)->DenseRange(0, 3);
BENCHMARK(BM_Like_sqlite3_strlike)->DenseRange(0, 3);
BENCHMARK(BM_LikeManyPercent_yy)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LikeManyPercent_sqlite3_strlike)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LikeManyPercent_regexec)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
// Selects the spelling from range_expressions; the SQLite row has just one and takes no argument.
BENCHMARK(BM_Range_yy)->DenseRange(0, 1);
BENCHMARK(BM_Range_sqlite);
