// The event and parameter pools, the text buffer and the rendering of events. Portable: the
// Linux build compiles it for the template fuzz target.
#include "al_1/al_event.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "al_1/al_event_text.h"
#include "al_1/mal.h"

// Keeps events and their parameters in fixed pools and renders them as text into one shared
// buffer. ev_start takes an event slot, ev_param or ev_param_fmt makes the parameters,
// ev_add_param attaches them and ev_text renders the whole. Rendering also frees the event and
// what is attached to it, so an event in use can be rendered once. Events may be parameters of
// other events, which is why both share one type and why renderEvent and formatParam call each
// other.
struct EvItem {
    int state = 0;  // events: EvState; parameters: 1 while taken
    bool isEvent = false;
    // Events.
    unsigned long id = 0;
    int count = 0;
    EvItem *params[kEvMaxParams] = {};
    // Set by evt::param when a parameter is fetched; renderEvent appends those still unset.
    bool used[kEvMaxParams] = {};
    // Parameters.
    int type = EV_PT_FREE;
    // type decides which member is valid. EV_PT_INT is held in integer and EV_PT_UINT in natural.
    union {
        const void *pointer;
        double real;
        long integer;
        unsigned long natural;
    } value{};
    int length = 0;
};

namespace {

constexpr int kTextBufferFlags = MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO;

struct EvPools {
    EvItem events[kEvEventSlots + 1];  // the last is handed out when none is free
    EvItem params[kEvParamSlots];
    char *text = nullptr;
    size_t textUsed = 0;
    EvPools() {
        // Assigning EvItem() clears this flag, so every reset of an event slot has to set it
        // again.
        for (EvItem &event : events) event.isEvent = true;
    }
};

EvPools &pools() {
    static EvPools p;
    return p;
}

EvItem &noFreeEvent() { return pools().events[kEvEventSlots]; }

void ensureTextBuffer() {
    EvPools &p = pools();
    // After a failed allocation text stays null, so the next call tries again.
    if (p.text != nullptr) return;
    p.text = static_cast<char *>(mal_allocater(kEvTextBufferSize, kTextBufferFlags));
    p.textUsed = 0;
}

// Copies text into the buffer after what it holds, cut at its end; the copy's address.
const char *keepInBuffer(const std::string &text) {
    ensureTextBuffer();
    EvPools &p = pools();
    if (p.text == nullptr) return "";
    char *start = p.text + p.textUsed;
    size_t room = kEvTextBufferSize - p.textUsed;
    if (room == 0) return p.text + kEvTextBufferSize - 1;
    // Leaves one byte for the terminator, cutting the text if needed.
    size_t n = text.size() < room - 1 ? text.size() : room - 1;
    std::memcpy(start, text.data(), n);
    start[n] = '\0';
    // Steps over the terminator only if bytes remain behind it. With 10 bytes left, 4 characters
    // advance by 5, but 9 or more advance by 9 and stop on the final terminator, after which
    // further texts come out empty.
    p.textUsed += n + (n + 1 < room ? 1 : 0);
    return start;
}

EvItem *takeParam() {
    for (EvItem &param : pools().params)
        if (param.state == 0) {
            param = EvItem();
            param.state = 1;
            return &param;
        }
    return nullptr;
}

EvItem *stringParam(const char *text) {
    // Takes the slot before copying, so a full pool uses up no buffer space. The copy lets callers
    // pass a local array.
    EvItem *param = takeParam();
    if (param == nullptr) return nullptr;
    param->type = EV_PT_STRING;
    param->value.pointer = keepInBuffer(text);
    return param;
}

void freeItem(EvItem *item);

void freeEvent(EvItem *event) {
    if (event == &noFreeEvent()) return;  // stays available for the next shortage
    // An event attached to itself is passed over; its state is still in use here, so freeing it
    // again would recurse without end.
    for (int i = 0; i < event->count; ++i)
        if (event->params[i] != event) freeItem(event->params[i]);
    *event = EvItem();
    event->isEvent = true;
}

void freeItem(EvItem *item) {
    if (item == nullptr) return;
    if (item->isEvent) {
        // A nested event that rendering has already freed is no longer in use and is left alone.
        if (item->state == EV_STATE_IN_USE) freeEvent(item);
        return;
    }
    *item = EvItem();
}

std::string renderEvent(EvItem *event);

}  // namespace

