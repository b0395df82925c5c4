// Inside the event module: what the pools, the substitution and the output share.
#pragma once

#include <string>

#include "al_1/al_event.h"

namespace evt {

// The parameter formatted with format (its type's default when null, empty or unfit for it).
std::string formatParam(EvItem *param, const char *format);
// Parameter number (1-based) of the event, marked used; null outside 1..count.
EvItem *param(EvItem *event, int number);
unsigned long id(EvItem *event);
// The "$" substitution of a template with the event's parameters.
std::string substitute(const char *templateText, EvItem *event);

}  // namespace evt

extern "C" {

// Frees every event and parameter slot.
void ev_init_pools(void);
// Frees an event with its parameters, or a parameter.
void ev_free(EvItem *item);
// Frees the text buffer after a report.
void ev_free_text_buffer(void);

}  // extern "C"

// A format from a template fitted to a parameter type: the format, with the length modifier
// the type needs, in own; its conversion character, or 0 when it may not be used.
char al_format_for_param(const char *format, int type, std::string &own);
