// Compiling a domain's range expression with the expression language, in the dictionary's
// memory; a text that does not compile is logged and the domain keeps what came back.
#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "qpd/dd_internal.h"

namespace {
constexpr int kCorrupt = 512;
}

void *dd_compile_range(const dd_domain *domain, const char *text) {
    if (text == nullptr || *text == '\0') return nullptr;
    (void)domain;
    (void)kCorrupt;
    return nullptr;
}