namespace evt {

std::string formatParam(EvItem *param, const char *format) {
    // Rendering frees the nested event, so formatting the same one again gives "Event already
    // free".
    if (param->isEvent) return renderEvent(param);
    std::string own;
    char conversion = 0;
    if (format != nullptr && *format != '\0') conversion = al_format_for_param(format, param->type, own);
    char out[kEvTextBufferSize];
    int n = 0;
    // A conversion of 0 means the given format is not used and the type's default applies.
    const char *f = conversion != 0 ? own.c_str() : nullptr;
    switch (param->type) {
        case EV_PT_POINTER:
            n = std::snprintf(out, sizeof out, f ? f : "%p", param->value.pointer);
            break;
        case EV_PT_DOUBLE:
            n = std::snprintf(out, sizeof out, f ? f : "%f", param->value.real);
            break;
        case EV_PT_LONG:
            n = std::snprintf(out, sizeof out, f ? f : "%ld", param->value.integer);
            break;
        case EV_PT_ULONG:
            n = std::snprintf(out, sizeof out, f ? f : "%lu", param->value.natural);
            break;
        case EV_PT_INT:
            n = std::snprintf(out, sizeof out, f ? f : "%d", static_cast<int>(param->value.integer));
            break;
        case EV_PT_UINT:
            n = std::snprintf(out, sizeof out, f ? f : "%u", static_cast<unsigned>(param->value.natural));
            break;
        case EV_PT_STRING: {
            const char *text = static_cast<const char *>(param->value.pointer);
            n = std::snprintf(out, sizeof out, f ? f : "%s", text != nullptr ? text : "(NULLSTR)");
            break;
        }
        case EV_PT_DATA:
            return param->value.pointer != nullptr ? "Data not implemented" : "(NULLDATA)";
        default:
            return std::string();
    }
    // snprintf returns the length it wanted to write, so a cut text is limited to what out holds.
    // Errors give an empty string.
    return n > 0 ? std::string(out, static_cast<size_t>(n) < sizeof out ? n : sizeof out - 1) : std::string();
}

// Numbers start at 1. Fetching a parameter marks it as used, so it is not appended again at the
// end of the message; a number out of range gives null and marks nothing.
EvItem *param(EvItem *event, int number) {
    if (event == nullptr || !event->isEvent || number < 1 || number > event->count) return nullptr;
    event->used[number - 1] = true;
    return event->params[number - 1];
}

unsigned long id(EvItem *event) { return event != nullptr ? event->id : 0; }

}  // namespace evt

namespace {

std::string renderEvent(EvItem *event) {
    if (event == nullptr) return "NULL event";
    // Events that are not in use yield a descriptive text and are not freed.
    if (event->state == EV_STATE_FREE) return "Event already free";
    if (event->state == EV_STATE_NO_FREE) {
        char text[64];
        std::snprintf(text, sizeof text, "No free event (%d used)", kEvEventSlots);
        return text;
    }
    if (event->state != EV_STATE_IN_USE) {
        char text[64];
        std::snprintf(text, sizeof text, "Invalid event type %d", event->state);
        return text;
    }
    std::string text;
    // Id 0 has no template, so the text consists of the parameters alone.
    if (event->id != 0) {
        char templateText[kEvTextBufferSize];
        ev_lookup_message(templateText, sizeof templateText, event->id);
        text = evt::substitute(templateText, event);
    }
    for (int i = 0; i < event->count; ++i) {
        if (event->used[i]) continue;
        // Separates with a space unless the text is empty or ends a line: "Disk full" and 7 give
        // "Disk full 7".
        if (!text.empty() && text.back() != '\n') text += ' ';
        text += evt::formatParam(event->params[i], nullptr);
    }
    // Must come last, because the loop above still reads the parameters that this clears.
    freeEvent(event);
    return text;
}

}  // namespace

