// The unhandled-exception filter and the crash report.
#include "al_1/al_exception_win.h"

#include <cstdio>
#include <cstring>

#include "al_1/emergency.h"
#include "al_1/log.h"
#include "al_1/qve_vars.h"

namespace {

// Handles the first unhandled exception of the process: the filter runs the emergency callbacks,
// logs a report with a minidump and ends the process. al_install_exception_filter has to come
// before the set and restore calls, since it saves the filter that restoring puts back and reads
// the dump type. The name lookup and the report are separate functions that the filter reaches in
// turn.
constexpr UINT kCrashExitCode = 0xFFFFFFFF;
constexpr int kDefaultMinidumpType = 3;  // data segments and full memory
constexpr size_t kNameSize = 256;

struct ExceptionName {
    DWORD code;
    const char *text;
};

// Searched before the system's own texts, so an entry here decides the wording for its code.
constexpr ExceptionName kNames[] = {
    {0xC0000005, "Access violation"},
    {0x80000002, "Datatype misalignment"},
    {0x80000003, "Breakpoint"},
    {0x80000004, "Single step"},
    {0xC000008C, "Array bounds exceeded"},
    {0xC000008D, "Float denormal operand"},
    {0xC000008E, "Float divide by zero"},
    {0xC000008F, "Float inexact result"},
    {0xC0000090, "Float invalid operation"},
    {0xC0000091, "Float overflow"},
    {0xC0000092, "Float stack check"},
    {0xC0000093, "Float underflow"},
    {0xC0000094, "Integer divide by zero"},
    {0xC0000095, "Integer overflow"},
    {0xC0000096, "Privileged instruction"},
    {0xC0000006, "In page error"},
    {0xC000001D, "Illegal instruction"},
    {0xC0000025, "Noncontinuable exception"},
    {0xC00000FD, "Stack overflow"},
    {0xC0000026, "Invalid disposition"},
    {0x80000001, "Guard page"},
    {0xC0000008, "Invalid handle"},
};

// Null until the installation; restoring a null filter selects the system's default handling.
LPTOP_LEVEL_EXCEPTION_FILTER gPrevious = nullptr;
bool gFirstCrash = true;
int gMinidumpType = kDefaultMinidumpType;

}  // namespace

extern "C" void al_install_exception_filter(void) {
    gPrevious = SetUnhandledExceptionFilter(al_exception_filter);
    gMinidumpType = kDefaultMinidumpType;
    const char *type = getvar("MINIDUMP_TYPE");
    unsigned int value = 0;
    char rest = 0;
    // The extra %c catches trailing characters: "0x1a" converts one item and is accepted as 26,
    // while "0x1ag" converts two and leaves the default.
    if (type != nullptr && std::sscanf(type, "0x%x%c", &value, &rest) == 1) gMinidumpType = static_cast<int>(value);
}

extern "C" void al_set_exception_filter(void) { SetUnhandledExceptionFilter(al_exception_filter); }

extern "C" void al_restore_exception_filter(void) { SetUnhandledExceptionFilter(gPrevious); }

extern "C" int al_minidump_type(void) { return gMinidumpType; }

extern "C" LONG WINAPI al_exception_filter(EXCEPTION_POINTERS *exception) {
    if (!gFirstCrash) return EXCEPTION_CONTINUE_SEARCH;
    // Cleared before any other work, so a further call, such as one for a crash during the report,
    // returns at once instead of starting over.
    gFirstCrash = false;
    // Runs ahead of the report, so the callbacks get their turn even if writing the report fails.
    do_emergency();
    al_exception_report(exception);
    ExitProcess(kCrashExitCode);
}

// buffer has to hold at least kNameSize bytes, since no size is passed.
extern "C" void al_exception_name(char *buffer, DWORD code) {
    buffer[0] = '\0';
    for (const ExceptionName &name : kNames)
        if (name.code == code) {
            std::snprintf(buffer, kNameSize, "%s", name.text);
            return;
        }
    // No arguments are supplied, so inserts such as %1 in the system text have to be left
    // unexpanded.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  GetModuleHandleA("NTDLL.DLL"), code, 0, buffer, kNameSize, nullptr);
    // A failed lookup returns length 0, which leaves an empty string.
    buffer[length < kNameSize ? length : kNameSize - 1] = '\0';
}

extern "C" void al_exception_report(EXCEPTION_POINTERS *exception) {
    char name[kNameSize];
    DWORD code = exception->ExceptionRecord->ExceptionCode;
    al_exception_name(name, code);
    log_start_mesg(__FILE__, __LINE__, "Stack trace", LOG_DEST_FILE);
    log_printf("Exception %08X (%s)\n", static_cast<unsigned>(code), name);
    // Writes into the open log message, so it has to stay between log_start_mesg and
    // log_stop_mesg.
    al_write_minidump(exception, 1);
    log_stop_mesg();
}
