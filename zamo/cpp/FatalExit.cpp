// The fatal messages: once per process, only from the command server's own process and
// only while the converter can still write them.
#include "FatalExit.h"

#include <unistd.h>

#include "Application.h"
#include "mb/uxs_convert_binding.h"

int _exitIsUnexpected = 0;

namespace {

pid_t sServerPid = 0;
bool sFatalMessageSent = false;

void sendFatalMessageOnce(const char *text) {
    if (sFatalMessageSent || _theApp == nullptr || ::getpid() != sServerPid) return;
    // Sending needs the converter; when loading it failed there is nothing to send with.
    // Loaded here for the first time, it is loaded quietly: a failure must not end the
    // process from inside its own exit with another status.
    if (UxsConvertGetStatus() == UXS_CONVERT_NOT_LOADED) UxsConvertInitialize(0);
    if (UxsConvertGetStatus() != UXS_CONVERT_BOUND) return;
    sFatalMessageSent = true;
    try {
        _theApp->SendLastFatalErrorMessage(text);
    } catch (...) {
        // The client is gone or the text did not convert: nothing more can be said.
    }
}

}  // namespace

void markServerProcess() { sServerPid = ::getpid(); }

extern "C" void _zamo_server_death(void) {
    sendFatalMessageOnce("Connection failure; lost connection with database driver");
}

extern "C" void _at_exit_handler(void) {
    if (_exitIsUnexpected) sendFatalMessageOnce("Unexpected exit of database client (check log messages)");
}

extern "C" int is_shdbdbapi(void) { return 0; }