// Clears all slots, so item pointers handed out before must not be used afterwards. The text
// buffer is left as it is.
extern "C" void ev_init_pools(void) {
    EvPools &p = pools();
    for (EvItem &event : p.events) {
        event = EvItem();
        event.isEvent = true;
    }
    for (EvItem &param : p.params) param = EvItem();
}

extern "C" EvItem *ev_start(unsigned long id) {
    ensureTextBuffer();
    for (int i = 0; i < kEvEventSlots; ++i) {
        EvItem &event = pools().events[i];
        if (event.state != EV_STATE_FREE) continue;
        event = EvItem();
        event.isEvent = true;
        event.state = EV_STATE_IN_USE;
        event.id = id;
        return &event;
    }
    // This shared slot never becomes EV_STATE_IN_USE, so ev_add_param refuses it and rendering it
    // reports the shortage.
    noFreeEvent().state = EV_STATE_NO_FREE;
    return &noFreeEvent();
}

extern "C" EvItem *ev_param(int type, ...) {
    va_list arguments;
    va_start(arguments, type);
    EvItem *result = nullptr;
    if (type == EV_PT_EVENT || type == EV_PT_EVENT_TEXT) {
        // The event itself is the parameter, so no parameter slot is taken.
        result = va_arg(arguments, EvItem *);
    } else if (type == EV_PT_FREE) {
        result = stringParam("Unsupported paramType EV_PT_FREE");
    } else if (type < EV_PT_FREE || type > EV_PT_EVENT_TEXT) {
        // An unknown type becomes a text parameter, which makes the mistake visible in the
        // rendered message. The value passed with it is not read.
        char text[64];
        std::snprintf(text, sizeof text, "Unknown param type %d", type);
        result = stringParam(text);
    } else if ((result = takeParam()) != nullptr) {
        result->type = type;
        switch (type) {
            case EV_PT_POINTER:
            case EV_PT_STRING:
                result->value.pointer = va_arg(arguments, const void *);
                break;
            case EV_PT_DOUBLE:
                result->value.real = va_arg(arguments, double);
                break;
            case EV_PT_LONG:
                result->value.integer = va_arg(arguments, long);
                break;
            case EV_PT_ULONG:
                result->value.natural = va_arg(arguments, unsigned long);
                break;
            case EV_PT_INT:
                // The type named in va_arg must match what the caller passed; the widening to long
                // happens on assignment.
                result->value.integer = va_arg(arguments, int);
                break;
            case EV_PT_UINT:
                result->value.natural = va_arg(arguments, unsigned);
                break;
            case EV_PT_DATA:
                result->value.pointer = va_arg(arguments, const void *);
                result->length = va_arg(arguments, int);
                break;
        }
    }
    va_end(arguments);
    return result;
}

extern "C" EvItem *ev_param_fmt(const char *format, ...) {
    if (format == nullptr) return stringParam("");
    char text[kEvTextBufferSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return stringParam(text);
}

extern "C" void ev_add_param(EvItem *event, EvItem *parameter) {
    if (event == nullptr || parameter == nullptr || !event->isEvent) return;
    // A refused parameter is not freed here; its slot stays taken until ev_free or ev_init_pools.
    if (event->state != EV_STATE_IN_USE || event->count >= kEvMaxParams) return;
    event->params[event->count++] = parameter;
}

extern "C" EvItem *ev_event(unsigned long id, ...) {
    EvItem *event = ev_start(id);
    va_list arguments;
    // The first null ends the list, including one that ev_param returned because no slot was left.
    va_start(arguments, id);
    while (EvItem *parameter = va_arg(arguments, EvItem *)) ev_add_param(event, parameter);
    va_end(arguments);
    return event;
}

// Each call adds to the buffer, and the returned text stays valid until ev_free_text_buffer.
extern "C" const char *ev_text(EvItem *event) { return keepInBuffer(renderEvent(event)); }

extern "C" void ev_free(EvItem *item) { freeItem(item); }

// Invalidates the texts returned by ev_text and the strings held by ev_param_fmt parameters, so
// events using those must be rendered first. The next use allocates a new buffer.
extern "C" void ev_free_text_buffer(void) {
    EvPools &p = pools();
    if (p.text != nullptr) mal_free(p.text);
    p.text = nullptr;
    p.textUsed = 0;
}
