// The run-time library's invalid-parameter handler: a log message with the stack trace,
// after which the detecting function returns its error.
#include <windows.h>

#include <cstdlib>
#include <cwchar>

#include <io.h>

#include "al_1/al_exception_win.h"
#include "al_1/log.h"

namespace {

constexpr int kTextSize = 200;

bool gInstalled = false;
bool gOn = false;
_invalid_parameter_handler gOther = nullptr;  // the handler that is not in place

// The wide text in the system code page; "." for what has no mapping.
void narrow(const wchar_t *text, char (&out)[kTextSize]) {
    if (text == nullptr) text = L"not specified";
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, out, kTextSize, ".", nullptr);
    if (n == 0) out[kTextSize - 1] = '\0';
}

}  // namespace

extern "C" void al_install_invalid_parameter_handler(void) {
    gOther = _set_invalid_parameter_handler(al_invalid_parameter_handler);
    gInstalled = true;
}

extern "C" int al_invalid_parameter_mode(int on) {
    int before = gOn ? 1 : 0;
    bool wanted = on != 0;
    if (!gInstalled) {
        if (wanted) al_install_invalid_parameter_handler();
    } else if (wanted != gOn) {
        gOther = _set_invalid_parameter_handler(gOther);
    }
    gOn = wanted && gInstalled;
    return before;
}

extern "C" void al_invalid_parameter_handler(const wchar_t *expression, const wchar_t *function, const wchar_t *file,
                                             unsigned int line, uintptr_t) {
    char expressionText[kTextSize], functionText[kTextSize], fileText[kTextSize];
    narrow(expression, expressionText);
    narrow(function, functionText);
    narrow(file, fileText);
    // No structured exception handling here: the processor context is taken directly.
    CONTEXT context{};
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record{};
    EXCEPTION_POINTERS pointers{&record, &context};
    log_start_mesg(__FILE__, __LINE__, "Invalid Parameter", 0);
    log_printf("InvalidParameter detected:\nExpression:\t%s\nFunction:\t%s\nFile:\t\t%s\nLine:\t\t%u\nStack Trace:\n",
               expressionText, functionText, fileText, line);
    al_write_minidump(&pointers, 0);
    log_stop_mesg();
}

extern "C" intptr_t al_win_os_handle(int fd) {
    int before = al_invalid_parameter_mode(1);
    intptr_t handle = _get_osfhandle(fd);
    al_invalid_parameter_mode(before);
    return handle;
}
