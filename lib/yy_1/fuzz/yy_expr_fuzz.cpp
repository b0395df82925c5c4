// Random expressions and patterns: compiled, evaluated with each kind of $$ and matched;
// nothing may crash, overflow or hang.
#include <cstdint>
#include <cstring>
#include <string>

#include "yy_1/yy_expr.h"

namespace {

void quiet(const char *) {}

void get_id(yy_value *result, yy_value *ref) {
    result->kind = YY_INTEGER;
    result->ival = ref->nsubs;
}

void set_id(yy_value *, yy_value *) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = [] {
        yy_set_message_func(quiet);
        yy_set_setid_getid(set_id, get_id, nullptr, nullptr);
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    // First byte chooses the subject, the rest is the text (cut at a NUL).
    unsigned char mode = data[0];
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.c_str();
    const char *subject = "ab\x9B\x41\x42\x43xyz 12";

    yy_expr_code *code = yy_expr_compile(text.c_str(), yy_expr_runtime_alloc);
    char out[256];
    yy_b_express(code, YY_INTEGER, 5);
    yy_l_express(code, YY_REAL, 2.5);
    yy_d_express(code, YY_TEXT, subject);
    yy_s_express(code, out, sizeof out, YY_NONE);
    yy_get_l_extreme(code, mode & 1, -1000, 1000, mode % 11);
    yy_get_d_extreme(code, mode & 1, -1000, 1000, mode % 7, mode % 5);
    yy_expr_compare(code, code);
    yy_free_express(code);

    static yy_step_code buffer[1024];
    memset(buffer, 0, sizeof buffer);
    yy_step_code *end =
        (mode & 2) ? yy_expr_compile_low_level_ansi_like_pattern(text.c_str(), buffer, buffer + sizeof buffer, '!')
                   : yy_expr_compile_low_level(text.c_str(), buffer, buffer + sizeof buffer, 0);
    if (end != nullptr) {
        yy_expr_step(subject, buffer);
        yy_expr_step(text.c_str(), buffer);
    }
    return 0;
}
