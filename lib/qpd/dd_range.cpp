// Compiling a domain's range expression with the expression language, in the dictionary's
// memory; a text that does not compile is logged and the domain keeps what came back.
#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "qpd/dd_internal.h"
#include "yy_1/yy_expr.h"

namespace {

constexpr int kCorrupt = 512;

void *range_alloc(size_t size) { return dd_alloc(static_cast<long>(size)); }

}  // namespace

yy_expr_code *dd_compile_range(const dd_domain *domain, const char *text) {
    if (text == nullptr || *text == '\0') return nullptr;
    expr_err = 0;
    yy_expr_code *code = yy_expr_compile(text, range_alloc);
    if (expr_err != 0) {
        int saved = kfx_errno;
        kfx_errno = kCorrupt;
        log_mesg(__FILE__, __LINE__, "Invalid range expression", 0, "domain: %c%c%s, range expression: %s, error %d",
                 domain->package[0], domain->package[1], domain->name, text, expr_err);
        kfx_errno = saved;
    }
    return code;
}
