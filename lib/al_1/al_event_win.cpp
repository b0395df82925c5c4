// Event reports on Windows: message templates from lib/textinf, the output through the
// message library or the event log, and the report itself.
#include <windows.h>

#include <cstring>
#include <string>

#include "al_1/al_event_text.h"
#include "al_1/al_txtfl.h"
#include "al_1/process_identity.h"
#include "al_1/user_info.h"

// Turns events into text and hands them to an output that is chosen once per process: the message
// library's report function, or the Windows event log when that library cannot be loaded.
// ev_report drives this, binding the output on first use and refusing to run inside itself.
// ev_lookup_message works separately and finds the template for an event id in the file of its
// category and the user's language.
const char *ev_message_library = "Vodevuv.dll";
void (*ev_eventlog_report_hook)(int category, int type, unsigned long id, const char *text) = nullptr;

namespace {

constexpr int kCategoryWithoutLibrary = 50;
constexpr int kCategoryWithoutFinder = -1;
constexpr DWORD kEventLogId = 1000;

using FindCategoryFn = int (*)(const char *program);
// The library's VodeVuvReportEvent and ev_report_to_eventlog take the same arguments.
using OutputFn = int (*)(int category, int type, const char *text);

// report stays null when the library loads but does not export VodeVuvReportEvent; ev_report then
// drops its events.
struct Output {
    bool bound = false;
    int category = 0;
    OutputFn report = nullptr;
};

Output &output() {
    static Output o;
    return o;
}

// Looked for once per process, in the program's and the system directory only.
void bindOutput() {
    Output &o = output();
    if (o.bound) return;
    // Set before the load, so a failed attempt is not repeated at every report.
    o.bound = true;
    // o.report may point into this module, so it has to stay loaded for the rest of the process.
    HMODULE library =
        LoadLibraryExA(ev_message_library, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) {
        o.category = kCategoryWithoutLibrary;
        o.report = ev_report_to_eventlog;
        return;
    }
    auto find =
        reinterpret_cast<FindCategoryFn>(reinterpret_cast<void *>(GetProcAddress(library, "VodeVuvFindCategory")));
    o.category = find != nullptr ? find(log_get_progname()) : kCategoryWithoutFinder;
    o.report = reinterpret_cast<OutputFn>(reinterpret_cast<void *>(GetProcAddress(library, "VodeVuvReportEvent")));
}

// Severities 0 and 1 are information and 2 is a warning; any other value, negative ones included,
// counts as an error.
WORD eventLogType(int severity) {
    if (severity == 2) return EVENTLOG_WARNING_TYPE;
    if (severity == 0 || severity == 1) return EVENTLOG_INFORMATION_TYPE;
    return EVENTLOG_ERROR_TYPE;
}

// key is only borrowed from the caller's buffer, which has to outlive the read.
struct Lookup {
    const char *key = nullptr;
    std::string text;
    bool found = false;
};

int takeIfKey(void *userData, const char *key, const char *text) {
    auto *lookup = static_cast<Lookup *>(userData);
    if (std::strcmp(key, lookup->key) != 0) return 0;
    lookup->text = text;
    lookup->found = true;
    return 1;
}

// Set while ev_report runs, so that a nested call frees its event and returns instead of
// recursing.
bool gReporting = false;

}  // namespace

extern "C" void ev_init(const char *program) {
    BaseInit(program);
    ev_init_pools();
}

extern "C" void ev_lookup_message(char *buffer, size_t size, unsigned long id) {
    if (buffer == nullptr || size == 0) return;
    char key[16];
    ev_id_text(id, key);
    char file[16];
    // Takes the three category letters only: the key "ABC0007" leads to the file "EV_ABC".
    std::snprintf(file, sizeof file, "EV_%3.3s", key);
    Lookup lookup;
    lookup.key = key;
    al_txtfl_read(&lookup, takeIfKey, file, user_info.language);
    std::string text = lookup.found ? lookup.text : std::string(key) + ": Message not found.";
    // Copying through "%s" keeps percent signs in the template from being read as conversions;
    // text that is too long is cut.
    std::snprintf(buffer, size, "%s", text.c_str());
}

// Expects type as an event log type, already mapped by eventLogType. The hook runs only once the
// source is open, and before the entry is written, so it also sees reports that then fail.
extern "C" int ev_report_to_eventlog(int category, int type, const char *text) {
    HANDLE source = RegisterEventSourceA(nullptr, "Kelo");
    if (source == nullptr) return 0;
    if (ev_eventlog_report_hook != nullptr) ev_eventlog_report_hook(category, type, kEventLogId, text);
    LPCSTR strings[1] = {text};
    BOOL reported = ReportEventA(source, static_cast<WORD>(type), static_cast<WORD>(category), kEventLogId, nullptr, 1,
                                 0, strings, nullptr);
    DeregisterEventSource(source);
    return reported ? 1 : 0;
}

extern "C" void ev_report(EvItem *event, int severity) {
    if (gReporting) {  // the output called back into the log
        ev_free(event);
        return;
    }
    gReporting = true;
    bindOutput();
    Output &o = output();
    if (o.report != nullptr) {
        std::string text = ev_text(event);
        // Removes one trailing newline only.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        o.report(o.category, eventLogType(severity), text.c_str());
    } else {
        ev_free(event);
    }
    ev_free_text_buffer();
    gReporting = false;
}
