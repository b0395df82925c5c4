// LIKE by the pattern engine of the expression language, compiled and matched as the engine
// does: the ANSI form with its escape, the regular-expression form anchored at both ends.
#include "engine_functions.h"

#include "yy_1/yy_expr.h"

#include <sqlite3.h>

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
    bool ansi = false;
    int escape = -1;
    std::string pattern;
    std::vector<unsigned char> code;
    bool valid = false;
};

std::optional<EngineError> compile(bool ansi, std::string_view pattern, int escape, std::vector<unsigned char> &code) {
    const QuietCompiler quiet;
    code.assign(kWorkArea, 0);
    unsigned char *limit = code.data() + kWorkArea - 1;
    unsigned char *end = nullptr;
    if (ansi) {
        std::string text(pattern);
        end = yy_expr_compile_low_level_ansi_like_pattern(text.c_str(), code.data(), limit, escape);
    } else {
        std::string anchored = "^" + std::string(pattern) + "$";
        end = yy_expr_compile_low_level(anchored.c_str(), code.data(), limit, 0);
    }
    if (end == nullptr) {
        if (expr_err == 61) return EngineError{"22025", 325, native_text(325)};
        return EngineError{"QP999", 215, native_text(215)};
    }
    code.resize(size_t(end - code.data()));
    return std::nullopt;
}

std::optional<EngineError> escape_of(std::string_view escape, int &out) {
    if (escape.size() != 1) return EngineError{"22019", 319, native_text(319)};
    out = static_cast<unsigned char>(escape[0]);
    return std::nullopt;
}

// eng_like_regexp(subject, pattern), eng_like_ansi(subject, pattern[, escape]).
void like(sqlite3_context *c, int argc, sqlite3_value **v, bool ansi) {
    static Compiled last;
    if (sqlite3_value_type(v[0]) == SQLITE_NULL) return;
    int escape = 0;
    if (argc == 3) {
        if (sqlite3_value_type(v[2]) == SQLITE_NULL) return;
        auto p = reinterpret_cast<const char *>(sqlite3_value_text(v[2]));
        if (auto fault = escape_of({p ? p : "", size_t(sqlite3_value_bytes(v[2]))}, escape))
            return raise_engine_error(c, fault->sqlstate.c_str(), fault->native, fault->text);
    }
    if (sqlite3_value_type(v[1]) == SQLITE_NULL) return;
    auto p = reinterpret_cast<const char *>(sqlite3_value_text(v[1]));
    std::string_view pattern(p ? p : "", size_t(sqlite3_value_bytes(v[1])));
    if (!last.valid || last.ansi != ansi || last.escape != escape || last.pattern != pattern) {
        last.valid = false;
        if (auto fault = compile(ansi, pattern, escape, last.code))
            return raise_engine_error(c, fault->sqlstate.c_str(), fault->native, fault->text);
        last.ansi = ansi, last.escape = escape, last.pattern = std::string(pattern), last.valid = true;
    }
    auto subject = reinterpret_cast<const char *>(sqlite3_value_text(v[0]));
    int matched = yy_expr_step(subject ? subject : "", last.code.data());
    if (matched < 0) return raise_engine_error(c, "QP999", 215, "Regular expression too complex");
    sqlite3_result_int(c, matched == 1);
}

void like_regexp(sqlite3_context *c, int argc, sqlite3_value **v) { like(c, argc, v, false); }
void like_ansi(sqlite3_context *c, int argc, sqlite3_value **v) { like(c, argc, v, true); }

}  // namespace

std::optional<EngineError> like_pattern_fault(bool ansi, std::string_view pattern,
                                              const std::optional<std::string> &escape) {
    int e = 0;
    if (escape)
        if (auto fault = escape_of(*escape, e)) return fault;
    std::vector<unsigned char> code;
    return compile(ansi, pattern, e, code);
}

void register_like_functions(sqlite3 *db) {
    sqlite3_create_function(db, "eng_like_regexp", 2, SQLITE_UTF8, nullptr, like_regexp, nullptr, nullptr);
    sqlite3_create_function(db, "eng_like_ansi", 2, SQLITE_UTF8, nullptr, like_ansi, nullptr, nullptr);
    sqlite3_create_function(db, "eng_like_ansi", 3, SQLITE_UTF8, nullptr, like_ansi, nullptr, nullptr);
}

}  // namespace msqlite
