// Feeds arbitrary bytes as a message template, with parameters of every kind: the
// substitution must stay inside the template and the text buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "al_1/al_event.h"
#include "al_1/al_event_text.h"
#include "al_1/al_scope_vars.h"

namespace {
std::string gTemplate;
}

// The Windows build reads templates from lib/textinf and expands scope variables; here the
// fuzz input is the template and a variable expands to its own name.
extern "C" void ev_lookup_message(char *buffer, size_t size, unsigned long) {
    std::snprintf(buffer, size, "%s", gTemplate.c_str());
}

extern "C" void al_expand_scope_var(const char *name, char *output, int size) {
    std::snprintf(output, static_cast<size_t>(size), "%s", name);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    gTemplate.assign(reinterpret_cast<const char *>(data), size);
    gTemplate = gTemplate.c_str();  // a template ends at its first NUL
    EvItem *inner = ev_event(0, ev_param(EV_PT_STRING, "inner"), nullptr);
    EvItem *event = ev_event(ev_make_id("ABC", 12), ev_param(EV_PT_INT, 7), ev_param(EV_PT_STRING, "x"),
                             ev_param(EV_PT_DOUBLE, 2.5), ev_param(EV_PT_LONG, -3L), ev_param(EV_PT_POINTER, data),
                             ev_param(EV_PT_DATA, data, static_cast<int>(size)), ev_param(EV_PT_EVENT, inner), nullptr);
    ev_text(event);
    ev_free_text_buffer();
    return 0;
}
