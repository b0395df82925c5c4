// LIKE by the pattern engine of the expression language, compiled and matched as the engine
// does: the ANSI form with its escape, the regular-expression form anchored at both ends; and
// as the classic evaluator does, where the regular expression searches.
#include "engine_functions.h"

#include "yy_1/yy_expr.h"

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

namespace msqlite {

namespace {

constexpr size_t kWorkArea = 16384;

void drop_message(const char *) {}

// The compilers report their errors as messages too; here they become the error.
class QuietCompiler {
public:
    QuietCompiler() : previous_(yy_set_message_func(drop_message)) {}
    ~QuietCompiler() { yy_set_message_func(previous_); }
    QuietCompiler(const QuietCompiler &) = delete;
    QuietCompiler &operator=(const QuietCompiler &) = delete;

private:
    yy_message_fn previous_;
};

// The last pattern compiled: a constant pattern is compiled once, not per row.
struct Compiled {
    bool ansi = false, anchored = false;
    int escape = -1;
    std::string pattern;
    std::vector<unsigned char> code;
    bool valid = false;
};

// 0, or the pattern engine's error code.
int compile(bool ansi, bool anchored, std::string_view pattern, int escape, std::vector<unsigned char> &code) {
    const QuietCompiler quiet;
    code.assign(kWorkArea, 0);
    unsigned char *limit = code.data() + kWorkArea - 1;
    unsigned char *end = nullptr;
    if (ansi) {
        std::string text(pattern);
        end = yy_expr_compile_low_level_ansi_like_pattern(text.c_str(), code.data(), limit, escape);
    } else {
        std::string text = anchored ? "^" + std::string(pattern) + "$" : std::string(pattern);
        end = yy_expr_compile_low_level(text.c_str(), code.data(), limit, 0);
    }
    if (end == nullptr) return expr_err ? expr_err : -1;
    code.resize(size_t(end - code.data()));
    return 0;
}

EngineError engine_fault(int err) {
    if (err == 61) return EngineError{"22025", 325, native_text(325)};
    return EngineError{"QP999", 215, native_text(215)};
}

std::optional<EngineError> escape_of(std::string_view escape, int &out) {
    if (escape.size() != 1) return EngineError{"22019", 319, native_text(319)};
    out = static_cast<unsigned char>(escape[0]);
    return std::nullopt;
}

std::string_view text_of(sqlite3_value *v) {
    auto p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return {p ? p : "", size_t(sqlite3_value_bytes(v))};
}

// Matches `subject` against the pattern, compiling it unless it was the last one; the
// result or, after `fault` was called, nothing.
std::optional<bool> matches(sqlite3_context *c, sqlite3_value *subject, std::string_view pattern, bool ansi,
                            bool anchored, int escape, const std::function<void(int)> &fault) {
    static Compiled last;
    if (!last.valid || last.ansi != ansi || last.anchored != anchored || last.escape != escape ||
        last.pattern != pattern) {
        last.valid = false;
        if (int err = compile(ansi, anchored, pattern, escape, last.code)) {
            fault(err);
            return std::nullopt;
        }
        last.ansi = ansi, last.anchored = anchored, last.escape = escape, last.pattern = std::string(pattern);
        last.valid = true;
    }
    auto text = reinterpret_cast<const char *>(sqlite3_value_text(subject));
    int matched = yy_expr_step(text ? text : "", last.code.data());
    if (matched < 0) {
        raise_engine_error(c, "QP999", 215, "Regular expression too complex");
        return std::nullopt;
    }
    return matched == 1;
}

// eng_like_regexp(subject, pattern), eng_like_ansi(subject, pattern[, escape]).
void like(sqlite3_context *c, int argc, sqlite3_value **v, bool ansi) {
    if (sqlite3_value_type(v[0]) == SQLITE_NULL) return;
    int escape = 0;
    if (argc == 3) {
        if (sqlite3_value_type(v[2]) == SQLITE_NULL) return;
        if (auto fault = escape_of(text_of(v[2]), escape))
            return raise_engine_error(c, fault->sqlstate.c_str(), fault->native, fault->text);
    }
    if (sqlite3_value_type(v[1]) == SQLITE_NULL) return;
    auto result = matches(c, v[0], text_of(v[1]), ansi, true, escape, [c](int err) {
        EngineError fault = engine_fault(err);
        raise_engine_error(c, fault.sqlstate.c_str(), fault.native, fault.text);
    });
    if (result) sqlite3_result_int(c, *result);
}

void like_regexp(sqlite3_context *c, int argc, sqlite3_value **v) { like(c, argc, v, false); }
void like_ansi(sqlite3_context *c, int argc, sqlite3_value **v) { like(c, argc, v, true); }

// The escape of an ANSI match: a byte value, or the first byte of a text (0 for an empty one).
int escape_byte(sqlite3_value *v) {
    if (sqlite3_value_type(v) == SQLITE_INTEGER) return sqlite3_value_int(v) & 0xff;
    const auto *bytes = static_cast<const unsigned char *>(sqlite3_value_blob(v));
    return sqlite3_value_bytes(v) > 0 ? bytes[0] : 0;
}

// msq_like(subject, pattern) searches with an expression-language pattern; msq_like(subject,
// pattern, escape) matches an ANSI pattern. The classic evaluator's texts on a bad pattern.
void classic_like(sqlite3_context *c, int argc, sqlite3_value **v) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(v[i]) == SQLITE_NULL) return;
    bool ansi = argc == 3;
    int escape = ansi ? escape_byte(v[2]) : 0;
    auto result = matches(c, v[0], text_of(v[1]), ansi, false, escape, [c, ansi](int err) {
        std::string text = err == 61 ? "Invalid escape sequence"
                                     : std::string("yy_expr_compile_low_level") + (ansi ? "_ansi_like_pattern" : "") +
                                           " failed (expr_err = " + std::to_string(err) + ")";
        sqlite3_result_error(c, text.c_str(), -1);
    });
    if (result) sqlite3_result_int(c, *result);
}

}  // namespace

std::optional<EngineError> like_pattern_fault(bool ansi, std::string_view pattern,
                                              const std::optional<std::string> &escape) {
    int e = 0;
    if (escape)
        if (auto fault = escape_of(*escape, e)) return fault;
    std::vector<unsigned char> code;
    if (int err = compile(ansi, true, pattern, e, code)) return engine_fault(err);
    return std::nullopt;
}

void register_like_functions(sqlite3 *db) {
    sqlite3_create_function(db, "eng_like_regexp", 2, SQLITE_UTF8, nullptr, like_regexp, nullptr, nullptr);
    sqlite3_create_function(db, "eng_like_ansi", 2, SQLITE_UTF8, nullptr, like_ansi, nullptr, nullptr);
    sqlite3_create_function(db, "eng_like_ansi", 3, SQLITE_UTF8, nullptr, like_ansi, nullptr, nullptr);
    sqlite3_create_function(db, "msq_like", 2, SQLITE_UTF8, nullptr, classic_like, nullptr, nullptr);
    sqlite3_create_function(db, "msq_like", 3, SQLITE_UTF8, nullptr, classic_like, nullptr, nullptr);
}

}  // namespace msqlite
