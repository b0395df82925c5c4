// Helpers of the expression engine's tests: compiling with runtime memory and collecting
// the engine's messages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "yy_1/yy_expr.h"

namespace yy_test {

struct CodeDeleter {
    void operator()(yy_expr_code *code) const { yy_free_express(code); }
};
using Code = std::unique_ptr<yy_expr_code, CodeDeleter>;

inline Code compile(const std::string &text) { return Code(yy_expr_compile(text.c_str(), yy_expr_runtime_alloc)); }

// Collects the messages of the engine while it lives.
class Messages {
public:
    Messages() {
        list().clear();
        previous_ = yy_set_message_func([](const char *text) { list().push_back(text); });
    }
    ~Messages() { yy_set_message_func(previous_); }
    const std::vector<std::string> &all() const { return list(); }
    std::string joined() const {
        std::string s;
        for (const auto &m : list()) s += m + "|";
        return s;
    }
    void clear() { list().clear(); }

private:
    static std::vector<std::string> &list() {
        static std::vector<std::string> messages;
        return messages;
    }
    yy_message_fn previous_;
};

// The text result of an expression without $$.
inline std::string text_of(const std::string &expression, int *kind = nullptr) {
    Code code = compile(expression);
    char out[1024] = "#";
    int k = yy_s_express(code.get(), out, sizeof out, YY_NONE);
    if (kind != nullptr) *kind = k;
    return out;
}

}  // namespace yy_test
