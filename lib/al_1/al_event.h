// Event reports of the Windows build: a small pool of events with typed parameters, their
// rendering through message templates with "$" substitution, and their output to the event
// log through the message library or under the event source "Kelo".
#pragma once

#include <cstddef>

// Parameter types; a string parameter keeps the caller's pointer until it is rendered.
enum EvParamType {
    EV_PT_FREE = 0,
    EV_PT_POINTER = 1,
    EV_PT_DOUBLE = 2,
    EV_PT_LONG = 3,
    EV_PT_ULONG = 4,
    EV_PT_INT = 5,
    EV_PT_UINT = 6,
    EV_PT_STRING = 7,
    EV_PT_DATA = 8,  // data pointer and length
    EV_PT_EVENT = 9,
    EV_PT_EVENT_TEXT = 10,
};

// States of an event slot.
enum EvState { EV_STATE_FREE = 0, EV_STATE_IN_USE = 9, EV_STATE_NO_FREE = 10 };

constexpr int kEvEventSlots = 16;
constexpr int kEvParamSlots = 256;
constexpr int kEvMaxParams = 16;
constexpr size_t kEvTextBufferSize = 40960;

// An event, or a parameter: an event serves as a parameter of another event, so both are
// handed around as EvItem pointers.
struct EvItem;

extern "C" {

// Runs BaseInit with the program name and frees every event and parameter slot.
void ev_init(const char *program);
// The first free event with this id and no parameters; the no-free-event slot when all 16
// are in use.
EvItem *ev_start(unsigned long id);
// A parameter of the type with the value that follows (for EV_PT_DATA a pointer and an int
// length; for the event types the event, which is returned itself); null when all 256
// slots are taken.
EvItem *ev_param(int type, ...);
// A string parameter holding the formatted text (written into the text buffer).
EvItem *ev_param_fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Appends a parameter to an event in use with fewer than 16; otherwise nothing happens.
void ev_add_param(EvItem *event, EvItem *parameter);
// ev_start, then ev_add_param of each parameter of the null-terminated list.
EvItem *ev_event(unsigned long id, ...);
// Renders the event into the text buffer and frees it with its parameters.
const char *ev_text(EvItem *event);
// Renders the event and hands it to the output with the severity's event-log type.
void ev_report(EvItem *event, int severity);
// Reports one string under the event source "Kelo" with event id 1000; 0 when the source
// cannot be registered or the report fails.
int ev_report_to_eventlog(int category, int type, const char *text);
// The event's message template (the key and ": Message not found." when there is none),
// at most size-1 bytes.
void ev_lookup_message(char *buffer, size_t size, unsigned long id);
// Appends the "$" substitution of the template with the event's parameters to output.
void ev_substitute(const char *template_text, EvItem *event, char *output, size_t size);
// The id's text form: three letters and four digits (ABC0012); buffer of at least 16 bytes.
const char *ev_id_text(unsigned long id, char *buffer);
// The id of a three-letter category and a number.
unsigned long ev_make_id(const char *category, int number);

// The message library's file name ("Vodevuv.dll"); tests point it elsewhere.
extern const char *ev_message_library;
// Sees each report of ev_report_to_eventlog just before it goes to the system (tests).
extern void (*ev_eventlog_report_hook)(int category, int type, unsigned long id, const char *text);

}  // extern "C"
